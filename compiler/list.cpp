// The list container under the registry: a singly linked list whose head and
// end nodes live in the list's own block. A node is a link followed by the
// item's data; callers hold items and the container steps back to the link.
#include <cstdint>
#include <cstdlib>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "host/host.h"

namespace {

void** NodeOf(void* item) { return static_cast<void**>(item) - 1; }
void* ItemOf(void** node) { return node + 1; }

}  // namespace

ItemList* ListCreate() {
  // Header, then the head node and the end node, in one block.
  auto* list = static_cast<ItemList*>(HostAlloc(sizeof(ItemList) + 2 * sizeof(void*)));
  if (list == nullptr) {
    HostErrorStream("%s", Message(MSG_LIST_NO_MEMORY));
    std::abort();
  }
  void** nodes = reinterpret_cast<void**>(list + 1);
  list->count = 0;
  list->head = &nodes[0];
  list->end = &nodes[1];
  *list->head = list->end;
  *list->end = list->end;
  return list;
}

void* ListNewItem(int16_t size) {
  auto* node = static_cast<void**>(HostAlloc(sizeof(void*) + static_cast<size_t>(size)));
  if (node == nullptr) {
    HostErrorStream("%s", Message(MSG_NODE_NO_MEMORY));
    std::abort();
  }
  return ItemOf(node);
}

bool ListInsertAfter(ItemList* list, void* item, void* after) {
  if (list->count == INT16_MAX) return false;  // the 16-bit count would wrap
  void** node = NodeOf(item);
  void** previous = NodeOf(after);
  *node = *previous;
  *previous = node;
  ++list->count;
  return true;
}

void* ListHeadItem(ItemList* list) { return ItemOf(list->head); }

void* ListFirst(ItemList* list) {
  void** first = static_cast<void**>(*list->head);
  return first == list->end ? nullptr : ItemOf(first);
}

void* ListNext(void* item) {
  void** next = static_cast<void**>(*NodeOf(item));
  return *next == next ? nullptr : ItemOf(next);
}

// Memory services: blocks the host counts, so that a test can see what the
// module holds, and releases all at once on reset.
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "refhost/host_state.h"
#include "refhost/state.h"

using refhost::BlockHeader;
using refhost::FaultNow;
using refhost::HostStateRecord;
using refhost::State;

namespace {

// The list head lives in the state itself, so the first block's previous points at that head and
// Unlink needs no case for it.
void Link(BlockHeader* block) {
  HostStateRecord& s = State();
  block->previous = &s.blocks;
  block->next = s.blocks.next;
  if (s.blocks.next != nullptr) s.blocks.next->previous = block;
  s.blocks.next = block;
  s.bytesHeld += block->size;
  ++s.blocksHeld;
}

// Must run while block->size still holds the size that Link added, or bytesHeld drifts.
void Unlink(BlockHeader* block) {
  HostStateRecord& s = State();
  block->previous->next = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  s.bytesHeld -= block->size;
  --s.blocksHeld;
}

}  // namespace

void* HostAlloc(size_t size) {
  HostStateRecord& s = State();
  // Counted before anything can fail, so refused calls count too.
  ++s.allocCount;
  if (FaultNow(s.faults.allocCalls, s.faults.failAlloc)) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  Link(block);
  // The caller gets the memory just past the header; HostResize and HostRelease step back one
  // header to find it.
  return block + 1;
}

void* HostResize(void* memory, size_t size) {
  if (memory == nullptr) return HostAlloc(size);
  HostStateRecord& s = State();
  ++s.allocCount;
  if (FaultNow(s.faults.allocCalls, s.faults.failAlloc)) return nullptr;
  BlockHeader* block = static_cast<BlockHeader*>(memory) - 1;
  // realloc may move the block, which would leave its neighbours pointing at freed memory. Growing
  // 10 bytes to 25 takes 10 off bytesHeld here and adds 25 in Link.
  Unlink(block);
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr) {
    // A failed realloc leaves the old block intact, so it is held again at its old size.
    Link(block);
    return nullptr;
  }
  grown->size = size;
  Link(grown);
  return grown + 1;
}

void HostRelease(void* memory) {
  if (memory == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(memory) - 1;
  Unlink(block);
  std::free(block);
}

// The copy is a counted block, "abc" adding 4 bytes, to be given back through HostRelease.
char* HostDuplicateText(const char* text) {
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(HostAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

size_t HostBytesHeld() { return State().bytesHeld; }
long HostBlocksHeld() { return State().blocksHeld; }
long HostAllocCount() { return State().allocCount; }

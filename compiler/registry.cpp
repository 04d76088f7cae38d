// The KeyRegistry: every KeyProgram, newest first, and the searches by name.
// The searches go through a name index beside the registry, kept up to date
// as RegistryAdd links Quillets in, so their cost does not grow with the
// number of Quillets; they give exactly what a walk of the registry gives.
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "host/host.h"

namespace {

// An index of the registry's KeyPrograms by name, beside the registry: an
// open-addressing table of pointers, found by a hash of the name that no
// folding of letter case changes. It answers only where the walk would give
// the same KeyProgram: while no two names in the registry are equal ignoring
// case, at most one name can match, so the order of the walk cannot matter.
// When that is not so, or a table block cannot be had, the index is given up
// and every search walks the registry, as it always may.
struct NameIndex {
  ItemList* list;       // the registry it was built for; null before that
  KeyProgram** slots;   // capacity entries, null where empty
  uint32_t* hashes;     // the name hash of each slot's KeyProgram, in the same block
  int32_t capacity;     // a power of two, 0 before the first block
  int16_t indexed;      // registry items it holds
  bool givenUp;         // true once the registry is searched by the walk alone
};
NameIndex Names;

constexpr int32_t kFirstIndexCapacity = 64;

// FNV-1a over the name with bit 0x20 of every ASCII byte cleared (so that the
// two cases of a letter hash alike) and every byte above 0x7F taken as one
// value, so that names equal ignoring case under any folding the host's
// comparison may use land in the same slot.
uint32_t NameHash(const char* name) {
  uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    const unsigned char c = *p > 0x7F ? 0x80 : (*p & 0xDF);
    hash = (hash ^ c) * 16777619u;
  }
  return hash;
}

// Puts a KeyProgram in the table, which has room; false when a name equal to
// its own ignoring case is already there.
bool IndexPlace(KeyProgram* key) {
  const uint32_t mask = static_cast<uint32_t>(Names.capacity) - 1;
  const uint32_t hash = NameHash(key->name);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    if (Names.slots[i] == nullptr) {
      Names.slots[i] = key;
      Names.hashes[i] = hash;
      return true;
    }
    if (Names.hashes[i] == hash && HostSameText(Names.slots[i]->name, key->name)) return false;
  }
}

void IndexGiveUp() {
  Names.givenUp = true;
  if (Names.slots != nullptr) HostRelease(Names.slots);
  Names.slots = nullptr;
  Names.hashes = nullptr;
  Names.capacity = 0;
}

// Builds the table afresh for every item of the registry, at most half full;
// gives the index up when it cannot.
void IndexRebuild() {
  ItemList* list = Model.KeyRegistry;
  if (Names.slots != nullptr) HostRelease(Names.slots);
  Names = NameIndex{list, nullptr, nullptr, 0, 0, false};
  if (list == nullptr || list->count == 0) return;
  int32_t capacity = kFirstIndexCapacity;
  while (int32_t{list->count} * 2 > capacity) capacity *= 2;
  // A pointer and a hash per slot. NOLINTNEXTLINE(bugprone-sizeof-expression)
  const size_t bytes = static_cast<size_t>(capacity) * (sizeof(KeyProgram*) + sizeof(uint32_t));
  Names.slots = static_cast<KeyProgram**>(HostAlloc(bytes));
  if (Names.slots == nullptr) return IndexGiveUp();
  std::memset(Names.slots, 0, bytes);
  Names.hashes = reinterpret_cast<uint32_t*>(Names.slots + capacity);
  Names.capacity = capacity;
  for (auto* key = static_cast<KeyProgram*>(ListFirst(list)); key != nullptr;
       key = static_cast<KeyProgram*>(ListNext(key))) {
    if (key->name == nullptr || !IndexPlace(key)) return IndexGiveUp();
    ++Names.indexed;
  }
}

// A KeyProgram was just linked into the registry: it goes into the table,
// which is rebuilt larger when it would be more than three quarters full.
void IndexAdd(KeyProgram* key) {
  ItemList* list = Model.KeyRegistry;
  const bool inStep = Names.list == list && Names.slots != nullptr &&
                      Names.indexed == list->count - 1;
  if (Names.givenUp && Names.list == list) return;
  if (!inStep || int32_t{list->count} * 4 > Names.capacity * 3) return IndexRebuild();
  if (key->name == nullptr || !IndexPlace(key)) return IndexGiveUp();
  ++Names.indexed;
}

// Whether the index holds the whole registry, so that a search may read it
// alone. A given-up index has no table, and a table is only built for a
// registry that exists.
bool IndexAnswers() {
  return Names.slots != nullptr && Names.list == Model.KeyRegistry &&
         Names.indexed == Names.list->count;
}

// The one KeyProgram whose name equals name (ignoring case unless exact),
// through the index; null when none does. Only called while the index answers.
// A hit is checked byte for byte first: equal bytes are equal under any
// folding, and the stored names are upper case, as most keys come; only a
// name that differs in its bytes goes to the host's case-blind comparison.
template <bool exact>
KeyProgram* IndexFind(const char* name) {
  const uint32_t mask = static_cast<uint32_t>(Names.capacity) - 1;
  const uint32_t hash = NameHash(name);
  KeyProgram* const* const slots = Names.slots;
  const uint32_t* const hashes = Names.hashes;
  for (uint32_t i = hash & mask; slots[i] != nullptr; i = (i + 1) & mask) {
    if (hashes[i] != hash) continue;
    const char* stored = slots[i]->name;
    size_t n = 0;
    while (stored[n] == name[n] && name[n] != '\0') ++n;
    if (stored[n] == name[n]) return slots[i];
    if (!exact && HostSameText(stored, name)) return slots[i];
  }
  return nullptr;
}

bool SameIgnoringCase(const char* a, const char* b) { return HostSameText(a, b) != 0; }
bool SameExactly(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The first KeyProgram of the walk whose name matches by same().
KeyProgram* WalkFind(const char* name, bool (*same)(const char*, const char*)) {
  if (Model.KeyRegistry == nullptr) return nullptr;
  for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
       key = static_cast<KeyProgram*>(ListNext(key)))
    if (same(key->name, name)) return key;
  return nullptr;
}

}  // namespace

// Blocks stay with the host allocator, as every block of the model does.
void ResetNameIndex() { Names = NameIndex{}; }

bool RegistryFull() {
  return Model.KeyRegistry != nullptr && Model.KeyRegistry->count >= REGISTRY_LIMIT;
}

bool RegistryAdd(KeyProgram* key) {
  if (RegistryFull()) return false;
  ListInsertAfter(Model.KeyRegistry, key, ListHeadItem(Model.KeyRegistry));
  IndexAdd(key);
  return true;
}

// A registry that was linked past RegistryAdd (only a hand-made one is) is
// searched by the walk: the index answers only while it holds every item.
KeyProgram* FindKeyProgram(const char* name) {
  return IndexAnswers() ? IndexFind<false>(name) : WalkFind(name, SameIgnoringCase);
}

KeyProgram* FindKeyProgramExactly(const char* name) {
  return IndexAnswers() ? IndexFind<true>(name) : WalkFind(name, SameExactly);
}

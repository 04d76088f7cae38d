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
struct IndexSlot {
  KeyProgram* quillet;  // null where the slot is empty
  uint32_t hash;        // ReadName(quillet->name, ...).hash
  uint32_t length;      // bytes in quillet->name
};

// The last name the index answered with a KeyProgram, by its bytes: the
// first and the last eight of them (the same word for up to eight), which
// hold every byte of a name of up to 16. A search for the very same bytes
// gives the same KeyProgram while the index holds the same Quillets, so it
// is answered without the hash. Kept only inside the index, so whatever
// rebuilds, grows or gives the index up forgets it.
struct LastFound {
  KeyProgram* quillet;  // null for none
  uint32_t length;
  uint64_t first;
  uint64_t last;
};

struct NameIndex {
  ItemList* list;    // the registry it was built for; null before that
  IndexSlot* slots;  // capacity slots
  int32_t capacity;  // a power of two, 0 before the first block
  int16_t indexed;   // registry items it holds
  bool givenUp;      // true once the registry is searched by the walk alone
  LastFound last;    // the last name found, for the next search
};
NameIndex Names;

constexpr int32_t kFirstIndexCapacity = 64;

// A name as the search reads it: its length, its hash, and its last (or
// only) eight bytes or fewer as one word.
struct NameKey {
  uint32_t hash;
  uint32_t length;
  uint64_t tail;
};

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// The eight bytes of a word as the hash sees them: bit 0x20 of every ASCII
// byte cleared (so that the two cases of a letter hash alike) and every byte
// above 0x7F taken as one value, so that names equal ignoring case under any
// folding the host's comparison may use give the same words.
constexpr uint64_t FoldedWord(uint64_t word) {
  const uint64_t high = word & kHighBits;         // bit 7 of the bytes above 0x7F
  const uint64_t highBytes = (high >> 7) * 0xFF;  // all of those bytes; no carry between bytes
  return (word & ~highBytes & (0x5F * kEveryByte)) | high;
}
static_assert(FoldedWord(0x7A61'5A41'3020'7B60u) == 0x5A41'5A41'1000'5B40u, "bit 0x20 cleared");
static_assert(FoldedWord(0x00FF'E9C9'8061'0000u) == 0x0080'8080'8041'0000u, "high bytes as 0x80");

constexpr uint64_t Mixed(uint64_t hash, uint64_t word) { return (hash ^ FoldedWord(word)) * 0x9E3779B97F4A7C15u; }

// Two loads of Half, one at each end of [0, count), joined into one word.
template <typename Half>
[[gnu::always_inline]] inline uint64_t EndLoads(const unsigned char* p, uint32_t count) {
  Half first = 0;
  Half last = 0;
  std::memcpy(&first, p, sizeof(Half));
  std::memcpy(&last, p + count - sizeof(Half), sizeof(Half));
  return uint64_t{first} | (uint64_t{last} << (8 * (count - sizeof(Half))));
}

// The bytes [0, count) of a text, count at most 8, as one word, the first
// byte lowest; nothing outside them is read. Two loads that may overlap give
// the same byte at the same place.
[[gnu::always_inline]] inline uint64_t Bytes(const unsigned char* p, uint32_t count) {
  if (count >= 4) return EndLoads<uint32_t>(p, count);  // 4 to 8 bytes
  if (count >= 2) return EndLoads<uint16_t>(p, count);  // 2 or 3 bytes
  return count == 1 ? p[0] : 0;
}

// A name of length bytes read eight bytes at a time, each word into the hash.
[[gnu::always_inline]] inline NameKey ReadName(const char* name, uint32_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  uint64_t hash = 0x243F6A8885A308D3u;
  uint32_t at = 0;
  for (; length - at > 8; at += 8) hash = Mixed(hash, Bytes(p + at, 8));
  const uint64_t tail = Bytes(p + at, length - at);
  hash = Mixed(hash, tail) + length;
  return {static_cast<uint32_t>(hash >> 32), length, tail};
}

// Whether a stored name of the wanted length has exactly its bytes.
[[gnu::always_inline]] inline bool SameBytes(const char* stored, const char* name, const NameKey& wanted) {
  if (wanted.length <= 8) return Bytes(reinterpret_cast<const unsigned char*>(stored), wanted.length) == wanted.tail;
  return std::memcmp(stored, name, wanted.length) == 0;
}

// Puts a KeyProgram in the table, which has room; false when a name equal to
// its own ignoring case is already there.
bool IndexPlace(KeyProgram* quillet) {
  const uint32_t mask = static_cast<uint32_t>(Names.capacity) - 1;
  const NameKey name = ReadName(quillet->name, static_cast<uint32_t>(std::strlen(quillet->name)));
  for (uint32_t i = name.hash & mask;; i = (i + 1) & mask) {
    IndexSlot& slot = Names.slots[i];
    if (slot.quillet == nullptr) {
      slot = {quillet, name.hash, name.length};
      return true;
    }
    if (slot.hash == name.hash && HostSameText(slot.quillet->name, quillet->name)) return false;
  }
}

void IndexGiveUp() {
  Names.givenUp = true;
  if (Names.slots != nullptr) HostRelease(Names.slots);
  Names.slots = nullptr;
  Names.capacity = 0;
}

// Builds the table afresh for every item of the registry, at most half full;
// gives the index up when it cannot.
void IndexRebuild() {
  ItemList* list = Model.KeyRegistry;
  if (Names.slots != nullptr) HostRelease(Names.slots);
  Names = NameIndex{list, nullptr, 0, 0, false, LastFound{}};
  if (list == nullptr || list->count == 0) return;
  int32_t capacity = kFirstIndexCapacity;
  while (int32_t{list->count} * 2 > capacity) capacity *= 2;
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(IndexSlot);
  Names.slots = static_cast<IndexSlot*>(HostAlloc(bytes));
  if (Names.slots == nullptr) return IndexGiveUp();
  std::memset(Names.slots, 0, bytes);
  Names.capacity = capacity;
  for (auto* quillet = static_cast<KeyProgram*>(ListFirst(list)); quillet != nullptr;
       quillet = static_cast<KeyProgram*>(ListNext(quillet))) {
    if (quillet->name == nullptr || !IndexPlace(quillet)) return IndexGiveUp();
    ++Names.indexed;
  }
}

// A KeyProgram was just linked into the registry: it goes into the table,
// which is rebuilt larger when it would be more than three quarters full.
void IndexAdd(KeyProgram* quillet) {
  ItemList* list = Model.KeyRegistry;
  const bool inStep = Names.list == list && Names.slots != nullptr && Names.indexed == list->count - 1;
  if (Names.givenUp && Names.list == list) return;
  if (!inStep || int32_t{list->count} * 4 > Names.capacity * 3) return IndexRebuild();
  if (quillet->name == nullptr || !IndexPlace(quillet)) return IndexGiveUp();
  ++Names.indexed;
  Names.last = LastFound{};
}

// Whether the index holds the whole registry, so that a search may read it
// alone. A given-up index has no table, and a table is only built for a
// registry that exists.
bool IndexAnswers() {
  return Names.slots != nullptr && Names.list == Model.KeyRegistry && Names.indexed == Names.list->count;
}

// The one KeyProgram whose name equals name (ignoring case unless exact),
// through the index; null when none does. Only called while the index answers.
// A hit of the same length is checked byte for byte first: equal bytes are
// equal under any folding, and the stored names are upper case, as most keys
// come; only a name that differs in its bytes goes to the host's case-blind
// comparison.
template <bool exact>
KeyProgram* IndexFind(const char* name, uint32_t length) {
  const uint32_t mask = static_cast<uint32_t>(Names.capacity) - 1;
  const NameKey wanted = ReadName(name, length);
  const IndexSlot* const slots = Names.slots;
  for (uint32_t i = wanted.hash & mask; slots[i].quillet != nullptr; i = (i + 1) & mask) {
    const IndexSlot& slot = slots[i];
    if (slot.hash != wanted.hash) continue;
    if (slot.length == wanted.length && SameBytes(slot.quillet->name, name, wanted)) return slot.quillet;
    if (!exact && HostSameText(slot.quillet->name, name)) return slot.quillet;
  }
  return nullptr;
}

bool SameIgnoringCase(const char* a, const char* b) { return HostSameText(a, b) != 0; }
bool SameExactly(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The first KeyProgram of the walk whose name matches by same().
[[gnu::noinline]] KeyProgram* WalkFind(const char* name, bool (*same)(const char*, const char*)) {
  if (Model.KeyRegistry == nullptr) return nullptr;
  for (auto* quillet = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); quillet != nullptr;
       quillet = static_cast<KeyProgram*>(ListNext(quillet)))
    if (same(quillet->name, name)) return quillet;
  return nullptr;
}

// A name the last name found does not answer, through the index: looked up
// and, when found, kept as the last name found.
[[gnu::noinline]] KeyProgram* IndexFindAndKeep(const char* name, uint32_t length, uint64_t first, uint64_t last) {
  KeyProgram* quillet = IndexFind<false>(name, length);
  if (quillet != nullptr && length <= 16) Names.last = LastFound{quillet, length, first, last};
  return quillet;
}

}  // namespace

// Blocks stay with the host allocator, as every block of the model does.
void ResetNameIndex() { Names = NameIndex{}; }

bool RegistryFull() { return Model.KeyRegistry != nullptr && Model.KeyRegistry->count >= REGISTRY_LIMIT; }

bool RegistryAdd(KeyProgram* quillet) {
  if (RegistryFull()) return false;
  ListInsertAfter(Model.KeyRegistry, quillet, ListHeadItem(Model.KeyRegistry));
  IndexAdd(quillet);
  return true;
}

// A registry that was linked past RegistryAdd (only a hand-made one is) is
// searched by the walk: the index answers only while it holds every item.
// Through the index, the same bytes as the last name found give its
// KeyProgram again, at once; any other name is looked up.
KeyProgram* FindKeyProgram(const char* name) { return FindKeyProgramOfLength(name, std::strlen(name)); }

KeyProgram* FindKeyProgramOfLength(const char* name, size_t size) {
  if (!IndexAnswers()) return WalkFind(name, SameIgnoringCase);
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const auto length = static_cast<uint32_t>(size);
  if (length > 16) return IndexFindAndKeep(name, length, 0, 0);
  const uint64_t first = Bytes(p, length < 8 ? length : 8);
  const uint64_t last = length > 8 ? Bytes(p + length - 8, 8) : first;
  const LastFound& found = Names.last;
  if (found.quillet != nullptr && found.length == length && found.first == first && found.last == last)
    return found.quillet;
  return IndexFindAndKeep(name, length, first, last);
}

KeyProgram* FindKeyProgramExactly(const char* name) {
  return IndexAnswers() ? IndexFind<true>(name, static_cast<uint32_t>(std::strlen(name))) : WalkFind(name, SameExactly);
}

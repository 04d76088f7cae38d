// The reference host's state, shared by the files of its services.
//
// Internal to refhost/: programs and tests see the host through
// refhost/host_state.h, the module through host/host.h.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/host.h"
#include "refhost/host_state.h"

// What HostOpenMessageFile gives: the options the program handed over.
struct HostMessageFile {
  int options;  // number of options it holds
};

namespace refhost {

// Every block the host allocator gave out carries this header, so that the
// host can count what it holds and release it all on reset.
struct alignas(16) BlockHeader {
  BlockHeader* previous;
  BlockHeader* next;
  size_t size;
};

// The clock's reading, packed as the date and time services give it. A fixed
// moment is packed once when it is set; the real clock is read again only
// when its second has changed, so a key check pays no time conversion.
struct ClockReading {
  std::tm moment{};
  uint16_t today = 0;      // (year - 1980) * 512 + month * 32 + day
  uint16_t now = 0;        // hour * 2048 + minute * 32 + seconds / 2
  int16_t day = 0;         // day of the week, 0 Sunday
  bool valid = false;      // false until the real clock has been read
  std::time_t second = 0;  // the real-clock second the reading belongs to
};

// The indexes of the users' names and keys (users.cpp).
struct UserIndexes;

struct PseudoKey {
  std::string prefix;
  HostPseudoKeyHandler handler;
};

constexpr int kByteValues = 256;

// One directory search: the names it found, sorted, and the next to give.
struct SearchState {
  std::vector<std::string> names;
  size_t next = 0;
};

// Everything the host holds, in one record, so that HostReset forgets all of
// it at once: no service keeps state of its own elsewhere.
struct HostStateRecord {
  // Users and keys (users.cpp).
  std::vector<HostUser> users;
  // Each user's number by name, and the keys of each user who holds more
  // than kKeysScanned (empty for the others), by user number.
  std::unique_ptr<UserIndexes> userIndexes;  // made with the first user
  std::vector<int16_t> channels;
  std::vector<int16_t> groups;
  int16_t currentUser = 0;
  HostUser* current = nullptr;  // users[currentUser], or null when there is none
  // Handed out when there is no current user, so that a read of the current
  // user's data never reaches outside the host's records.
  HostFlagsRecord noFlags{};
  HostConnection noConnection{};
  std::vector<std::string> inputWords;
  std::vector<const char*> inputPointers;
  // Options and handlers (options.cpp).
  std::vector<std::string> options;
  HostMessageFile messageFile{0};
  std::vector<HostCommandHandler> commands;
  std::vector<PseudoKey> pseudoKeys;
  // For each byte: whether a key starting with it may carry one of the
  // registered prefixes (an empty prefix marks every byte).
  bool prefixMayStart[kByteValues] = {};
  // Output and records (output.cpp).
  std::string pending;          // output prepared for the current user
  std::string pendingShown;     // the same as a terminal shows it: the texts put in escaped
  bool pendingUnshown = false;  // some of it was printed while no output was set
  std::string formatScratch;    // HostFormat's text, until the next call
  bool recording = false;       // whether the three records below are kept
  std::vector<HostAuditEntry> audit;
  std::vector<std::string> console;
  std::vector<HostSendRecord> sends;
  HostSinks sinks;
  std::string writeFailure;  // the first failed write, or empty
  // Files (files.cpp).
  std::vector<std::unique_ptr<SearchState>> searches;  // searches not yet ended
  std::string baseName;                                // HostBaseName's text
  // Standard routines (text.cpp).
  char numberScratch[16] = {};  // HostNumberText's text
  // Clock (clock.cpp).
  bool fixedClock = false;
  ClockReading clock;  // the fixed moment, or the last reading of the real clock
  // Memory and faults (memory.cpp).
  HostFaults faults;
  BlockHeader blocks{nullptr, nullptr, 0};  // sentinel of the list of live blocks
  size_t bytesHeld = 0;
  long blocksHeld = 0;
  long allocCount = 0;
};

// The one record (state.cpp). Hidden: the module that the program loads
// reaches the host through its services only.
extern HostStateRecord hostState __attribute__((visibility("hidden")));

inline HostStateRecord& State() { return hostState; }

// The clock's reading now: the fixed moment, or the real clock (clock.cpp).
const ClockReading& Clock();

// Opens a path (no case matching) with open(2) flags, only if it is a regular
// file, without waiting on a FIFO; the descriptor, or -1 with errno set. The
// file's mode goes to *kind when the path names anything (files.cpp).
int OpenRegularFile(const std::string& path, int flags, mode_t* kind);
// What a file of a mode is, for messages: "a FIFO", "a device", ...
const char* FileKind(mode_t mode);

// A fault plan's next call of a kind: true when it is the one that fails.
inline bool FaultNow(long& calls, long failAt) { return ++calls == failAt; }

// Letter case is folded for the ASCII letters alone, as the C library does in
// the C locale the host runs in; every other byte compares as it is.
inline unsigned char Folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Hash and equality of texts ignoring the case of ASCII letters, as the host
// compares names and keys; transparent, so that a lookup by a plain text
// copies nothing.
struct FoldedHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const {
    uint64_t hash = 1469598103934665603u;  // FNV-1a over the folded bytes
    for (char c : text) hash = (hash ^ Folded(c)) * 1099511628211u;
    return static_cast<size_t>(hash);
  }
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && Folded(a[i]) != Folded(b[i])) return false;
    return true;
  }
};
using FoldedSet = std::unordered_set<std::string, FoldedHash, FoldedEqual>;

// A user who holds more keys than this has them found through an index, so
// that a key check costs the same however many keys the user holds; fewer
// are compared one by one, which is faster for the handful most users hold.
constexpr size_t kKeysScanned = 8;

struct UserIndexes {
  // Each user's number by name; the first user of a name where several share it.
  std::unordered_map<std::string, int16_t, FoldedHash, FoldedEqual> numbers;
  // The keys of each user who holds more than kKeysScanned, by user number
  // (empty for the others).
  std::vector<FoldedSet> keys;
};

}  // namespace refhost

// Host services over the reference host's state: output, audit trail,
// options, handlers, users and keys, memory, clock and standard routines.
// Files and directory search are in files.cpp.
#include <strings.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_state.h"

namespace {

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
  uint16_t today = 0;       // (year - 1980) * 512 + month * 32 + day
  uint16_t now = 0;         // hour * 2048 + minute * 32 + seconds / 2
  int16_t day = 0;          // day of the week, 0 Sunday
  bool valid = false;       // false until the real clock has been read
  std::time_t second = 0;   // the real-clock second the reading belongs to
};

struct PseudoKey {
  std::string prefix;
  HostPseudoKeyHandler handler;
};

constexpr int kByteValues = 256;

struct HostStateRecord {
  std::vector<HostUser> users;
  std::vector<int16_t> channels;
  std::vector<int16_t> groups;
  int16_t currentUser = 0;
  HostUser* current = nullptr;  // users[currentUser], or null when there is none
  std::vector<std::string> inputWords;
  std::vector<const char*> inputPointers;
  std::vector<std::string> options;
  std::vector<HostCommandHandler> commands;
  std::vector<PseudoKey> pseudoKeys;
  // For each byte: whether a key starting with it may carry one of the
  // registered prefixes (an empty prefix marks every byte).
  bool prefixMayStart[kByteValues] = {};
  std::string pending;  // output prepared for the current user
  std::vector<HostAuditEntry> audit;
  std::vector<std::string> console;
  std::vector<HostSendRecord> sends;
  HostSinks sinks;
  HostFaults faults;
  bool fixedClock = false;
  ClockReading clock;  // the fixed moment, or the last reading of the real clock
  BlockHeader blocks{nullptr, nullptr, 0};  // sentinel of the list of live blocks
  size_t bytesHeld = 0;
  long blocksHeld = 0;
  long allocCount = 0;
};

// Constant-initialised, so it is ready before any other start-up code runs
// and a service reaches it without a guard. Where the standard library's
// std::string cannot be built at compile time (clang with libstdc++), it is
// built before main instead; no static constructor calls a host service.
#if !defined(__clang__)
constinit HostStateRecord hostState;
#else
HostStateRecord hostState;
#endif

inline HostStateRecord& State() { return hostState; }

// Scratch spaces: each lasts until the next call of its own service. The
// format scratch grows to whatever the text needs, so no entry is cut short.
std::string formatScratch;
char numberScratch[16];

// Placeholders handed out when there is no current user, so that a read of
// the current user's data never reaches outside the host's records.
const HostAccount kNoAccount{};
HostFlagsRecord noFlags{};
const HostConnection kNoConnection{0, &noFlags, 0, 0, 0, 0, 0};

void Pack(ClockReading& reading, const std::tm& moment) {
  reading.moment = moment;
  reading.today = static_cast<uint16_t>((moment.tm_year + 1900 - 1980) * 512 +
                                        (moment.tm_mon + 1) * 32 + moment.tm_mday);
  reading.now = static_cast<uint16_t>(moment.tm_hour * 2048 + moment.tm_min * 32 + moment.tm_sec / 2);
  reading.day = static_cast<int16_t>(moment.tm_wday);
}

const ClockReading& Clock() {
  HostStateRecord& s = State();
  if (s.fixedClock) return s.clock;
  const std::time_t now = std::time(nullptr);
  if (!s.clock.valid || now != s.clock.second) {
    std::tm local{};
    localtime_r(&now, &local);
    Pack(s.clock, local);
    s.clock.second = now;
    s.clock.valid = true;
  }
  return s.clock;
}

const std::tm& Moment() { return Clock().moment; }

std::string Vformat(const char* format, va_list args) {
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

bool FaultNow(long& calls, long failAt) { return ++calls == failAt; }

void Link(BlockHeader* block) {
  HostStateRecord& s = State();
  block->previous = &s.blocks;
  block->next = s.blocks.next;
  if (s.blocks.next != nullptr) s.blocks.next->previous = block;
  s.blocks.next = block;
  s.bytesHeld += block->size;
  ++s.blocksHeld;
}

void Unlink(BlockHeader* block) {
  HostStateRecord& s = State();
  block->previous->next = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  s.bytesHeld -= block->size;
  --s.blocksHeld;
}

// Letter case is folded for the ASCII letters alone, as the C library does in
// the C locale the host runs in; every other byte compares as it is.
inline unsigned char Folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Whole texts equal ignoring case. Written out rather than strcasecmp: the
// texts compared in a key check are a few characters long, and the call
// costs more than the comparison.
inline bool SameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a == *b) {  // the usual case: the same byte
      if (*a == '\0') return true;
      continue;
    }
    if (Folded(*a) != Folded(*b)) return false;
  }
}

// The text begins with the prefix, ignoring case (the text's end differs from
// every character of the prefix, so nothing past it is read).
bool StartsWithIgnoringCase(const char* text, const std::string& prefix) {
  const char* p = prefix.c_str();
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Folded(text[i]) != Folded(p[i])) return false;
  return true;
}

}  // namespace

// ---- Output and audit -------------------------------------------------------

void HostAudit(const char* summary, const char* detail) {
  HostStateRecord& s = State();
  s.audit.push_back({summary, detail});
  if (s.sinks.audit != nullptr) {
    std::tm t = Moment();
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    std::fprintf(s.sinks.audit, "%s\t%s\t%s\n", stamp, summary, detail);
    std::fflush(s.sinks.audit);
  }
}

const char* HostFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted apart first: an argument may be the last text this returned.
  std::string text = Vformat(format, args);
  va_end(args);
  formatScratch = std::move(text);
  return formatScratch.c_str();
}

void HostPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  State().pending += Vformat(format, args);
  va_end(args);
}

void HostSend(int16_t user) {
  HostStateRecord& s = State();
  if (s.sinks.output != nullptr) {
    std::string shown = s.pending;
    for (char& c : shown)
      if (c == '\r') c = '\n';
    std::fwrite(shown.data(), 1, shown.size(), s.sinks.output);
    std::fflush(s.sinks.output);
  }
  s.sends.push_back({user, std::move(s.pending)});
  s.pending.clear();
}

void HostConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Vformat(format, args);
  va_end(args);
  HostStateRecord& s = State();
  if (s.sinks.console != nullptr) {
    std::fwrite(text.data(), 1, text.size(), s.sinks.console);
    std::fflush(s.sinks.console);
  }
  s.console.push_back(std::move(text));
}

void HostErrorStream(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// ---- Options and handlers ---------------------------------------------------

struct HostMessageFile {
  int options;  // number of options it holds
};

HostMessageFile* HostOpenMessageFile(const char* /*name*/) {
  // The program reads and checks the file before the module starts, and hands
  // the values over with HostSetOptions.
  static HostMessageFile file;
  file.options = static_cast<int>(State().options.size());
  return &file;
}

char* HostStringOption(int option) {
  const std::vector<std::string>& options = State().options;
  const char* value = option >= 1 && static_cast<size_t>(option) <= options.size()
                          ? options[static_cast<size_t>(option) - 1].c_str()
                          : "";
  return HostDuplicateText(value);
}

int HostTokenOption(int option, ...) {
  const std::vector<std::string>& options = State().options;
  const std::string value = option >= 1 && static_cast<size_t>(option) <= options.size()
                                ? options[static_cast<size_t>(option) - 1]
                                : std::string();
  va_list args;
  va_start(args, option);
  int position = 0;
  int found = 0;
  std::string allowed;
  for (const char* word = va_arg(args, const char*); word != nullptr;
       word = va_arg(args, const char*)) {
    ++position;
    if (found == 0 && strcasecmp(word, value.c_str()) == 0) found = position;
    if (!allowed.empty()) allowed += ", ";
    allowed += word;
  }
  va_end(args);
  if (found == 0)
    HostConsolePrint("warning: option %d has the value \"%s\"; allowed words: %s\n", option,
                     value.c_str(), allowed.c_str());
  return found;
}

void HostRegisterGlobalCommand(HostCommandHandler handler) {
  State().commands.push_back(handler);
}

void HostRegisterPseudoKey(const char* prefix, HostPseudoKeyHandler handler) {
  HostStateRecord& s = State();
  s.pseudoKeys.push_back({prefix, handler});
  for (int c = 0; c < kByteValues; ++c)
    if (prefix[0] == '\0' || Folded(static_cast<char>(c)) == Folded(prefix[0]))
      s.prefixMayStart[c] = true;
}

// ---- Users and keys ---------------------------------------------------------

int16_t HostCurrentUser() { return State().currentUser; }

int HostInputCount() { return static_cast<int>(State().inputWords.size()); }

const char* const* HostInputWords() { return State().inputPointers.data(); }

namespace {
// The record of the current user, kept beside the number: a key check asks
// for it several times, and the users change far less often.
HostUser* CurrentUserRecord() { return State().current; }

// Makes user the current user; called wherever the number or the user table
// changes, so that the record pointer always matches the number.
void SelectUser(int16_t user) {
  HostStateRecord& s = State();
  s.currentUser = user;
  s.current = user >= 0 && static_cast<size_t>(user) < s.users.size()
                  ? &s.users[static_cast<size_t>(user)]
                  : nullptr;
}

size_t TextLength(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Texts of the same length equal ignoring case.
bool SameLengthIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i] && Folded(a[i]) != Folded(b[i])) return false;
  return true;
}
}  // namespace

const HostAccount* HostUserAccount() {
  HostUser* user = CurrentUserRecord();
  return user != nullptr ? &user->account : &kNoAccount;
}

const HostConnection* HostUserConnection() {
  HostUser* user = CurrentUserRecord();
  return user != nullptr ? &user->connection : &kNoConnection;
}

const int16_t* HostChannelTable() { return State().channels.data(); }

const int16_t* HostGroupTable() { return State().groups.data(); }

const HostPage* HostUserPage(int16_t user) {
  HostUser* record = HostUserByNumber(user);
  return record != nullptr ? &record->page : nullptr;
}

const char* HostClassName(const char* usrclass) { return usrclass; }

int HostHasKey(const char* key) {
  HostStateRecord& s = State();
  // Only a key whose first byte starts some prefix is tested against them.
  if (s.prefixMayStart[static_cast<unsigned char>(key[0])])
    for (const PseudoKey& pseudo : s.pseudoKeys)
      if (StartsWithIgnoringCase(key, pseudo.prefix)) return pseudo.handler(s.currentUser, key);
  if (s.currentUser == HOST_CONSOLE_USER) return 1;
  HostUser* user = CurrentUserRecord();
  if (user == nullptr) return 0;
  // Texts of other lengths cannot be equal ignoring case: only held keys of
  // the key's length are compared.
  const size_t length = TextLength(key);
  for (const std::string& held : user->keys)
    if (held.size() == length && SameLengthIgnoringCase(held.data(), key, length)) return 1;
  return 0;
}

// ---- Memory -----------------------------------------------------------------

void* HostAlloc(size_t size) {
  HostStateRecord& s = State();
  ++s.allocCount;
  if (FaultNow(s.faults.allocCalls, s.faults.failAlloc)) return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  Link(block);
  return block + 1;
}

void* HostResize(void* memory, size_t size) {
  if (memory == nullptr) return HostAlloc(size);
  HostStateRecord& s = State();
  ++s.allocCount;
  if (FaultNow(s.faults.allocCalls, s.faults.failAlloc)) return nullptr;
  BlockHeader* block = static_cast<BlockHeader*>(memory) - 1;
  Unlink(block);
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr) {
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

char* HostDuplicateText(const char* text) {
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(HostAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// ---- Date and time ----------------------------------------------------------

uint16_t HostToday() { return Clock().today; }

uint16_t HostNow() { return Clock().now; }

int16_t HostDayNumber() { return Clock().day; }

// ---- Standard routines ------------------------------------------------------

int HostSameText(const char* a, const char* b) { return SameIgnoringCase(a, b); }

const char* HostNumberText(int32_t value) {
  std::snprintf(numberScratch, sizeof numberScratch, "%d", value);
  return numberScratch;
}

namespace {

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class ScanStep { kRead, kMismatch, kEnd };

// One "%d" of the C library's scanf: blanks skipped, an optional sign, then
// at least one digit. The value is what strtol gives (saturated to the range
// of long), cut to int. kEnd when the text ends before the number starts.
ScanStep ScanDecimal(const char*& text, int* value) {
  while (IsScanSpace(*text)) ++text;
  if (*text == '\0') return ScanStep::kEnd;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return ScanStep::kMismatch;
  constexpr uint64_t kLongMax = static_cast<uint64_t>(std::numeric_limits<long>::max());
  const uint64_t limit = negative ? kLongMax + 1 : kLongMax;
  uint64_t magnitude = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9' && digits < 18; ++text, ++digits)
    magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
  // Only a number of 18 digits or more can leave the range of long.
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (magnitude <= limit) magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
    if (magnitude > limit) magnitude = limit + 1;  // stays out of range to the last digit
  }
  if (magnitude > limit) magnitude = limit;
  const uint64_t bits = negative ? ~magnitude + 1 : magnitude;  // two's complement
  *value = static_cast<int>(static_cast<uint32_t>(bits));
  return ScanStep::kRead;
}

}  // namespace

// sscanf(text, "%d/%d/%d", ...) without the stream machinery: the numbers
// read, or EOF when the text ends before the first one.
int HostScanDate(const char* text, int* month, int* day, int* year) {
  // The form every account stores, "MM/DD/YY" with nothing more to the
  // number behind it, is read straight away.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(text[0]) && digit(text[1]) && text[2] == '/' && digit(text[3]) && digit(text[4]) &&
      text[5] == '/' && digit(text[6]) && digit(text[7]) && !digit(text[8])) {
    *month = (text[0] - '0') * 10 + (text[1] - '0');
    *day = (text[3] - '0') * 10 + (text[4] - '0');
    *year = (text[6] - '0') * 10 + (text[7] - '0');
    return 3;
  }
  int* const targets[3] = {month, day, year};
  int read = 0;
  for (int* target : targets) {
    if (read > 0) {
      if (*text == '\0') return read;
      if (*text != '/') return read;
      ++text;
    }
    const ScanStep step = ScanDecimal(text, target);
    if (step == ScanStep::kEnd) return read > 0 ? read : EOF;
    if (step == ScanStep::kMismatch) return read;
    ++read;
  }
  return read;
}

// ---- Host state -------------------------------------------------------------

void HostReset() {
  HostStateRecord& s = State();
  for (BlockHeader* block = s.blocks.next; block != nullptr;) {
    BlockHeader* next = block->next;
    std::free(block);
    block = next;
  }
  s = HostStateRecord{};
}

int16_t HostAddUser(const HostUser& user) {
  HostStateRecord& s = State();
  s.users.push_back(user);
  HostUser& added = s.users.back();
  added.connection.flagsRecord = &added.flagsRecord;
  // The vector may have moved: every connection record points at its own flags.
  for (HostUser& u : s.users) u.connection.flagsRecord = &u.flagsRecord;
  s.channels.push_back(user.channel);
  s.groups.push_back(user.group);
  SelectUser(s.currentUser);  // the table may have moved, or now holds the current user
  return static_cast<int16_t>(s.users.size() - 1);
}

int HostUserCount() { return static_cast<int>(State().users.size()); }

HostUser* HostUserByNumber(int16_t user) {
  HostStateRecord& s = State();
  if (user < 0 || static_cast<size_t>(user) >= s.users.size()) return nullptr;
  return &s.users[static_cast<size_t>(user)];
}

int16_t HostFindUser(const std::string& nameOrNumber) {
  HostStateRecord& s = State();
  for (size_t i = 0; i < s.users.size(); ++i)
    if (strcasecmp(s.users[i].account.userid, nameOrNumber.c_str()) == 0)
      return static_cast<int16_t>(i);
  if (!nameOrNumber.empty() && nameOrNumber.size() <= 5 &&
      nameOrNumber.find_first_not_of("0123456789") == std::string::npos) {
    unsigned long n = std::strtoul(nameOrNumber.c_str(), nullptr, 10);
    if (n < s.users.size()) return static_cast<int16_t>(n);
  }
  return -1;
}

void HostSetCurrentUser(int16_t user) { SelectUser(user); }

void HostSetInputLine(const std::string& line) {
  HostStateRecord& s = State();
  s.inputWords.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) s.inputWords.push_back(line.substr(start, i - start));
  }
  s.inputPointers.clear();
  for (const std::string& word : s.inputWords) s.inputPointers.push_back(word.c_str());
  s.inputPointers.push_back(nullptr);
}

void HostSetClock(const std::tm& moment) {
  HostStateRecord& s = State();
  s.fixedClock = true;
  Pack(s.clock, moment);
}

void HostUseRealClock() {
  HostStateRecord& s = State();
  s.fixedClock = false;
  s.clock.valid = false;
}

void HostSetOptions(const std::vector<std::string>& values) { State().options = values; }

void HostSetSinks(const HostSinks& sinks) { State().sinks = sinks; }

HostFaults& HostFaultPlan() { return State().faults; }

int HostCheckKey(int16_t user, const char* key) {
  HostStateRecord& s = State();
  int16_t saved = s.currentUser;
  SelectUser(user);
  int result = HostHasKey(key);
  SelectUser(saved);
  return result;
}

int HostOfferCommand(int16_t user) {
  HostStateRecord& s = State();
  SelectUser(user);
  for (HostCommandHandler handler : s.commands)
    if (handler() == 1) return 1;
  return 0;
}

const std::vector<HostAuditEntry>& HostAuditLog() { return State().audit; }
const std::vector<std::string>& HostConsoleLog() { return State().console; }
const std::vector<HostSendRecord>& HostSendLog() { return State().sends; }

void HostClearRecords() {
  HostStateRecord& s = State();
  s.audit.clear();
  s.console.clear();
  s.sends.clear();
}

size_t HostBytesHeld() { return State().bytesHeld; }
long HostBlocksHeld() { return State().blocksHeld; }
long HostAllocCount() { return State().allocCount; }

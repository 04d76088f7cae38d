// The reference host's own state: what a program or a test sets up before it
// calls the module, and what the host recorded so that it can be read back.
//
// The module never includes this header; it sees the host only through
// host/host.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/host.h"

struct HostUser {
  HostAccount account{};
  HostConnection connection{};
  HostFlagsRecord flagsRecord{};
  HostPage page{};
  int16_t channel = 0;
  int16_t group = 0;
  std::vector<std::string> keys;  // keys held, compared ignoring case
};

struct HostAuditEntry {
  std::string summary;
  std::string detail;
};

struct HostSendRecord {
  int16_t user;
  std::string text;  // exactly as sent, "\r" and all
};

// Where the host writes what it records, besides keeping it in memory. Each
// audit line, console text and send is written whole with one write(2) on the
// stream's descriptor (open the audit file for appending, so that hosts
// sharing it never tear lines). Outside text is escaped on the way (see
// HostEscapeText): in the audit trail every control byte and the backslash,
// elsewhere the control bytes but the host's own line breaks.
struct HostSinks {
  FILE* audit = nullptr;    // audit lines "YYYY-MM-DD HH:MM:SS\tsummary\tdetail"
  FILE* console = nullptr;  // console text; its closing newline breaks the line
  FILE* output = nullptr;   // sends, each "\r" turned into a newline
  // What each is, for the message of a failed write ("audit.log", ...).
  std::string auditName = "the audit trail";
  std::string consoleName = "the console";
  std::string outputName = "standard output";
};

// Fault injection: the n-th call (1-based) of a kind fails; 0 never.
struct HostFaults {
  long failAlloc = 0;   // counts HostAlloc and HostResize together
  long failOpen = 0;    // HostOpenFile
  long failRead = 0;    // HostReadFile
  long allocCalls = 0;  // calls counted so far
  long openCalls = 0;
  long readCalls = 0;
  long closeCalls = 0;  // HostCloseFile, never failing: opens and closes can be compared
};

// The host's own console user: not in the user database, it holds every key
// that carries no registered prefix. The program speaks as this user when it
// asks the module something for itself.
constexpr int16_t HOST_CONSOLE_USER = -1;

// ---- Set-up -----------------------------------------------------------------

// Forgets every user, handler, option, record, directory search and fault;
// releases every block still held by HostAlloc. The clock goes back to the
// real time and recording stops.
void HostReset();

// Adds a user; returns its number. Channel and group tables grow with it.
// The user's name and keys are indexed as they are added, so that a lookup
// by name, and a key check, cost the same however many users and keys there
// are: they are not to be changed in place afterwards.
int16_t HostAddUser(const HostUser& user);
// Puts user's data in the place of the user of that number, which keeps its
// name (and so its place in the name search); nothing for a number of no user.
void HostReplaceUser(int16_t number, const HostUser& user);
int HostUserCount();
HostUser* HostUserByNumber(int16_t user);               // null when out of range
int16_t HostFindUser(const std::string& nameOrNumber);  // -1 when unknown

void HostSetCurrentUser(int16_t user);
// Sets the current input line, split at blanks into words.
void HostSetInputLine(const std::string& line);
// A line split at blanks (spaces and tabs) into words, as input lines are.
std::vector<std::string> HostSplitWords(const std::string& line);

// A moment of the Gregorian calendar (month 1-12) with its day of the week
// filled in, for HostSetClock.
std::tm HostMoment(int year, int month, int day, int hour, int minute, int second = 0);
// Fixes the clock at a moment; HostUseRealClock() returns to the real time.
void HostSetClock(const std::tm& moment);
void HostUseRealClock();
// The moment the clock reads, to the second (not in the module's steps of
// two): the fixed one, or the real time (local).
std::tm HostClockExact();

// Options as if read from a message file: option n is values[n - 1].
void HostSetOptions(const std::vector<std::string>& values);

void HostSetSinks(const HostSinks& sinks);
// The sinks in use, for a caller that turns some off for a while and puts
// them back as they were.
HostSinks HostSinksInUse();
// The first failed write to a sink since the reset ("cannot write to
// audit.log: No space left on device"), or empty when none failed. Writes go
// on being tried; only the first failure is kept.
const std::string& HostWriteFailure();
// Notes a failed write of the program's own (its tables on standard output),
// unless one is noted already.
void HostNoteWriteFailure(const std::string& what, int error);

// Outside text made safe to show on one line of a terminal or a log: each
// control byte (0x01-0x1F, 0x7F) written as \n, \t, \r or \xNN, and each
// invisible format character (the bidirectional controls, the zero-width
// characters) as \uXXXX; with
// `backslash`, a backslash written \\ too, so that the escaping can be undone
// (the audit trail).
std::string HostEscapeText(const std::string& text, bool backslash = false);
HostFaults& HostFaultPlan();

// ---- Calling the module through the host ------------------------------------

// The host's key check for a user: a registered prefix goes to its handler,
// any other key passes when the user holds it.
int HostCheckKey(int16_t user, const char* key);
// Offers the current input line to the registered command handlers; returns
// 1 when one took it.
int HostOfferCommand(int16_t user);

// ---- Records ----------------------------------------------------------------
// What the module wrote, kept for tests and tools to read back: audit entries,
// console lines and sends. Kept only while recording is on (off after a
// reset), so a long session stays flat; the sinks get everything either way.

void HostStartRecording();  // keep what is written from now on
void HostStopRecording();   // keep nothing more; what was kept stays
bool HostIsRecording();

const std::vector<HostAuditEntry>& HostAuditLog();
const std::vector<std::string>& HostConsoleLog();
const std::vector<HostSendRecord>& HostSendLog();
void HostClearRecords();  // forgets what was kept; recording goes on as it was

size_t HostBytesHeld();  // bytes in blocks HostAlloc/HostResize gave and not released
long HostBlocksHeld();
long HostAllocCount();  // HostAlloc and HostResize calls since the reset
// Whether the directory of a search spec ("keys\\*.mac") exists, found as
// HostFindFirst finds it (either separator, parts matched ignoring case).
bool HostSearchDirectoryExists(const char* spec);
// A path as the host opens it: either separator, no drive, and where the
// path as written names nothing, each part matched ignoring case; as written
// when some part is not found.
std::string HostResolvePath(const char* path);
// Whether a directory search for the pattern would find a file of this name
// (no directory) in the pattern's own directory: matched as HostFindFirst
// matches it, dot files only for a pattern that begins with a dot.
bool HostSearchMatchesName(const char* spec, const char* name);
// Directory searches begun and not yet ended by HostFindNext returning 0.
long HostSearchesHeld();

// ---- The host directory's files ---------------------------------------------
// Each reader returns false on a malformed text, with one line in *error that
// names the file, the line number (where there is one) and what is wrong.

// Only regular files are read (a FIFO, a device or a directory is an error
// before anything is read), and no more than these sizes.
constexpr size_t HOST_OPTIONS_FILE_LIMIT = size_t{1} << 20;  // VE_VO.MCV: 1 MiB
constexpr size_t HOST_USERS_FILE_LIMIT = size_t{64} << 20;   // users.json: 64 MiB
// users.json nests four deep ({"users": [{"keys": [...]}]}); reading stops at
// the first list or object deeper than this, and at the first user who holds
// more keys than HOST_USER_KEY_LIMIT, before anything more is built.
constexpr int HOST_USERS_DEPTH_LIMIT = 4;
constexpr size_t HOST_USER_KEY_LIMIT = 4096;

// VE_VO.MCV: entries `NAME {value}` numbered from 1; values[n - 1] is option n,
// and names[n - 1] the name it was written under (when names is given).
bool HostReadOptionsText(const std::string& text, const std::string& fileName, std::vector<std::string>* values,
                         std::string* error, std::vector<std::string>* names = nullptr);
bool HostReadOptionsFile(const std::string& path, std::vector<std::string>* values, std::string* error,
                         std::vector<std::string>* names = nullptr);

// users.json: the user database, in order of user number.
bool HostReadUsersText(const std::string& text, const std::string& fileName, std::vector<HostUser>* users,
                       std::string* error);
bool HostReadUsersFile(const std::string& path, std::vector<HostUser>* users, std::string* error);

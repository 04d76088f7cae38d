// Host services: everything the module takes from the bulletin-board host.
//
// The module reaches the host only through this header. Texts end with a zero
// byte; user numbers are signed 16-bit. Every printf-style service takes a
// format that is one of the system's own literals; outside text is only ever
// passed as an argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define HOST_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// ---- Output and audit -------------------------------------------------------

void HostAudit(const char* summary, const char* detail);  // one audit-trail entry
// Formats into host scratch space; the text is valid until the next call.
const char* HostFormat(const char* format, ...) HOST_PRINTF(1, 2);
// Appends to the current user's pending output.
void HostPrint(const char* format, ...) HOST_PRINTF(1, 2);
// Sends the pending output to a user and empties it.
void HostSend(int16_t user);
void HostConsolePrint(const char* format, ...) HOST_PRINTF(1, 2);
void HostErrorStream(const char* format, ...) HOST_PRINTF(1, 2);

// ---- Options and handlers ---------------------------------------------------

struct HostMessageFile;  // opaque handle of an opened options file
HostMessageFile* HostOpenMessageFile(const char* name);
// Option n of the last opened message file, as a lasting copy (HostAlloc).
char* HostStringOption(int option);
// 1-based position of option n's value among the words (ignoring case), 0 when
// none is equal. The list of words ends with a null pointer.
int HostTokenOption(int option, ...) __attribute__((sentinel));

using HostCommandHandler = int16_t (*)();                                 // 1 = taken
using HostPseudoKeyHandler = int16_t (*)(int16_t user, const char* key);  // 1 = grant
void HostRegisterGlobalCommand(HostCommandHandler handler);
void HostRegisterPseudoKey(const char* prefix, HostPseudoKeyHandler handler);

// ---- Users and keys ---------------------------------------------------------
// While a handler runs for a user, the current-user data are that user's.

constexpr uint16_t HOST_FLAG_EXEMPT = 0x1000;  // bit of HostFlagsRecord::flags

struct HostAccount {
  char userid[30];     // the user's name
  char usrclass[16];   // class field, handed whole to HostClassName
  char sex;            // 'M', 'F' or anything else, exactly as stored
  char birthdate[16];  // "MM/DD/YY" text, exactly as stored
  int32_t credits;     // credit count
  uint16_t days;       // day count
};

struct HostFlagsRecord {
  uint16_t flags;  // HOST_FLAG_EXEMPT and others
};

struct HostConnection {
  uint16_t baud;                 // connection rate
  HostFlagsRecord* flagsRecord;  // second record holding the flags word
  uint8_t ansi;                  // yes/no facts of the connection
  uint8_t csgui;
  uint8_t terminal;
  uint8_t aa;
  uint8_t cs;
};

struct HostPage {
  char name[16];    // page the user is on; may be empty
  char parent[16];  // that page's parent page; may be empty
};

int16_t HostCurrentUser();
int HostInputCount();                 // words of the current input line
const char* const* HostInputWords();  // those words, in order
const HostAccount* HostUserAccount();
const HostConnection* HostUserConnection();
const int16_t* HostChannelTable();           // indexed by user number
const int16_t* HostGroupTable();             // indexed by user number
const HostPage* HostUserPage(int16_t user);  // null for an unknown user
const char* HostClassName(const char* usrclass);
int HostHasKey(const char* key);  // nonzero if the current user holds it

// ---- Memory -----------------------------------------------------------------

void* HostAlloc(size_t size);                // block or null
void* HostResize(void* block, size_t size);  // null block allocates; null on failure
void HostRelease(void* block);
char* HostDuplicateText(const char* text);  // copy in a HostAlloc block, or null

// ---- Files ------------------------------------------------------------------

struct HostFindRecord {
  char name[256];  // the found file's name, without directory
  void* search;    // host's own search state
};
// Nonzero while a file is found; its name is then in record->name.
int HostFindFirst(HostFindRecord* record, const char* spec, int attributes);
int HostFindNext(HostFindRecord* record);
// File-name part of a path, without directory and extension. The text lives
// in host scratch space until the next call.
const char* HostBaseName(const char* path);

FILE* HostOpenFile(const char* path, const char* mode);  // null on failure
size_t HostReadFile(void* buffer, size_t size, size_t count, FILE* file);
void HostCloseFile(FILE* file);

// ---- Date and time ----------------------------------------------------------

uint16_t HostToday();     // (year - 1980) * 512 + month * 32 + day
uint16_t HostNow();       // hour * 2048 + minute * 32 + seconds / 2
int16_t HostDayNumber();  // day of the week, 0 Sunday .. 6 Saturday

// ---- Standard routines ------------------------------------------------------

int HostSameText(const char* a, const char* b);  // nonzero when equal ignoring case
const char* HostNumberText(int32_t value);       // decimal text, scratch space
// Reads "%d/%d/%d" from a text; returns how many numbers were read.
int HostScanDate(const char* text, int* month, int* day, int* year);

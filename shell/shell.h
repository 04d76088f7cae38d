// The module shell: start-up and the sysop command, the entry points the host
// calls besides the key check.
#pragma once

#include <cstdint>

extern "C" void _INIT__QL();
extern "C" int16_t _QL_GLOBAL();

constexpr const char* MODULE_DISPLAY_NAME = "Quillets";
// The audit summary of every failure the module reports, and the start of
// the line that echoes one to the sysop.
constexpr const char* ERROR_SUMMARY = "VE_VO ERROR!";
// The audit detail of every debug trace entry.
constexpr const char* TRACE_DETAIL = "qldebug";

// Options and flags shared by the whole module; zero when it is loaded. The
// option fields keep the options' names.
struct ModuleSettings {
  char* CMDKEY;             // key a user needs for the sysop command
  char* KEYPFX;             // key-name prefix the module answers for
  char* KEYFILES;           // file specification of the macro files
  char* KeyFileDir;         // directory part of KEYFILES
  int16_t NOPGDEF;          // page test on an empty page name: 0 LOCK, 1 PASS
  int16_t NOPPDEF;          // same for an empty parent page name
  int16_t KeyPrefixLength;  // characters in KEYPFX
  int16_t DebugTrace;       // 1 while key checks write the debug trace
  int16_t SysopEcho;        // nonzero while the sysop command handles a line
};
extern ModuleSettings Settings;

// Returns the whole module to its state before start-up (for tests).
void ResetModule();

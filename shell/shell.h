// The module shell: start-up and the sysop command, the entry points the host
// calls besides the key check.
#pragma once

#include <cstdint>

#include "compiler/messages.h"

extern "C" void _INIT__QL();
extern "C" int16_t _QL_GLOBAL();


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

// Module start-up: options, handlers, program model, and the first load of
// every macro file.
#include <cstdio>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "evaluator/evaluator.h"
#include "host/host.h"
#include "shell/shell.h"

#define ENTRY_POINT extern "C" __attribute__((visibility("default")))

ModuleSettings Settings;
// Every Quillet a load compiles is readied for key checks; one whose string
// operands were renumbered gets its run form anew.
extern const QuilletHandler QuilletCompiled = PrepareForChecks;
extern const QuilletHandler QuilletRenumbered = PrepareRunForm;
// Texts of the string stack that moved take with them what key checks kept
// by their index.
extern const StringsHandler StringsMoved = ForgetStringIndices;

namespace {

// Start-up's own state, cleared by ResetModule.
struct ShellState {
  char noText[1];  // the empty text a setting takes when its copy cannot be had
};
ShellState Shell;

// Reads a text option; a copy the host could not make counts as empty, so
// that nothing later reads through a missing text.
char* TextOption(int option) {
  char* value = HostStringOption(option);
  if (value == nullptr) {
    HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_OPTION_UNREAD), option));
    return Shell.noText;
  }
  return value;
}

// KEYPFX's length as the 16-bit count holds it. A longer prefix is held at
// the largest count, so the name after it is never found and its keys lock.
int16_t PrefixLength(const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (length <= static_cast<size_t>(INT16_MAX)) return static_cast<int16_t>(length);
  HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_PREFIX_TOO_LONG), INT16_MAX));
  return INT16_MAX;
}

int16_t LockOrPass(int option) {
  int position = HostTokenOption(option, LOCK_WORD, PASS_WORD, nullptr);
  return static_cast<int16_t>(position > 0 ? position - 1 : position);
}

// The directory part of a file specification (DirectoryPartLength).
char* DirectoryPart(const char* spec) {
  char* dir = HostDuplicateText(spec);
  if (dir == nullptr) {
    HostAudit(ERROR_SUMMARY, Message(MSG_DIRECTORY_NO_MEMORY));
    return Shell.noText;
  }
  dir[DirectoryPartLength(dir)] = '\0';
  return dir;
}

}  // namespace

ENTRY_POINT void _INIT__QL() {
  HostAudit(HostFormat(Message(MSG_INITIALIZING), MODULE_DISPLAY_NAME), MessageDetail(MSG_INITIALIZING));
  HostOpenMessageFile("VE_VO.MCV");  // as the host expects before options are read; not kept
  Settings.CMDKEY = TextOption(OPTION_CMDKEY);
  Settings.KEYPFX = TextOption(OPTION_KEYPFX);
  Settings.KeyPrefixLength = PrefixLength(Settings.KEYPFX);
  HostRegisterPseudoKey(Settings.KEYPFX, _QL_PSUEDOKEY);
  Settings.KEYFILES = TextOption(OPTION_KEYFILES);
  Settings.NOPGDEF = LockOrPass(OPTION_NOPGDEF);
  Settings.NOPPDEF = LockOrPass(OPTION_NOPPDEF);
  Settings.KeyFileDir = DirectoryPart(Settings.KEYFILES);
  HostRegisterGlobalCommand(_QL_GLOBAL);
  CreateStringStack();
  HostAudit(Message(MSG_LOADS_BEGIN), MessageDetail(MSG_LOADS_BEGIN));
  CreateRegistry();

  HostFindRecord found{};
  for (int more = HostFindFirst(&found, Settings.KEYFILES, 0); more != 0; more = HostFindNext(&found)) {
    // The loader formats texts of its own, so it gets a path that outlives
    // the host's format scratch space.
    char path[4096];
    const int length = std::snprintf(path, sizeof path, "%s", HostFormat("%s%s", Settings.KeyFileDir, found.name));
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
      // Longer than any path the system can open: a cut path could name another file.
      HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_PATH_TOO_LONG), Settings.KeyFileDir, found.name));
      continue;
    }
    LoadMacroFile(path);
  }
  HostAudit(Message(MSG_LOADS_COMPLETE), MessageDetail(MSG_LOADS_COMPLETE));
}

void ResetModule() {
  ResetCompiler();
  Settings = ModuleSettings{};
  ResetEvaluator();
  Shell = ShellState{};
  ResetToolsView();
}

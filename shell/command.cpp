// The sysop command "/qlload": list, dump, debug, or load one macro file.
#include "compiler/compiler.h"
#include "host/host.h"
#include "shell/shell.h"

namespace {

KeyProgram* FirstKey() {
  return Model.KeyRegistry != nullptr ? static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry))
                                      : nullptr;
}

// Sends heading, then hands every Quillet to show, newest first; the walk
// goes with CurrentKey and leaves it at no record.
void WalkQuillets(const char* heading, void (*show)(KeyProgram* key)) {
  HostPrint("%s\r", heading);
  HostSend(HostCurrentUser());
  for (Model.CurrentKey = FirstKey(); Model.CurrentKey != nullptr;
       Model.CurrentKey = static_cast<KeyProgram*>(ListNext(Model.CurrentKey)))
    show(Model.CurrentKey);
}

void List() {
  WalkQuillets("list Quillets", [](KeyProgram* key) {
    HostPrint("   %s\r", key->name);
    HostSend(HostCurrentUser());
  });
}

void Dump() {
  WalkQuillets("dump Quillets", [](KeyProgram* key) {
    HostPrint("dumping %s\r", key->name);
    for (key->pc = 0; key->pc < key->count;) HostPrint(" %s,", HostNumberText(key->code[key->pc++]));
    HostPrint("\r");
    HostSend(HostCurrentUser());
  });
  HostPrint("dumping string stack\r");
  HostSend(HostCurrentUser());
  for (int32_t i = 0; i < Model.StringCount; ++i) {
    HostPrint(" %02d=|%s|,", i, Model.strings[i]);
    HostSend(HostCurrentUser());
  }
  HostPrint("\r");
  HostSend(HostCurrentUser());
}

void ToggleDebug() {
  Settings.DebugTrace = static_cast<int16_t>(1 - Settings.DebugTrace);
  const char* state = Settings.DebugTrace != 0 ? "ON" : "OFF";
  HostPrint("QLDEBUG now %s\r", state);
  HostSend(HostCurrentUser());
  HostAudit(HostFormat("QLDEBUG now %s", state), TRACE_DETAIL);
}

// Carries out the input line when it is a /qlload command; 1 when it was
// (the host then offers it to no one else), 0 for any other line.
int16_t HandleQlloadLine() {
  const int count = HostInputCount();
  const char* const* words = HostInputWords();
  if (count < 1 || !HostSameText(words[0], "/qlload")) return 0;
  if (Settings.CMDKEY == nullptr || !HostHasKey(Settings.CMDKEY)) {
    HostPrint("You do not have access to %s\r", words[0]);
    HostSend(HostCurrentUser());
    return 1;
  }
  if (count != 2) {
    HostPrint("\rUnknown /qlload command:  %s\r", count >= 2 ? words[1] : "");
    HostPrint("/qlload filename, /qlload list, /qlload dump, /qlload debug\r");
    HostSend(HostCurrentUser());
  } else if (HostSameText(words[1], "list")) {
    List();
  } else if (HostSameText(words[1], "dump")) {
    Dump();
  } else if (HostSameText(words[1], "debug")) {
    ToggleDebug();
  } else {
    HostPrint("loading %s\r", words[1]);
    HostSend(HostCurrentUser());
    LoadMacroFile(words[1]);
  }
  return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t _QL_GLOBAL() {
  Settings.SysopEcho = 1;
  const int16_t taken = HandleQlloadLine();
  Settings.SysopEcho = 0;
  return taken;
}

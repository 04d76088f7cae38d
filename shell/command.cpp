// The sysop command "/qlload": list, dump, debug, or load one macro file.
#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "host/host.h"
#include "shell/shell.h"

namespace {

// Sends a catalogue line that has no conversions. Its format is the line
// itself (an argument's line ends would be escaped); the unused argument
// marks the call as one of a format and its data.
void PrintFixed(MessageId line) { HostPrint(Message(line), ""); }

KeyProgram* FirstQuillet() {
  return Model.KeyRegistry != nullptr ? static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)) : nullptr;
}

// Sends heading, then hands every Quillet to show, newest first; the walk
// goes with CurrentKey and leaves it at no record.
void WalkQuillets(MessageId heading, void (*show)(KeyProgram* quillet)) {
  PrintFixed(heading);
  HostSend(HostCurrentUser());
  for (Model.CurrentKey = FirstQuillet(); Model.CurrentKey != nullptr;
       Model.CurrentKey = static_cast<KeyProgram*>(ListNext(Model.CurrentKey)))
    show(Model.CurrentKey);
}

void List() {
  WalkQuillets(MSG_LIST_HEADING, [](KeyProgram* quillet) {
    HostPrint(Message(MSG_LIST_ROW), quillet->name);
    HostSend(HostCurrentUser());
  });
}

void Dump() {
  // Each Quillet's own pc counts its words.
  WalkQuillets(MSG_DUMP_HEADING, [](KeyProgram* quillet) {
    HostPrint(Message(MSG_DUMP_QUILLET), quillet->name);
    for (quillet->pc = 0; quillet->pc < quillet->count;)
      HostPrint(Message(MSG_DUMP_WORD), HostNumberText(quillet->code[quillet->pc++]));
    PrintFixed(MSG_DUMP_LINE_END);
    HostSend(HostCurrentUser());
  });
  PrintFixed(MSG_DUMP_STRINGS);
  HostSend(HostCurrentUser());
  for (int32_t i = 0; i < Model.StringCount; ++i) {
    HostPrint(Message(MSG_DUMP_STRING), i, Model.strings[i]);
    HostSend(HostCurrentUser());
  }
  PrintFixed(MSG_DUMP_LINE_END);
  HostSend(HostCurrentUser());
}

void ToggleDebug() {
  Settings.DebugTrace = static_cast<int16_t>(1 - Settings.DebugTrace);
  const char* state = Settings.DebugTrace != 0 ? DEBUG_ON_TEXT : DEBUG_OFF_TEXT;
  HostPrint(Message(MSG_DEBUG_LINE), state);
  HostSend(HostCurrentUser());
  HostAudit(HostFormat(Message(MSG_DEBUG), state), TRACE_DETAIL);
}

// Carries out the input line when it is a /qlload command; 1 when it was
// (the host then offers it to no one else), 0 for any other line.
int16_t HandleQlloadLine() {
  const int count = HostInputCount();
  const char* const* words = HostInputWords();
  if (count < 1 || !HostSameText(words[0], "/qlload")) return 0;
  if (Settings.CMDKEY == nullptr || !HostHasKey(Settings.CMDKEY)) {
    HostPrint(Message(MSG_NO_ACCESS), words[0]);
    HostSend(HostCurrentUser());
    return 1;
  }
  if (count != 2) {
    HostPrint(Message(MSG_UNKNOWN_COMMAND), count >= 2 ? words[1] : "");
    PrintFixed(MSG_COMMAND_USAGE);
    HostSend(HostCurrentUser());
  } else if (HostSameText(words[1], "list")) {
    List();
  } else if (HostSameText(words[1], "dump")) {
    Dump();
  } else if (HostSameText(words[1], "debug")) {
    ToggleDebug();
  } else {
    HostPrint(Message(MSG_LOADING), words[1]);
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

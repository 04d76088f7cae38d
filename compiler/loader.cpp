// Macro file loader: names a Quillet after its file, reloads it in place or
// makes a new KeyProgram, reads at most 2047 characters of the file, hands
// them to the RPN or the infix compiler, keeps the work stack as large as the
// longest program, and links a new Quillet at the front of the registry.
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "host/host.h"

namespace {

// A failure of the load that the sysop also sees while the command runs: an
// audit entry with detail, and its echo line.
void ReportLoadError(const char* detail) {
  HostAudit(ERROR_SUMMARY, detail);
  if (Settings.SysopEcho != 0) HostPrint(Message(MSG_ERROR_ECHO), detail);
}

// The lookup name: a copy of the whole path that then holds, in upper case,
// the file-name part the host gives for it. Null when no copy could be made.
char* LookupName(const char* path) {
  char* name = HostDuplicateText(path);
  if (name == nullptr) return nullptr;
  // The host's file-name part is never longer than the path it came from.
  std::strcpy(name, HostBaseName(name));
  FoldCase(name, std::strlen(name), true);
  return name;
}

// Says whether the load is a reload of quillet or makes a new Quillet (none
// yet), on the audit trail and to the sysop; a reload empties the record,
// which is compiled into anew.
void AnnounceLoad(KeyProgram* quillet, const char* lookup) {
  if (quillet == nullptr) {
    HostAudit(HostFormat(Message(MSG_LOAD), lookup), MessageDetail(MSG_LOAD));
    if (Settings.SysopEcho != 0) HostPrint(Message(MSG_LOAD_LINE), lookup);
    return;
  }
  HostAudit(HostFormat(Message(MSG_RELOAD), lookup), MessageDetail(MSG_RELOAD));
  if (Settings.SysopEcho != 0) HostPrint(Message(MSG_RELOAD_LINE), lookup);
  quillet->count = 0;
  quillet->faulty = 0;
  quillet->faultRow = 0;
  quillet->faultPlace = 0;
}

// What cut a text short: the row reported and where, in the text, it stands.
struct Cut {
  bool cut;  // the text is not what the file holds
  MessageId row;
  int32_t place;  // -1 for none
};

// The macro text of the open file, which it closes: a new read buffer of at
// most 2047 characters, ended at the first zero byte. Null, after the audit
// entry, when no buffer could be had. cut is set when the text is not what
// the file holds: nothing was read, or a zero byte among the characters read
// cut the rule short without a word (which is reported).
char* ReadMacroText(FILE* file, const char* path, Cut& cut) {
  auto* buffer = static_cast<char*>(HostAlloc(MACRO_BUFFER_SIZE));
  if (buffer == nullptr) {
    HostAudit(ERROR_SUMMARY, Message(MSG_BUFFER_NO_MEMORY));
    HostCloseFile(file);
    return nullptr;
  }
  std::memset(buffer, 0, MACRO_BUFFER_SIZE);
  const size_t read = HostReadFile(buffer, 1, MACRO_BUFFER_SIZE, file);
  const bool unread = read == 0;
  if (unread) HostAudit(ERROR_SUMMARY, Message(MSG_EMPTY_FILE));
  HostCloseFile(file);
  buffer[MACRO_BUFFER_SIZE - 1] = '\0';
  const size_t length = std::strlen(buffer);
  const bool zeroByte = length < read && length < MACRO_BUFFER_SIZE - 1;
  if (zeroByte) ReportLoadError(HostFormat(Message(MSG_ZERO_BYTE), path, static_cast<unsigned>(length + 1)));
  if (unread) cut = Cut{true, MSG_EMPTY_FILE, -1};
  if (zeroByte) cut = Cut{true, MSG_ZERO_BYTE, static_cast<int32_t>(length)};
  return buffer;
}

// Everything of a load between finding the name and the final send. The
// file is opened first: a reload whose file cannot be opened leaves the
// Quillet exactly as it was, and says so; one that opens empties the record
// and compiles into it. The Quillet being compiled is CurrentKey, which the
// compilers append to.
void LoadNamed(const char* path, const char* lookup) {
  Model.CurrentKey = FindKeyProgramExactly(lookup);
  KeyProgram* quillet = Model.CurrentKey;
  if (quillet == nullptr && RegistryFull()) {
    // Nothing is opened or compiled: the Quillets loaded stay as they are.
    ReportLoadError(HostFormat(Message(MSG_REGISTRY_FULL), lookup, REGISTRY_LIMIT));
    return;
  }

  FILE* file = HostOpenFile(path, "rt");
  if (file == nullptr) {
    ReportLoadError(HostFormat(Message(MSG_OPEN_FAILED), path));
    if (quillet != nullptr) {
      HostAudit(HostFormat(Message(MSG_KEPT), lookup), MessageDetail(MSG_KEPT));
      if (Settings.SysopEcho != 0) HostPrint(Message(MSG_KEPT_LINE), lookup);
    }
    return;
  }
  AnnounceLoad(quillet, lookup);
  Cut cut{false, MSG_EMPTY_FILE, -1};
  char* buffer = ReadMacroText(file, path, cut);
  if (buffer == nullptr) {
    if (quillet != nullptr) MarkQuilletFaulty(quillet, MSG_BUFFER_NO_MEMORY);  // emptied, and nothing to compile
    return;
  }

  const bool isNew = quillet == nullptr;
  if (isNew) {
    // The stored name: the file-name part of the caller's path, copied, then
    // upper-cased; it gives the same text as the lookup name. A new Quillet
    // is made only after the read.
    quillet = CreateKeyProgram(HostBaseName(path), lookup);
    if (quillet == nullptr) {
      HostRelease(buffer);
      return;
    }
    FoldCase(quillet->name, std::strlen(quillet->name), true);
    Model.CurrentKey = quillet;
  }
  CompileMacroText(buffer);
  if (cut.cut) {
    // Reported before the compile, so the first reason of the load.
    quillet->faulty = 0;
    MarkQuilletFaulty(quillet, cut.row, cut.place);
  }
  QuilletCompiled(quillet);
  if (isNew) RegistryAdd(quillet);
  HostRelease(buffer);
}

}  // namespace

void LoadMacroFile(const char* path) {
  char* lookup = LookupName(path);
  if (lookup == nullptr) {
    HostAudit(ERROR_SUMMARY, Message(MSG_NAME_NO_MEMORY));
  } else {
    LoadNamed(path, lookup);
    HostRelease(lookup);
  }
  // One send carries every line printed during the load.
  if (Settings.SysopEcho != 0) HostSend(HostCurrentUser());
}

// A text that begins with exactly RPN_HEADER is reverse Polish; every other
// text is infix.
int16_t CompileMacroText(char* text) {
  if (std::strncmp(text, RPN_HEADER, RPN_HEADER_LENGTH) == 0) return CompileRpnText(text);
  return CompileInfix(text);
}

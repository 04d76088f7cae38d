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

// A read buffer of MACRO_BUFFER_SIZE bytes that `read` bytes were read into
// made a text: ended at its last byte, and cut at its first zero byte. What
// cut it: nothing read, or a zero byte among the characters read, which cut
// the rule short without a word.
Cut EndText(char* buffer, size_t read) {
  buffer[MACRO_BUFFER_SIZE - 1] = '\0';
  const size_t length = std::strlen(buffer);
  if (read == 0) return Cut{true, MSG_EMPTY_FILE, -1};
  if (length < read && length < MACRO_BUFFER_SIZE - 1) return Cut{true, MSG_ZERO_BYTE, static_cast<int32_t>(length)};
  return Cut{false, MSG_EMPTY_FILE, -1};
}

// The macro text of the open file, which it closes: a new read buffer of at
// most 2047 characters, ended at the first zero byte. Null, after the audit
// entry, when no buffer could be had. cut says when the text is not what
// the file holds (which is reported).
char* ReadMacroText(FILE* file, const char* path, Cut& cut) {
  auto* buffer = static_cast<char*>(HostAlloc(MACRO_BUFFER_SIZE));
  if (buffer == nullptr) {
    HostAudit(ERROR_SUMMARY, Message(MSG_BUFFER_NO_MEMORY));
    HostCloseFile(file);
    return nullptr;
  }
  std::memset(buffer, 0, MACRO_BUFFER_SIZE);
  const size_t read = HostReadFile(buffer, 1, MACRO_BUFFER_SIZE, file);
  cut = EndText(buffer, read);
  if (cut.row == MSG_EMPTY_FILE && cut.cut) HostAudit(ERROR_SUMMARY, Message(MSG_EMPTY_FILE));
  HostCloseFile(file);
  if (cut.row == MSG_ZERO_BYTE)
    ReportLoadError(HostFormat(Message(MSG_ZERO_BYTE), path, static_cast<unsigned>(cut.place + 1)));
  return buffer;
}

// A text cut short is faulty for that first: it was reported before the
// compile.
void MarkCut(KeyProgram* quillet, const Cut& cut) {
  if (!cut.cut) return;
  quillet->faulty = 0;
  MarkQuilletFaulty(quillet, cut.row, cut.place);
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
  MarkCut(quillet, cut);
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

namespace {

// Ends of the infix words' tokens, found by the scanner while the text is
// still the one it scanned.
void EndInfixRanges(const KeyProgram& program, CodeRange* ranges) {
  for (int16_t i = 0; i < program.count; ++i) {
    if (ranges[i].start < 0) continue;
    const bool same = i > 0 && ranges[i - 1].start == ranges[i].start;
    ranges[i].end = same ? ranges[i - 1].end : ScanTokenEnd(static_cast<uint16_t>(ranges[i].start));
  }
}

// The module's own state, which a candidate's compile sets aside.
struct SetAside {
  KeyProgram* current;
  char** strings;
  int32_t count;
  int32_t capacity;
};

}  // namespace

bool CompileCandidate(const char* text, size_t length, Candidate* out) {
  *out = Candidate{};
  auto* buffer = static_cast<char*>(HostAlloc(MACRO_BUFFER_SIZE));
  auto* code = static_cast<int32_t*>(HostAlloc(10 * sizeof(int32_t)));
  auto* strings = static_cast<char**>(HostAlloc(10 * sizeof(char*)));
  auto* ranges = static_cast<CodeRange*>(HostAlloc(PROGRAM_LIMIT * sizeof(CodeRange)));
  if (buffer == nullptr || code == nullptr || strings == nullptr || ranges == nullptr) {
    for (void* block : {static_cast<void*>(buffer), static_cast<void*>(code), static_cast<void*>(strings),
                        static_cast<void*>(ranges)})
      if (block != nullptr) HostRelease(block);
    return false;
  }
  std::memset(buffer, 0, MACRO_BUFFER_SIZE);
  const size_t read = length < MACRO_BUFFER_SIZE ? length : MACRO_BUFFER_SIZE;
  std::memcpy(buffer, text, read);
  const Cut cut = EndText(buffer, read);
  out->rpn = std::strncmp(buffer, RPN_HEADER, RPN_HEADER_LENGTH) == 0;
  out->program.name = buffer + MACRO_BUFFER_SIZE - 1;  // an empty name
  out->program.code = code;
  out->program.capacity = 10;

  // Compiled as CurrentKey, onto a string stack of its own, quietly.
  const SetAside kept{Model.CurrentKey, Model.strings, Model.StringCount, Model.stringCapacity};
  Model.CurrentKey = &out->program;
  Model.strings = strings;
  Model.StringCount = 0;
  Model.stringCapacity = 10;
  ForTools = ToolsCompile{ranges, true};
  CompileMacroText(buffer);
  if (!out->rpn) EndInfixRanges(out->program, ranges);
  MarkCut(&out->program, cut);
  ForTools = ToolsCompile{};
  out->strings = Model.strings;
  out->stringCount = Model.StringCount;
  out->stringCapacity = Model.stringCapacity;
  out->ranges = ranges;
  Model.CurrentKey = kept.current;
  Model.strings = kept.strings;
  Model.StringCount = kept.count;
  Model.stringCapacity = kept.capacity;
  out->program.name = nullptr;
  HostRelease(buffer);
  return true;
}

void ReleaseCandidate(Candidate* candidate) {
  if (candidate->program.code != nullptr) HostRelease(candidate->program.code);
  for (int32_t i = 0; i < candidate->stringCount; ++i) HostRelease(candidate->strings[i]);
  if (candidate->strings != nullptr) HostRelease(candidate->strings);
  if (candidate->ranges != nullptr) HostRelease(candidate->ranges);
  *candidate = Candidate{};
}

// The module as the workbench reads it: audit entries, console lines and the
// sysop command's answers, read by the module's message catalogue
// (compiler/messages.h) and nothing else. No text of the module is typed
// again in the workbench: a reworded row is read as it is now written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/messages.h"

namespace workbench {

// One thing the module wrote: an audit entry, or a console line.
struct ModuleEntry {
  bool console = false;
  std::string summary;  // audit summary, or the console line without its "\n"
  std::string detail;   // audit detail
};

// One Quillet as the module holds it: its code words, and whether it is
// faulty (its last load did not compile cleanly: every check of it locks)
// and why.
struct CompiledQuillet {
  std::string name;
  std::vector<int32_t> code;
  bool faulty = false;
  int row = -1;                   // the catalogue row of the error that made it faulty; -1 for none known
  size_t at = std::string::npos;  // the offset in its text where that row's message places the error
};

// What each conversion of a row's format stood for, in order.
using MessageFields = std::vector<std::string>;

// Whether text is the whole of the row's format filled in; a console row is
// matched without its line end, as a ModuleEntry holds it.
bool ReadsAs(MessageId id, const std::string& text, MessageFields* fields = nullptr);
// Whether the entry is the row: the kind says which of its texts is the
// format and what the other one must be.
bool ReadsAs(MessageId id, const ModuleEntry& entry, MessageFields* fields = nullptr);
// The row's format filled in at from in text (a send holds several lines):
// the position behind it, or npos.
size_t ReadAt(MessageId id, const std::string& text, size_t from, MessageFields* fields = nullptr);

// An error entry of the module (kind MESSAGE_ERROR), whatever its row.
bool IsModuleError(const ModuleEntry& entry);
// The row the entry reads as; -1 for none.
int RowOf(const ModuleEntry& entry);

// The character a problem entry places itself at (a compile's error or a
// zero byte: the number behind "at character"), or 0 for an entry of
// another row.
unsigned CharacterOf(const std::string& errorDetail);

// An RPN compiler's console line: its row, the token it names, and its own
// words without the lead ("ERROR!:", "Warning:") and the token.
struct ConsoleToken {
  MessageId id;
  std::string token;
  std::string words;
  bool warning;  // the token was still compiled (read as a key name)
};
bool ReadConsoleToken(const std::string& line, ConsoleToken* out);

// What a load's audit entry says of it.
enum class LoadEntry {
  other,       // any other entry of the load
  fresh,       // a new Quillet is loaded; quillet names it
  reload,      // a Quillet is reloaded; quillet names it
  openFailed,  // the file did not open; path names it
  refused,     // a new Quillet the full registry refused
  kept,        // a reload whose file did not open kept the Quillet; quillet names it
};
LoadEntry ReadLoadEntry(const ModuleEntry& entry, std::string* quillet, std::string* path);

// The names of "/qlload list" from its sends, the first at first; false
// when the sends are no answer of it.
bool ReadList(const std::vector<std::string>& sends, size_t first, std::vector<std::string>* names);
// Whether the sends of "/qlload debug" say the trace is now on.
bool DebugNowOn(const std::vector<std::string>& sends);

}  // namespace workbench

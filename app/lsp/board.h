// What the language server knows of a board, all of it from the workbench
// over the loaded module: the findings of lint (analyze's verdicts and dead
// terms among them), the words of the language, the Quillets and who passes
// them now, and fmt's and convert's texts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/workbench/canonical.h"
#include "app/workbench/dump.h"
#include "app/workbench/session.h"

namespace lsp {

// A place in a text as the protocol counts: line and character from 0.
struct Place {
  int line = 0;
  int character = 0;
};
struct Range {
  Place start, end;
};

Place PlaceOf(const std::string& text, size_t offset);
size_t OffsetOf(const std::string& text, const Place& place);

struct Diagnostic {
  Range range;
  bool error = true;
  std::string message;
  std::string fix;  // the word "did you mean" offers, to replace the range with
};

struct Location {
  std::string path;  // absolute
  Range range;
};

struct Completion {
  std::string label;  // the word as it is to stand, e.g. "$KEY_QL_ADULT"
  std::string detail;
  int kind = 14;  // the protocol's CompletionItemKind: 14 keyword, 6 variable, 21 constant
};

// Starts the host on a board directory, the record of the run made in
// *session: 0, or the exit status of an error it has reported on standard
// error.
using BoardStarter = std::function<int(const std::string& dir, workbench::Session* session)>;

// The one board a server serves: the first that a file opened belongs to.
class BoardSession {
 public:
  explicit BoardSession(BoardStarter start) : start_(std::move(start)) {}
  ~BoardSession();

  // Whether the file's board is the one served, starting it for the first
  // file; else *why says what is wrong.
  bool Ready(const std::string& path, std::string* why);
  // Diagnostics of the unsaved text of a file, from lint.
  std::vector<Diagnostic> Diagnose(const std::string& path, const std::string& text);
  // Markdown for the word at offset, or "".
  std::string Hover(const std::string& path, const std::string& text, size_t offset);
  bool Definition(const std::string& text, size_t offset, Location* where);
  // The places in the board's macro files that test the file's Quillet.
  std::vector<Location> References(const std::string& path);
  // Words that may stand at offset, and the range of the word begun there.
  std::vector<Completion> Complete(const std::string& text, size_t offset, size_t* wordStart);
  workbench::Rewritten Rewrite(const std::string& path, const std::string& text, workbench::MacroForm form,
                               bool byAnalysis);
  // The file is closed: the module gets its text on disk back.
  void Closed(const std::string& path);
  // Files of the board changed on disk (users.json, a macro file, its
  // options): read again what changed.
  void Refresh();

 private:
  std::string Scratch(const std::string& path, const std::string& text);
  std::string TermHover(const std::string& path, const std::string& text, size_t start,
                        const workbench::ModuleDump& dump);

  BoardStarter start_;
  workbench::Session session_;  // the run on the board served, once started
  // The board's own users: the first ones of the host, which adds users of
  // its own after them for the analysis' examples.
  int boardUsers_ = 0;
  std::string dir_;      // the board served, "" before the first file
  int status_ = -1;      // the start's status; -1 before it
  std::string scratch_;  // the server's scratch directory
  struct Stamp {
    std::string path;
    long long mtime = 0;
  };
  std::vector<Stamp> stamps_;      // of users.json and the start-up's files
  std::vector<std::string> open_;  // the macro files open in the editor
};

}  // namespace lsp

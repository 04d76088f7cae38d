// lint's findings as data, for the commands that act on them: fmt and
// convert refuse a file with an error, the editor's server shows them all,
// diff shows the first error of a replacement text.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/session.h"

namespace workbench {

// One finding of lint at its place.
struct LintFinding {
  std::string file;
  int line = 0;  // 0: about the whole file
  int column = 0;
  bool error = true;
  std::string message;
  std::string source;  // the line of the text, for the caret
};

// lint of the files, as the command runs it: every finding, in file order,
// then by place. False, with *error, when the module does not answer.
bool LintFiles(const Session& session, const std::vector<std::string>& paths, std::vector<LintFinding>* findings,
               std::string* error);
// lint's first error of one macro file as lint prints it ("FILE:L:C: error:
// message", then the line and a caret), the file named `shown`; "" when lint
// finds none. Lint loads the file through "/qlload" unless start-up did.
std::string FirstLintError(const Session& session, const std::string& path, const std::string& shown);

}  // namespace workbench

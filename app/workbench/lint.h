// lint's findings as data, for the commands that act on them: fmt and
// convert refuse a file with an error, the editor's server shows them all.
#pragma once

#include <string>
#include <vector>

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
bool LintFiles(const std::vector<std::string>& paths, std::vector<LintFinding>* findings, std::string* error);

}  // namespace workbench

// lint's parts, shared by its files: the Linter that plans and makes the
// files' loads (lint_plan.cpp), runs the rules on each file (lint_rules.cpp)
// and on the Quillets together (lint_nesting.cpp), and prints what they found
// (lint_print.cpp); lint.cpp holds the command's entry points. The program's
// other files see lint through lint.h.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/common/command_line.h"
#include "app/workbench/board_analysis.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/lint.h"
#include "app/workbench/loads.h"

namespace workbench::lint {

using json = nlohmann::json;

using Finding = LintFinding;

// A finding as lint prints it: "FILE:L:C: error: message", then the line
// and a caret under the column; one line for a finding about a whole file.
std::string FindingText(const Finding& f);

struct FileLint {
  Load load;
  std::string text;         // the text the module compiled, while the file is checked
  bool compiled = false;    // the module holds a program for it
  CompiledQuillet program;  // as this file compiled it; later files may reload it
  Expression expression;
  std::vector<QlToolsRange> ranges;         // RPN: the module's range of each code word's token
  size_t fullSize = 0;                      // the file's size
  size_t prefixOffset = std::string::npos;  // where the text first names the key prefix
};

// Empties a value and gives back the memory it held (an assignment may keep it).
template <class Value>
void Release(Value& value) {
  Value empty{};
  std::swap(value, empty);
}

// How each file given was loaded, to tell whether the module still holds
// what its load made.
struct LoadPlan {
  std::vector<size_t> startupLoad;                // by file: the start-up load it is linted from, or npos
  std::vector<bool> skipped;                      // by file: not a macro file lint can load
  std::map<std::string, size_t> lastReload;       // Quillet -> the file of its last load by lint
  std::map<std::string, size_t> lastStartupLoad;  // Quillet -> its last start-up load
};

class Linter {
 public:
  Linter(const Session& session, bool explain) : session_(session), explain_(explain) {}

  // Loads the files as planned and runs every rule. False, with *error, when
  // the module does not answer "/qlload dump".
  bool Run(const std::vector<std::string>& paths, const std::vector<bool>& loadable, std::string* error);
  int Print(bool werror, OutputFormat format) const;
  std::vector<Finding> SortedFindings() const;

 private:
  // The load plan (lint_plan.cpp).
  LoadPlan LoadFiles(const std::vector<std::string>& paths, const std::vector<bool>& loadable);
  std::vector<size_t> CheckLoadedFiles(const std::vector<std::string>& paths, const LoadPlan& plan);
  bool CheckReplacedFiles(const std::vector<std::string>& paths, const std::vector<size_t>& replaced,
                          std::string* error);  // false when a dump fails

  // The rules on one file (lint_rules.cpp).
  // Every check of one file whose program is `program` (null: none compiled).
  void Check(FileLint& f, const CompiledQuillet* program, BoardAnalysis* analysis);
  void LoadProblems(const FileLint& f);
  void StackEffects(const FileLint& f);
  void Names(const FileLint& f);
  void Shapes(const FileLint& f);
  void RunOnLiterals(const FileLint& f);
  void Header(const FileLint& f, size_t fullSize);
  size_t NodeOffset(const FileLint& f, const Node& node, const std::string& needle) const;
  // The closest of a list to a name, remembered: many files may name it.
  std::string Hint(const std::string& name, int list, const std::string& add);

  // The rule over the Quillets together (lint_nesting.cpp).
  void Nesting();

  // A finding at its place in the file's text (lint.cpp).
  void Add(const FileLint& f, size_t offset, bool error, const std::string& message);

  // The printing (lint_print.cpp).
  void PrintJson(const std::vector<Finding>& sorted, int errors, int warnings) const;
  void PrintText(const std::vector<Finding>& sorted, int errors, int warnings) const;

  const Session& session_;
  ModuleDump dump_;  // the module after the last load
  bool explain_;
  std::vector<FileLint> files_;
  std::vector<Finding> findings_;
  std::vector<json> explained_;                               // by file
  std::map<std::pair<int, std::string>, std::string> hints_;  // (list, upper name) -> hint
};

}  // namespace workbench::lint

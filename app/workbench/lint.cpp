// lint: each macro file loaded through the module, its reports placed in the
// text, and its compiled program checked: stack effects walked over the code
// words, names against the users and the Quillets, facts against the values
// they can take, Quillets that test each other. This file holds the
// command's entry points and the findings' places; linter.h names the parts.
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/common/names.h"
#include "app/workbench/commands.h"
#include "app/workbench/keys.h"
#include "app/workbench/lint.h"
#include "app/workbench/linter.h"
#include "app/workbench/macro_text.h"

namespace workbench {

namespace lint {

namespace {

std::string SourceLine(const std::string& text, int line) {
  int n = 1;
  size_t start = 0;
  while (n < line && start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return "";
    start = end + 1;
    ++n;
  }
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  std::string source = text.substr(start, end - start);
  if (!source.empty() && source.back() == '\r') source.pop_back();
  return source;
}

}  // namespace

void Linter::Add(const FileLint& f, size_t offset, bool error, const std::string& message) {
  Finding finding;
  finding.file = f.load.path;
  finding.error = error;
  finding.message = message;
  if (offset != std::string::npos) {
    LineColumn(f.text, offset, &finding.line, &finding.column);
    finding.source = SourceLine(f.text, finding.line);
  }
  findings_.push_back(finding);
}

}  // namespace lint

namespace {

// /qlload takes no path with a blank.
std::vector<bool> Loadable(const std::vector<std::string>& paths) {
  std::vector<bool> loadable(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) loadable[i] = paths[i].find_first_of(" \t") == std::string::npos;
  return loadable;
}

}  // namespace

std::string FirstLintError(const Session& session, const std::string& path, const std::string& shown) {
  std::vector<LintFinding> findings;
  std::string error;
  if (!LintFiles(session, {path}, &findings, &error)) return "";
  for (LintFinding& f : findings)
    if (f.error) {
      f.file = shown;
      f.message = Renamed(f.message, path, shown);
      return lint::FindingText(f);
    }
  return "";
}

int RunLint(const Session& session, const std::vector<std::string>& files, bool explain, bool werror,
            const Options& options) {
  std::vector<std::string> paths = files.empty() ? MacroFiles(session.setup) : files;
  for (std::string& path : paths) path = MacroFileOf(session, path);
  std::string error;
  lint::Linter linter(session, explain);
  if (!linter.Run(paths, Loadable(paths), &error)) return ReportError(error);
  return linter.Print(werror, options.format);
}

bool LintFiles(const Session& session, const std::vector<std::string>& paths, std::vector<LintFinding>* findings,
               std::string* error) {
  lint::Linter linter(session, false);
  if (!linter.Run(paths, Loadable(paths), error)) return false;
  *findings = linter.SortedFindings();
  return true;
}

}  // namespace workbench

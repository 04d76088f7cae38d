// lint's printing: the findings in file order, then by place, as text (each
// with its line and a caret) or as JSON, with the count of errors and
// warnings and, asked for, each file's compiled expression.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/common/format.h"
#include "app/workbench/linter.h"
#include "refhost/host_state.h"

namespace workbench::lint {

std::string FindingText(const Finding& f) {
  const char* severity = f.error ? "error" : "warning";
  const std::string file = HostEscapeText(f.file), message = HostEscapeText(f.message);
  if (f.line == 0) return file + ": " + severity + ": " + message + "\n";
  // The caret stands under the column as the line is shown, escapes and all.
  const size_t before = std::min(static_cast<size_t>(f.column - 1), f.source.size());
  const std::string caret(HostEscapeText(f.source.substr(0, before)).size(), ' ');
  return file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + severity + ": " + message +
         "\n  " + HostEscapeText(f.source) + "\n  " + caret + "^\n";
}

// The findings in file order, then by place.
std::vector<Finding> Linter::SortedFindings() const {
  std::vector<Finding> sorted = findings_;
  std::map<std::string, size_t> order;
  for (size_t i = 0; i < files_.size(); ++i) order.emplace(files_[i].load.path, i);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Finding& a, const Finding& b) {
    if (order[a.file] != order[b.file]) return order[a.file] < order[b.file];
    if (a.line != b.line) return a.line < b.line;
    return a.column < b.column;
  });
  return sorted;
}

void Linter::PrintJson(const std::vector<Finding>& sorted, int errors, int warnings) const {
  json out;
  json list = json::array();
  for (const Finding& f : sorted) {
    json item;
    item["file"] = f.file;
    item["line"] = f.line;
    item["column"] = f.column;
    item["severity"] = f.error ? "error" : "warning";
    item["message"] = f.message;
    list.push_back(item);
  }
  out["findings"] = list;
  out["errors"] = errors;
  out["warnings"] = warnings;
  out["files"] = files_.size();
  if (explain_) {
    json compiled = json::array();
    for (const json& item : explained_)
      if (!item.is_null()) compiled.push_back(item);
    out["compiled"] = compiled;
  }
  std::printf("%s\n", JsonText(out).c_str());
}

void Linter::PrintText(const std::vector<Finding>& sorted, int errors, int warnings) const {
  if (explain_)
    for (const json& item : explained_)
      if (!item.is_null())
        std::printf("%s: %s\n", HostEscapeText(item["file"].get<std::string>()).c_str(),
                    HostEscapeText(item["compiled"].get<std::string>()).c_str());
  for (const Finding& f : sorted) std::printf("%s", FindingText(f).c_str());
  std::printf("%d error%s, %d warning%s in %zu file%s\n", errors, errors == 1 ? "" : "s", warnings,
              warnings == 1 ? "" : "s", files_.size(), files_.size() == 1 ? "" : "s");
}

int Linter::Print(bool werror, OutputFormat format) const {
  int errors = 0, warnings = 0;
  for (const Finding& f : findings_) (f.error ? errors : warnings) += 1;
  if (format == OutputFormat::Json)
    PrintJson(SortedFindings(), errors, warnings);
  else
    PrintText(SortedFindings(), errors, warnings);
  std::fflush(stdout);
  return errors > 0 || (werror && warnings > 0) ? 1 : 0;
}

}  // namespace workbench::lint

// What the module wrote during loads, split into one load per file, each
// problem placed in the file's text.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/common/names.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/records.h"

namespace workbench {

namespace {

// One load per file from the module's entries (console lines left for
// later), each with its entries and the errors the module reported.
std::vector<Load> LoadsOfEntries(const std::vector<ModuleEntry>& entries, const std::vector<std::string>& paths) {
  std::vector<Load> loads;
  bool reloadAwaitsOpen = false;
  for (const ModuleEntry& entry : entries) {
    if (entry.console) continue;
    std::string quillet, path;
    const LoadEntry kind = ReadLoadEntry(entry, &quillet, &path);
    const bool reload = kind == LoadEntry::reload;
    const bool openFailed = kind == LoadEntry::openFailed;
    // A new Quillet refused before its file is opened (the registry is full).
    const bool refused = kind == LoadEntry::refused;
    // A reload names its Quillet before it opens the file: a failed open
    // right after it, of its own file, is the same load.
    const bool reloadFailed = openFailed && reloadAwaitsOpen && !loads.empty() && loads.size() <= paths.size() &&
                              path == paths[loads.size() - 1];
    if (reload || kind == LoadEntry::fresh || (openFailed && !reloadFailed) || refused) {
      Load load;
      if (!openFailed && !refused) load.quillet = quillet;
      loads.push_back(std::move(load));
    }
    reloadAwaitsOpen = reload;
    if (loads.empty()) continue;
    Load& load = loads.back();
    load.entries.push_back(entry);
    if (openFailed || refused) load.opened = false;
    // A reload whose file did not open keeps the Quillet, and names it.
    if (kind == LoadEntry::kept) load.quillet = quillet;
    if (IsModuleError(entry)) {  // a warning where the module went past it, the Quillet usable
      const int row = RowOf(entry);
      const bool warning = row >= 0 && Effect(static_cast<MessageId>(row)) == EFFECT_WARNING;
      load.problems.push_back({entry.detail, "", 0, 0, std::string::npos, warning, row});
    }
  }
  return loads;
}

// A text is read only for a load that reported a problem: start-up costs
// no second read of every file, and holds no copy of every text.
void ReadProblemText(Load& load) {
  if (load.textRead) return;
  bool opened = false;
  size_t size = 0;
  load.problemText = MacroText(load.path, &opened, &size);
  load.textRead = true;
}

// Each load given its path, and each error at the character it names given
// its line and column in the text.
void PlaceErrors(const std::vector<std::string>& paths, std::vector<Load>* loads) {
  for (size_t k = 0; k < loads->size() && k < paths.size(); ++k) {
    Load& load = (*loads)[k];
    load.path = paths[k];
    if (!load.problems.empty()) ReadProblemText(load);
    for (Problem& problem : load.problems) {
      const unsigned n = CharacterOf(problem.message);
      if (n == 0) continue;
      problem.offset = n - 1;
      LineColumn(load.problemText, n - 1, &problem.line, &problem.column);
    }
  }
}

// The RPN compiler's console lines, each placed at the next token of its
// text among the loads: a token is compiled the same wherever it stands, so
// the lines come in the order of those tokens. The tokens of a text are
// made when the search reaches it and dropped when it has passed it.
class ConsoleLinePlacer {
 public:
  ConsoleLinePlacer(std::vector<Load>* loads, size_t paths) : loads_(*loads), paths_(paths) {}

  void Place(const ModuleEntry& entry, const ConsoleToken& line) {
    const std::string& text = line.token;
    // The next token of this text, from where the last line was placed.
    const size_t placedLoad = load_, placedToken = token_;
    bool found = false;
    while (load_ < loads_.size() && !found) {
      if (!tokenized_) Tokenize(load_);
      for (; token_ < tokens_.size() && !found; ++token_) found = tokens_[token_].text == text;
      if (!found) {
        ++load_;
        token_ = 0;
        tokenized_ = false;
      }
    }
    if (!found) {  // the text has changed since: the next line is sought from the same place
      load_ = placedLoad;
      token_ = placedToken;
      tokenized_ = false;
      return;
    }
    const size_t t = token_ - 1;
    Problem problem{line.words, text, 0, 0, tokens_[t].offset, line.warning, line.id};
    LineColumn(loads_[load_].problemText, tokens_[t].offset, &problem.line, &problem.column);
    loads_[load_].problems.push_back(problem);
    loads_[load_].entries.push_back(entry);
  }

 private:
  void Tokenize(size_t k) {
    tokens_.clear();
    tokenized_ = true;
    if (k >= paths_) return;
    const bool hadText = loads_[k].textRead;
    ReadProblemText(loads_[k]);
    if (IsRpnText(loads_[k].problemText)) tokens_ = RpnTokens(loads_[k].problemText);
    if (!hadText && tokens_.empty()) {  // no line of this text to place: forgotten again
      loads_[k].problemText.clear();
      loads_[k].textRead = false;
    }
  }

  std::vector<Load>& loads_;
  size_t paths_;                  // the loads that have a path
  size_t load_ = 0, token_ = 0;   // where the last line was placed
  std::vector<RpnToken> tokens_;  // of loads_[load_]
  bool tokenized_ = false;
};

}  // namespace

std::vector<Load> SplitLoads(const std::vector<ModuleEntry>& entries, const std::vector<std::string>& paths) {
  std::vector<Load> loads = LoadsOfEntries(entries, paths);
  PlaceErrors(paths, &loads);
  ConsoleLinePlacer placer(&loads, paths.size());
  for (const ModuleEntry& entry : entries) {
    ConsoleToken line;
    if (entry.console && ReadConsoleToken(entry.summary, &line)) placer.Place(entry, line);
  }
  // A text read only for its tokens, in which no line was placed, is not kept.
  for (Load& each : loads)
    if (each.textRead && each.problems.empty()) {
      each.problemText.clear();
      each.textRead = false;
    }
  return loads;
}

std::string TextOf(const Load& load) {
  if (load.textRead) return load.problemText;
  bool opened = false;
  size_t size = 0;
  return MacroText(load.path, &opened, &size);
}

Load LoadOne(const std::string& path) {
  const std::vector<ModuleEntry> entries = Record(true, [&] { SysopLine("/qlload " + path); });
  std::vector<Load> loads = SplitLoads(entries, {path});
  if (loads.empty()) {
    Load load;
    load.path = path;
    return load;
  }
  return loads.front();
}

void ShowAs(Load* load, const std::string& shownPath) {
  for (Problem& problem : load->problems) problem.message = Renamed(problem.message, load->path, shownPath);
  load->path = shownPath;
}

bool MakeScratchDirectory(const std::string& command, std::string* dir, std::string* error) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / ("quillets-" + command + "-XXXXXX")).string();
  if (pattern.find_first_of(" \t") != std::string::npos || mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a scratch directory in " + fs::temp_directory_path().string() +
             "; set TMPDIR to a writable directory without blanks";
    return false;
  }
  *dir = pattern;
  return true;
}

}  // namespace workbench

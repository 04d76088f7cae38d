// What the module wrote during loads, split into one load per file, each
// problem placed in the file's text.
#include <string>
#include <vector>

#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/records.h"

namespace workbench {

std::vector<Load> SplitLoads(const std::vector<ModuleEntry>& entries,
                             const std::vector<std::string>& paths) {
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
    const bool reloadFailed = openFailed && reloadAwaitsOpen && !loads.empty() &&
                              loads.size() <= paths.size() && path == paths[loads.size() - 1];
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
    if (IsModuleError(entry)) load.problems.push_back({entry.detail, "", 0, 0, std::string::npos, false});
  }
  // A text is read only for a load that reported a problem: start-up costs
  // no second read of every file, and holds no copy of every text.
  const auto readText = [&](Load& load) {
    if (load.textRead) return;
    bool opened = false;
    size_t size = 0;
    load.problemText = MacroText(load.path, &opened, &size);
    load.textRead = true;
  };
  for (size_t k = 0; k < loads.size() && k < paths.size(); ++k) {
    Load& load = loads[k];
    load.path = paths[k];
    if (!load.problems.empty()) readText(load);
    for (Problem& problem : load.problems) {
      const unsigned n = CharacterOf(problem.message);
      if (n == 0) continue;
      problem.offset = n - 1;
      LineColumn(load.problemText, n - 1, &problem.line, &problem.column);
    }
  }

  // The RPN compiler's console lines, each placed at the next token of its
  // text among the loads: a token is compiled the same wherever it stands, so
  // the lines come in the order of those tokens. The tokens of a text are
  // made when the search reaches it and dropped when it has passed it.
  size_t load = 0, token = 0;
  std::vector<RpnToken> tokens;  // of loads[load]
  bool tokenized = false;
  const auto tokenize = [&](size_t k) {
    tokens.clear();
    tokenized = true;
    if (k >= paths.size()) return;
    const bool hadText = loads[k].textRead;
    readText(loads[k]);
    if (IsRpnText(loads[k].problemText)) tokens = RpnTokens(loads[k].problemText);
    if (!hadText && tokens.empty()) {  // no line of this text to place: forgotten again
      loads[k].problemText.clear();
      loads[k].textRead = false;
    }
  };
  for (const ModuleEntry& entry : entries) {
    ConsoleToken line;
    if (!entry.console || !ReadConsoleToken(entry.summary, &line)) continue;
    const std::string& text = line.token;
    // The next token of this text, from where the last line was placed.
    const size_t placedLoad = load, placedToken = token;
    bool found = false;
    while (load < loads.size() && !found) {
      if (!tokenized) tokenize(load);
      for (; token < tokens.size() && !found; ++token) found = tokens[token].text == text;
      if (!found) {
        ++load;
        token = 0;
        tokenized = false;
      }
    }
    if (!found) {  // the text has changed since: the next line is sought from the same place
      load = placedLoad;
      token = placedToken;
      tokenized = false;
      continue;
    }
    const size_t t = token - 1;
    Problem problem{line.words, text, 0, 0, tokens[t].offset, line.warning};
    LineColumn(loads[load].problemText, tokens[t].offset, &problem.line, &problem.column);
    loads[load].problems.push_back(problem);
    loads[load].entries.push_back(entry);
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
  const std::vector<ModuleEntry> entries =
      Record(true, [&] { SysopLine("/qlload " + path); });
  std::vector<Load> loads = SplitLoads(entries, {path});
  if (loads.empty()) {
    Load load;
    load.path = path;
    return load;
  }
  return loads.front();
}

}  // namespace workbench

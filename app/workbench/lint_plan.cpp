// lint's load plan: each file given is linted from the start-up's load of it
// when there is one, else loaded through "/qlload"; one dump after every load
// is read for the files whose Quillet no later load replaced, and a file whose
// Quillet was replaced is loaded again alone.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/board_analysis.h"
#include "app/workbench/dump.h"
#include "app/workbench/keys.h"
#include "app/workbench/linter.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench::lint {

namespace {

// The start-up's load of a path: matched as written (either separator),
// else as the host opens it, which costs a look at every start-up file: made
// only when needed.
class StartupLoadIndex {
 public:
  explicit StartupLoadIndex(const Startup& startup) : startup_(startup) {
    for (size_t k = 0; k < startup.loads.size(); ++k) written_[Written(startup.loads[k].path)] = k;
  }
  // The number of the start-up load of path, or npos when start-up loaded none.
  size_t Of(const std::string& path) {
    auto found = written_.find(Written(path));
    if (found != written_.end()) return found->second;
    if (opensAs_.empty())
      for (size_t k = 0; k < startup_.loads.size(); ++k) opensAs_[HostResolvePath(startup_.loads[k].path.c_str())] = k;
    found = opensAs_.find(HostResolvePath(path.c_str()));
    return found != opensAs_.end() ? found->second : std::string::npos;
  }

 private:
  static std::string Written(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  const Startup& startup_;
  std::unordered_map<std::string, size_t> written_, opensAs_;  // path -> start-up load
};

}  // namespace

// Each file is linted from the start-up's load of it, when start-up loaded
// it (the module holds what it made, and nothing is loaded again), else
// loaded through "/qlload".
LoadPlan Linter::LoadFiles(const std::vector<std::string>& paths, const std::vector<bool>& loadable) {
  StartupLoadIndex startup(session_.startup);
  LoadPlan plan;
  for (size_t k = 0; k < session_.startup.loads.size(); ++k)
    if (!session_.startup.loads[k].quillet.empty())
      plan.lastStartupLoad[UpperCased(session_.startup.loads[k].quillet)] = k;
  files_.resize(paths.size());
  explained_.resize(paths.size());
  plan.startupLoad.assign(paths.size(), std::string::npos);
  plan.skipped.assign(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i) {
    FileLint& file = files_[i];
    const std::string kind = OtherFileKind(session_, paths[i]);
    if (!kind.empty()) {
      // Compiled, it would only give a syntax error at its first character.
      plan.skipped[i] = true;
      file.load.path = paths[i];
      file.load.opened = false;
      Add(file, std::string::npos, true,
          NotAMacroFile(kind) + "; lint the macro files (by default every file KEYFILES " + "matches: " +
              (session_.setup.options.size() >= OPTION_KEYFILES ? Option(session_.setup, OPTION_KEYFILES)
                                                                : std::string("?")) +
              ")");
      continue;
    }
    const size_t fromLoad = startup.Of(paths[i]);
    if (fromLoad != std::string::npos) {
      plan.startupLoad[i] = fromLoad;
      file.load = session_.startup.loads[fromLoad];
    } else if (!loadable[i]) {
      plan.skipped[i] = true;
      file.load.path = paths[i];
      Add(file, std::string::npos, false,
          "not linted: /qlload takes no path with blanks, so lint cannot load it; rename the file");
      continue;
    } else {
      file.load = LoadOne(paths[i]);
      if (!file.load.quillet.empty()) plan.lastReload[UpperCased(file.load.quillet)] = i;
    }
    file.load.path = paths[i];
  }
  return plan;
}

// Checks every file whose Quillet the module still holds as its load made
// it, from the one dump after every load; gives the files whose Quillet a
// later load replaced.
std::vector<size_t> Linter::CheckLoadedFiles(const std::vector<std::string>& paths, const LoadPlan& plan) {
  // The analysis reads the board once.
  auto analysis = std::make_unique<BoardAnalysis>(session_, dump_);
  std::map<std::string, std::string> loadedFrom;  // Quillet -> first file
  std::vector<size_t> replaced;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (plan.skipped[i]) continue;
    FileLint& file = files_[i];
    bool opened = false;
    file.text = MacroText(paths[i], &opened, &file.fullSize);
    const std::string name = UpperCased(file.load.quillet);
    if (!name.empty() && file.load.opened) {
      if (loadedFrom.count(name) != 0)
        Add(file, std::string::npos, false,
            "loads into the Quillet " + name + " as " + loadedFrom[name] +
                " does: the one loaded last replaces the other");
      else
        loadedFrom[name] = paths[i];
    }
    bool current = true;
    if (!name.empty()) {
      const auto reload = plan.lastReload.find(name);
      if (reload != plan.lastReload.end())
        current = reload->second == i;
      else if (plan.startupLoad[i] != std::string::npos)  // then the start-up loaded it, so it is listed
        current = plan.lastStartupLoad.find(name) != plan.lastStartupLoad.end() &&
                  plan.lastStartupLoad.find(name)->second == plan.startupLoad[i];
    }
    if (!current) {
      replaced.push_back(i);
      continue;
    }
    Check(file, name.empty() ? nullptr : dump_.Find(name), analysis.get());
  }
  return replaced;
}

// A file whose Quillet was replaced is loaded once more, alone, and read
// back from a dump of its own.
bool Linter::CheckReplacedFiles(const std::vector<std::string>& paths, const std::vector<size_t>& replaced,
                                std::string* error) {
  for (size_t i : replaced) {
    FileLint& file = files_[i];
    const Load again = LoadOne(paths[i]);
    file.load.problems = again.problems;
    ModuleDump own;
    if (!ReadDump(session_.setup, &own, error)) return false;
    std::swap(dump_, own);  // the checks read the dump of this load; the board's comes back after
    BoardAnalysis alone(session_, dump_);
    Check(file, dump_.Find(file.load.quillet), &alone);
    std::swap(dump_, own);
  }
  return true;
}

bool Linter::Run(const std::vector<std::string>& paths, const std::vector<bool>& loadable, std::string* error) {
  const LoadPlan plan = LoadFiles(paths, loadable);
  // One "/qlload dump" after every load is read for every file whose
  // Quillet no later load replaced.
  dump_ = ModuleDump{};
  if (!ReadDump(session_.setup, &dump_, error)) return false;
  const std::vector<size_t> replaced = CheckLoadedFiles(paths, plan);
  if (!CheckReplacedFiles(paths, replaced, error)) return false;
  Nesting();
  return true;
}

}  // namespace workbench::lint

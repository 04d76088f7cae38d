// diff: where a rule and its replacement answer differently, for any user
// at any moment, decided by the analysis, and the Quillets that change with
// it; every example replayed through the module.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/common.h"
#include "app/common/format.h"
#include "app/workbench/commands.h"
#include "app/workbench/diff.h"
#include "app/workbench/dump.h"
#include "app/workbench/keys.h"
#include "app/workbench/lint.h"
#include "app/workbench/loads.h"
#include "app/workbench/problems.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/region_words.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Difference {
  std::string words;
  std::vector<Example> examples;  // the NEW board's answer, then the OLD one's
  an::World world;
};

struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

bool ReadRule(const std::string& path, std::string* text, std::string* error) {
  if (path == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  FILE* file = HostOpenFile(path.c_str(), "rb");
  if (file == nullptr) {
    *error = NoFileMessage("", path, "a readable macro file, a Quillet's name, or - for standard input");
    return false;
  }
  char buffer[4096];
  for (size_t n; (n = HostReadFile(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, n);
  HostCloseFile(file);
  return true;
}

// The Quillets that test the compared one and change with it.
struct Dependent {
  std::string name;
  an::World world;
  bool now = false;  // the answer with NEW
  std::vector<Example> examples;
};

// What a diff compares and finds: the two rules as texts, each loaded as the
// same Quillet from a file of its own in a scratch directory outside the host
// directory (nothing reaches the audit trail), the boards with each, and
// where the answers differ.
struct DiffRun {
  std::string name;                                // the Quillet, as the module names it
  std::string oldText, oldPath, newText, newPath;  // the paths as shown
  Scratch scratch;
  Load oldLoad, newLoad;
  an::Board oldBoard, newBoard;
  std::vector<Difference> gains, losses;
  bool moreGains = false, moreLosses = false;  // more groups than are listed
  std::vector<Dependent> dependents;
  std::vector<std::pair<std::string, std::string>> unknownDependents;  // name, why the analysis cannot tell
};

// OLD: a macro file, or the key or name of a Quillet loaded from one.
bool ReadOldRule(const Session& session, const std::string& oldRule, const ModuleDump& dump, DiffRun* run,
                 std::string* error) {
  std::error_code ec;
  if (fs::is_regular_file(oldRule, ec)) {
    run->name = UpperCased(HostBaseName(oldRule.c_str()));
    if (!ReadRule(oldRule, &run->oldText, error)) return false;
    run->oldPath = oldRule;
  } else {
    const std::string key = KeyFor(session, oldRule, dump);
    const std::string name = key.substr(std::min(key.size(), session.setup.keyPrefix.size()));
    const Load* load = session.startup.LoadOf(name);
    if (dump.Find(name) == nullptr || load == nullptr) {
      *error = "\"" + oldRule + "\" is neither a macro file nor the key of a Quillet loaded from one (no file is at " +
               FullPath(oldRule) + "); " + NoQuilletHint(session, oldRule, dump.Names());
      return false;
    }
    run->name = dump.Find(name)->name;
    run->oldText = TextOf(*load);
    run->oldPath = load->path;
  }
  if (run->name.empty()) {
    *error = "\"" + oldRule + "\" names no macro file; give one such as keys/adult.mac";
    return false;
  }
  return true;
}

bool MakeScratch(DiffRun* run, std::string* error) {
  std::string dir;
  if (!MakeScratchDirectory("diff", &dir, error)) return false;
  run->scratch.dir = dir;
  return true;
}

// Loads text as the Quillet from a file of its own in the scratch directory,
// its load shown under shownPath; the load in *out (null: OLD loaded again).
void LoadRule(const DiffRun& run, const std::string& text, const std::string& shownPath, Load* out) {
  std::error_code ec;
  const fs::path dir = run.scratch.dir / (out == nullptr ? "again" : shownPath == run.oldPath ? "old" : "new");
  fs::create_directories(dir, ec);
  const std::string file = (dir / (run.name + ".mac")).string();
  std::ofstream(file, std::ios::binary) << text;
  Load l = LoadOne(file);
  ShowAs(&l, shownPath);
  if (out != nullptr) *out = l;
}

// OLD loaded and its board read, then NEW over it.
bool LoadBoth(const Session& session, DiffRun* run, std::string* error) {
  LoadRule(*run, run->oldText, run->oldPath, &run->oldLoad);
  if (!ReadBoard(session, &run->oldBoard, error)) return false;
  LoadRule(*run, run->newText, run->newPath, &run->newLoad);
  return ReadBoard(session, &run->newBoard, error);
}

// The groups of users and moments that NEW admits and OLD does not (gains),
// and those OLD admits and NEW does not (losses).
bool FindDifferences(an::Pool& pool, an::Solver& solver, const an::Check& oldCheck, const an::Check& newCheck,
                     DiffRun* run, std::string* error) {
  constexpr size_t kMaxRegions = 12;
  for (int side = 0; side < 2; ++side) {
    const an::Id expr = side == 0 ? pool.And(newCheck.answer, pool.Not(oldCheck.answer))
                                  : pool.And(oldCheck.answer, pool.Not(newCheck.answer));
    std::vector<an::Region> regions;
    bool& more = side == 0 ? run->moreGains : run->moreLosses;
    if (solver.Regions(expr, kMaxRegions, &regions, &more, error) == an::Answer::Unknown) return false;
    for (const an::Region& r : regions)
      (side == 0 ? run->gains : run->losses).push_back(Difference{RegionWords(r.words), {}, r.world});
  }
  return true;
}

// Every other Quillet whose answer changes with the compared one, each with
// a world where it does.
void FindDependents(an::Pool& pool, an::Solver& solver, DiffRun* run) {
  for (const an::BoardQuillet& q : run->oldBoard.quillets) {
    if (SameIgnoringCase(q.name, run->name)) continue;
    const an::Check a = an::ModelCheck(pool, run->oldBoard, q.name), b = an::ModelCheck(pool, run->newBoard, q.name);
    if (a.unknown || b.unknown) {
      run->unknownDependents.emplace_back(q.name, a.unknown ? a.reason : b.reason);
      continue;
    }
    an::World world;
    std::string why;
    const an::Answer differs = solver.Find(pool.Differ(a.answer, b.answer), &world, &why);
    if (differs == an::Answer::Unknown) run->unknownDependents.emplace_back(q.name, why);
    if (differs != an::Answer::Yes) continue;
    an::User user;
    an::Moment moment;
    an::Concrete(world, HostMomentNow(), &user, &moment);
    run->dependents.push_back(
        Dependent{q.name, world, an::ModelAnswer(pool, run->newBoard, b.answer, user, moment), {}});
  }
}

// Every example checked through the module: with NEW loaded, then with OLD
// again; whether the module disagreed with any (each disagreement printed).
bool ReplayExamples(const Session& session, DiffRun* run) {
  const std::string key = session.setup.keyPrefix + run->name;
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 1) LoadRule(*run, run->oldText, run->oldPath, nullptr);
    for (int side = 0; side < 2; ++side)
      for (Difference& d : side == 0 ? run->gains : run->losses) {
        const bool passes = (side == 0) == (phase == 0);
        d.examples.push_back(MakeExample(session, d.world, passes, key));
      }
    for (Dependent& d : run->dependents)
      d.examples.push_back(
          MakeExample(session, d.world, phase == 0 ? d.now : !d.now, session.setup.keyPrefix + d.name));
  }
  bool disagree = false;
  auto check = [&](const std::string& checked, const std::vector<Example>& examples) {
    for (const Example& e : examples)
      if (e.module != e.expected) {
        disagree = true;
        Disagreement(checked, e);
      }
  };
  for (const auto* list : {&run->gains, &run->losses})
    for (const Difference& d : *list) check(key, d.examples);
  for (const Dependent& d : run->dependents) check(session.setup.keyPrefix + d.name, d.examples);
  return disagree;
}

void PrintDiffJson(const Session& session, const DiffRun& run, bool equivalent, bool disagree) {
  auto list = [&](const std::vector<Difference>& ds) {
    json out = json::array();
    for (const Difference& d : ds)
      out.push_back(
          {{"who", d.words}, {"example", ExampleJson(d.examples[0])}, {"old", AnswerWord(d.examples[1].module)}});
    return out;
  };
  json deps = json::array();
  for (const Dependent& d : run.dependents)
    deps.push_back({{"name", d.name},
                    {"key", session.setup.keyPrefix + d.name},
                    {"example", ExampleJson(d.examples[0])},
                    {"old", AnswerWord(d.examples[1].module)}});
  json out{{"quillet", run.name},
           {"equivalent", equivalent},
           {"also_admits", list(run.gains)},
           {"no_longer_admits", list(run.losses)},
           {"more", run.moreGains || run.moreLosses},
           {"dependents", deps},
           {"replayed", !disagree}};
  if (!run.unknownDependents.empty()) {
    json unknown = json::array();
    for (const auto& [name, why] : run.unknownDependents)
      unknown.push_back({{"name", name}, {"key", session.setup.keyPrefix + name}, {"reason", why}});
    out["unknown_dependents"] = unknown;
  }
  std::printf("%s\n", out.dump(2).c_str());
}

void PrintDiffText(const Session& session, const DiffRun& run, bool equivalent) {
  const std::string& name = run.name;
  if (equivalent) {
    std::printf("%s: OLD and NEW are equivalent: the same answer for every user at every moment\n", name.c_str());
    return;
  }
  auto exampleText = [](const std::vector<Example>& ex) {
    return "user " + UserJson(ex[0].user).dump() + " at " + MomentWords(ex[0].moment) + ": the module answers " +
           AnswerWord(ex[0].module) + " with NEW, " + AnswerWord(ex[1].module) + " with OLD";
  };
  for (const Difference& d : run.gains)
    std::printf("NEW also admits %s\n  e.g. %s\n", HostEscapeText(d.words).c_str(),
                HostEscapeText(exampleText(d.examples)).c_str());
  if (run.moreGains) std::printf("NEW also admits more users than these %zu groups\n", run.gains.size());
  for (const Difference& d : run.losses)
    std::printf("NEW no longer admits %s\n  e.g. %s\n", HostEscapeText(d.words).c_str(),
                HostEscapeText(exampleText(d.examples)).c_str());
  if (run.moreLosses) std::printf("NEW no longer admits more users than these %zu groups\n", run.losses.size());
  for (const Dependent& d : run.dependents)
    std::printf("%s%s tests %s%s and changes with it\n  e.g. %s\n", session.setup.keyPrefix.c_str(), d.name.c_str(),
                session.setup.keyPrefix.c_str(), name.c_str(), HostEscapeText(exampleText(d.examples)).c_str());
  for (const auto& [other, why] : run.unknownDependents)
    std::printf("%s%s: whether it changes with %s%s is unknown: %s\n", session.setup.keyPrefix.c_str(), other.c_str(),
                session.setup.keyPrefix.c_str(), name.c_str(), why.c_str());
}

}  // namespace

Sameness CompareRuleTexts(const Session& session, const std::string& name, const std::string& oldText,
                          const std::string& newText, std::string* why) {
  DiffRun run;
  run.name = name;
  run.oldText = oldText;
  run.newText = newText;
  run.oldPath = "OLD";
  run.newPath = "NEW";
  if (!MakeScratch(&run, why) || !LoadBoth(session, &run, why)) return Sameness::unknown;
  an::Pool pool;
  const an::Check oldCheck = an::ModelCheck(pool, run.oldBoard, run.name);
  const an::Check newCheck = an::ModelCheck(pool, run.newBoard, run.name);
  if (oldCheck.unknown || newCheck.unknown) {
    *why = oldCheck.unknown ? oldCheck.reason : newCheck.reason;
    return Sameness::unknown;
  }
  an::Solver solver(pool, run.newBoard);
  solver.SetHome(HostMomentNow());
  if (!FindDifferences(pool, solver, oldCheck, newCheck, &run, why)) return Sameness::unknown;
  FindDependents(pool, solver, &run);
  const bool same = run.gains.empty() && run.losses.empty() && run.dependents.empty();
  if (!same)
    *why = !run.gains.empty()    ? "the new text also admits " + run.gains[0].words
           : !run.losses.empty() ? "the new text no longer admits " + run.losses[0].words
                                 : session.setup.keyPrefix + run.dependents[0].name + " would change with it";
  return same ? Sameness::same : Sameness::differ;
}

namespace {

// One of the board's other files given as a side: compiled, it would only
// be a syntax error at its first character.
bool RefuseOtherFile(const Session& session, const char* side, const std::string& path, std::string* error) {
  std::error_code ec;
  const std::string kind = fs::is_regular_file(path, ec) ? OtherFileKind(session, path) : "";
  if (kind.empty()) return false;
  *error = std::string(side) + " " + path + ": " + NotAMacroFile(kind) + "; give diff a macro file";
  return true;
}

bool Compiles(const Load& load) {
  for (const Problem& problem : load.problems)
    if (!problem.warning) return false;
  return true;
}

// A side does not compile when the module reported an error loading it, or
// when lint finds an error in a rule that passes for no one (a program that
// pops an empty stack, say): either way it would lock every user. Said on
// standard error with lint's first error of it; true when a side does not.
// Lint loads the side again, so this comes after every check of the module.
bool SayWhatDoesNotCompile(const Session& session, const DiffRun& run, bool oldNeverPasses, bool newNeverPasses) {
  bool broken = false;
  for (const Load* load : {&run.oldLoad, &run.newLoad}) {
    const bool old = load == &run.oldLoad;
    if (Compiles(*load) && !(old ? oldNeverPasses : newNeverPasses)) continue;
    const fs::path scratch = run.scratch.dir / (old ? "old" : "new") / (run.name + ".mac");
    std::string lint = FirstLintError(session, scratch.string(), load->path);
    if (Compiles(*load) && lint.empty()) continue;  // a rule that passes for no one, as written
    if (lint.empty())
      for (const Problem& problem : load->problems)
        if (!problem.warning && lint.empty()) lint = HostEscapeText(ProblemLine(*load, problem)) + "\n";
    std::fprintf(stderr, "quillets: %s %s does not compile: it would lock every user\n", old ? "OLD" : "NEW",
                 HostEscapeText(load->path).c_str());
    std::fputs(lint.c_str(), stderr);
    broken = true;
  }
  return broken;
}

bool NeverPasses(an::Solver& solver, const an::Check& check) {
  an::World world;
  std::string why;
  return solver.Find(check.answer, &world, &why) == an::Answer::No;
}

// Whether NEW admits someone at some moment whom OLD does not (widens), and
// the other way (narrows), in the Quillet or in one that tests it. A
// direction the solver cannot decide counts as taken: a gate fails safe.
void Directions(an::Pool& pool, an::Solver& solver, const DiffRun& run, bool* widens, bool* narrows) {
  *widens = !run.gains.empty() || run.moreGains;
  *narrows = !run.losses.empty() || run.moreLosses;
  for (const Dependent& d : run.dependents) {
    const an::Check a = an::ModelCheck(pool, run.oldBoard, d.name), b = an::ModelCheck(pool, run.newBoard, d.name);
    an::World world;
    std::string why;
    if (!*widens) *widens = solver.Find(pool.And(b.answer, pool.Not(a.answer)), &world, &why) != an::Answer::No;
    if (!*narrows) *narrows = solver.Find(pool.And(a.answer, pool.Not(b.answer)), &world, &why) != an::Answer::No;
  }
}

}  // namespace

int RunDiff(const Session& session, const std::string& oldRule, const std::string& newRule, const Options& options,
            FailOn failOn) {
  std::string error;
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, &error)) return ReportError(error);
  DiffRun run;
  const std::string newFile = MacroFileOf(session, newRule);
  if (RefuseOtherFile(session, "OLD", oldRule, &error) || RefuseOtherFile(session, "NEW", newFile, &error))
    return ReportError(error);
  if (!ReadOldRule(session, oldRule, dump, &run, &error) || !ReadRule(newFile, &run.newText, &error) ||
      !MakeScratch(&run, &error))
    return ReportError(error);
  run.newPath = newRule == "-" ? "(standard input)" : newRule;
  if (!LoadBoth(session, &run, &error)) return ReportError(error);

  an::Pool pool;
  const an::Check oldCheck = an::ModelCheck(pool, run.oldBoard, run.name);
  const an::Check newCheck = an::ModelCheck(pool, run.newBoard, run.name);
  if (oldCheck.unknown || newCheck.unknown)
    return ReportError("cannot compare: " + (oldCheck.unknown ? oldCheck.reason : newCheck.reason));
  an::Solver solver(pool, run.newBoard);
  solver.SetHome(HostMomentNow());
  if (!FindDifferences(pool, solver, oldCheck, newCheck, &run, &error)) return ReportError("cannot compare: " + error);
  FindDependents(pool, solver, &run);
  const bool disagree = ReplayExamples(session, &run);

  const bool equivalent = run.gains.empty() && run.losses.empty() && run.dependents.empty();
  // Nothing found, but not every Quillet that tests it could be told: no claim.
  if (equivalent && !run.unknownDependents.empty() && !disagree) {
    const auto& [other, why] = run.unknownDependents.front();
    return ReportError("cannot compare: whether " + session.setup.keyPrefix + other + " changes with " +
                       session.setup.keyPrefix + run.name + " is unknown: " + why);
  }
  if (options.format == OutputFormat::Json)
    PrintDiffJson(session, run, equivalent, disagree);
  else
    PrintDiffText(session, run, equivalent);
  std::fflush(stdout);
  const bool broken = SayWhatDoesNotCompile(session, run, NeverPasses(solver, oldCheck), NeverPasses(solver, newCheck));
  if (disagree) return EXIT_DISAGREE;
  if (broken) return EXIT_HOST_ERROR;
  if (equivalent) return 0;
  bool widens = false, narrows = false;
  Directions(pool, solver, run, &widens, &narrows);
  const bool counts = failOn == FailOn::Any || (failOn == FailOn::Widen ? widens : narrows);
  return counts ? 1 : 0;
}

}  // namespace workbench

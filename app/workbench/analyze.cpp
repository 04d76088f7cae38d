// analyze: what a Quillet can answer for every possible user and moment,
// decided by the analysis (app/analysis) over the code words the module
// holds: that it can pass and lock, never passes or always passes, with
// examples, and its dead terms. Every example the analysis gives is checked
// through the module before it is shown; a disagreement is our bug, said
// loudly, exit 3.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/names.h"
#include "app/common/common.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/keys.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/results.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// These words are output as well as state: they are printed, go into the JSON as "verdict", and
// Analyze compares against them to decide whether to look for dead terms.
const char* kCanBoth = "can pass and can lock";
const char* kNever = "never passes";
const char* kAlways = "always passes";
const char* kUnknown = "unknown";

}  // namespace

namespace {

// The verdict of one Quillet of the board, its questions asked of solver;
// with dead, its dead terms too.
QuilletVerdict Decide(const Session& session, an::Pool& pool, const an::Board& board, const an::BoardQuillet& q,
                      const std::string& file, const std::string& text, bool withDead, an::Solver& solver) {
  QuilletVerdict v;
  v.name = q.name;
  v.key = board.prefix + q.name;
  v.file = file;
  v.text = text;
  const an::Check check = an::ModelCheck(pool, board, q.name);
  if (check.unknown) {
    v.verdict = kUnknown;
    v.reason = check.reason;
    return v;
  }
  solver.SetHome(HostMomentNow());
  an::World pass, lock;
  std::string reason;
  const an::Answer canPass = solver.Find(check.answer, &pass, &reason);
  const an::Answer canLock =
      canPass == an::Answer::Unknown ? an::Answer::Unknown : solver.Find(pool.Not(check.answer), &lock, &reason);
  if (canPass == an::Answer::Unknown || canLock == an::Answer::Unknown) {
    v.verdict = kUnknown;
    v.reason = reason;
    return v;
  }
  v.verdict = canPass == an::Answer::Yes && canLock == an::Answer::Yes ? kCanBoth
              : canPass == an::Answer::Yes                             ? kAlways
                                                                       : kNever;
  // A rule that locks because of an error says which.
  if (q.faulty)
    v.reason = "its last load did not compile, so every check of it locks";
  else if (check.fails)
    v.reason = "every check of it meets an error (quillets lint says which), so it locks";
  if (canPass == an::Answer::Yes) v.examples.push_back(MakeExample(session, pass, true, v.key));
  if (canLock == an::Answer::Yes) v.examples.push_back(MakeExample(session, lock, false, v.key));
  for (const Example& e : v.examples)
    if (e.module != e.expected) {
      v.disagree = true;
      Disagreement(v.key, e);
    }
  if (!withDead || v.verdict != kCanBoth) return v;
  std::vector<an::DeadTerm> dead;
  // The dead-term search asks a question for each term: all of them
  // together may take four questions' work.
  an::Limits all{20000, 20000};
  all.work = 4 * an::Limits::kWorkBound;
  if (an::DeadTerms(pool, board, q.name, solver, &dead, &reason, all) == an::Answer::Unknown)
    v.deadUnknown = "not every term was tried for being dead: " + reason;
  for (const an::DeadTerm& d : dead) {
    const std::string source = TermSource(session.setup, text, q.code, d.term.first, d.term.last);
    v.dead.push_back(DeadTerm{source.empty() ? pool.Text(d.term.value) : source, d.by,
                              CodeOffset(session.setup, text, q.code, d.term.first)});
  }
  return v;
}

}  // namespace

// The verdict of one Quillet of the board; with dead, its dead terms too.
QuilletVerdict Analyze(const Session& session, an::Pool& pool, const an::Board& board, const an::BoardQuillet& q,
                       const std::string& file, const std::string& text, bool withDead) {
  const long before = pool.Work();
  an::Solver solver(pool, board);
  QuilletVerdict v = Decide(session, pool, board, q, file, text, withDead, solver);
  v.work = pool.Work() - before + solver.OwnWork();
  return v;
}

namespace {

std::string Place(const QuilletVerdict& v, const DeadTerm& d) {
  if (d.offset == std::string::npos || v.file.empty()) return v.file.empty() ? v.key : v.file;
  int line = 0, column = 0;
  LineColumn(v.text, d.offset, &line, &column);
  return v.file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// The Quillets a command names: files are loaded (as /qlload does), keys and
// names are looked up.
bool Targets(const Session& session, const std::vector<std::string>& words, std::vector<std::string>* names,
             std::vector<Load>* loads, std::string* error) {
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, error)) return false;
  if (words.empty()) {
    for (const CompiledQuillet& q : dump.quillets) names->push_back(q.name);
    return true;
  }
  for (const std::string& word : words) {
    std::error_code ec;
    if (fs::is_regular_file(word, ec)) {
      if (word.find_first_of(" \t") != std::string::npos) {
        *error = "cannot analyze \"" + word + "\": /qlload takes no path with blanks; rename the file";
        return false;
      }
      Load load = LoadOne(word);
      if (load.quillet.empty()) {
        *error = "\"" + word + "\" was not loaded: " +
                 (load.problems.empty() ? std::string("the module made no Quillet of it") : load.problems[0].message);
        return false;
      }
      names->push_back(UpperCased(load.quillet));
      loads->push_back(std::move(load));
      continue;
    }
    const std::string key = KeyFor(session, word, dump);
    const std::string name = key.substr(std::min(key.size(), session.setup.keyPrefix.size()));
    if (dump.Find(name) == nullptr) {
      std::vector<std::string> known;
      for (const CompiledQuillet& q : dump.quillets) known.push_back(q.name);
      const std::string close = Closest(name, known);
      *error = "\"" + word + "\" is neither a macro file nor a Quillet's key (no file is at " + FullPath(word) + ")" +
               (close.empty() ? "; " + SysopCommandHint(session.setup, "/qlload list", "the Quillets")
                              : "; did you mean " + session.setup.keyPrefix + close + "?");
      return false;
    }
    names->push_back(dump.Find(name)->name);
  }
  return true;
}

}  // namespace

namespace {

// The verdicts of the named Quillets (loads: files loaded for the command),
// none begun once those before it have spent `work` units; the names not
// begun go to *left.
bool Verdicts(const Session& session, const std::vector<std::string>& names, const std::vector<Load>& loads,
              std::vector<QuilletVerdict>* verdicts, std::string* error, long work = std::numeric_limits<long>::max(),
              std::vector<std::string>* left = nullptr) {
  an::Board board;
  if (!ReadBoard(session, &board, error)) return false;
  an::Pool pool;
  long spent = 0;
  for (const std::string& name : names) {
    if (spent >= work) {
      if (left != nullptr) left->push_back(name);
      continue;
    }
    const an::BoardQuillet* q = board.Find(name);
    if (q == nullptr) continue;
    const Load* load = nullptr;
    for (const Load& l : loads)
      if (SameIgnoringCase(l.quillet, name)) load = &l;
    if (load == nullptr) load = session.startup.LoadOf(name);
    verdicts->push_back(Analyze(session, pool, board, *q, load != nullptr ? load->path : "",
                                load != nullptr ? TextOf(*load) : std::string(), true));
    spent += verdicts->back().work;
  }
  return true;
}

}  // namespace

bool AnalyzeQuillets(const Session& session, const std::vector<std::string>& names,
                     std::vector<QuilletVerdict>* verdicts, std::string* error) {
  return Verdicts(session, names, {}, verdicts, error);
}

bool AnalyzeQuillets(const Session& session, const std::vector<std::string>& names, long work,
                     std::vector<QuilletVerdict>* verdicts, std::vector<std::string>* left, std::string* error) {
  return Verdicts(session, names, {}, verdicts, error, work, left);
}

std::string DeadTermPlace(const QuilletVerdict& v, const DeadTerm& d) { return Place(v, d); }

int RunAnalyze(const Session& session, const std::vector<std::string>& words, const Options& options) {
  std::vector<std::string> names;
  std::vector<Load> loads;
  std::string error;
  if (!Targets(session, words, &names, &loads, &error)) return ReportError(error);
  std::vector<QuilletVerdict> verdicts;
  if (!Verdicts(session, names, loads, &verdicts, &error)) return ReportError(error);
  bool disagree = false;
  for (const QuilletVerdict& v : verdicts) disagree = disagree || v.disagree;
  if (options.format == OutputFormat::Json) {
    json list = json::array();
    for (const QuilletVerdict& v : verdicts) {
      json item{{"name", v.name}, {"key", v.key}, {"file", v.file}, {"verdict", v.verdict}};
      if (!v.reason.empty()) item["reason"] = v.reason;
      json examples = json::array();
      for (const Example& e : v.examples) examples.push_back(ExampleJson(e));
      item["examples"] = examples;
      json dead = json::array();
      for (const DeadTerm& d : v.dead) {
        int line = 0, column = 0;
        if (d.offset != std::string::npos) LineColumn(v.text, d.offset, &line, &column);
        dead.push_back(
            {{"term", d.text}, {"replaced_by", d.replacedBy}, {"file", v.file}, {"line", line}, {"column", column}});
      }
      item["dead_terms"] = dead;
      if (!v.deadUnknown.empty()) item["dead_terms_unknown"] = v.deadUnknown;
      item["replayed"] = !v.disagree;
      list.push_back(item);
    }
    std::printf("%s\n", json{{"quillets", list}}.dump(2).c_str());
  } else {
    for (const QuilletVerdict& v : verdicts) {
      std::printf("%s%s: %s%s\n", v.key.c_str(), v.file.empty() ? "" : (" (" + HostEscapeText(v.file) + ")").c_str(),
                  v.verdict.c_str(), v.reason.empty() ? "" : (": " + v.reason).c_str());
      for (const Example& e : v.examples)
        std::printf("  %s e.g. %s\n", e.expected ? "passes" : "locks", HostEscapeText(ExampleText(e)).c_str());
      for (const DeadTerm& d : v.dead)
        std::printf("  %s: %s\n", HostEscapeText(Place(v, d)).c_str(), HostEscapeText(DeadWords(d)).c_str());
      if (!v.deadUnknown.empty()) std::printf("  %s\n", v.deadUnknown.c_str());
    }
  }
  std::fflush(stdout);
  return disagree ? EXIT_DISAGREE : 0;
}

}  // namespace workbench

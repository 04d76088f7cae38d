// Coverage by independent effect. A term of a Quillet is covered when two
// cases of that Quillet differ in the term's value and in the answer, the
// term decides the answer on its own in both (flipped alone, it flips the
// answer), and every other term either keeps its value or decides nothing in
// either case (masked: flipped alone, it changes nothing there). Term values
// are the module's own, read from the events of each case's traced check; only
// a case that passed shows anything, and a check that met an error never. A term the analysis proves dead is
// never covered, and is named as dead.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/format.h"
#include "app/common/common.h"
#include "app/workbench/coverage.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/trace.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;

namespace {

// AND, OR and NOT: the operators of truths, whose operands are terms.
bool IsLogic(int32_t word) { return IsOperatorWord(word) && TakesOf(word) == TAKES_TRUTHS; }

// The value of node with the terms at the given truths; leafOf gives each
// node's place among the terms, -1 for the logic above them.
bool Evaluate(const Expression& e, int node, const std::vector<int>& leafOf, const std::vector<bool>& truth) {
  const int leaf = leafOf[static_cast<size_t>(node)];
  if (leaf >= 0) return truth[static_cast<size_t>(leaf)];
  const Node& n = e.nodes[static_cast<size_t>(node)];
  if (n.word == OP_NOT) return !Evaluate(e, n.kids[0], leafOf, truth);
  const bool a = Evaluate(e, n.kids[0], leafOf, truth), b = Evaluate(e, n.kids[1], leafOf, truth);
  return n.word == OP_AND ? a && b : a || b;
}

std::vector<int> LeafOf(const Expression& e, const std::vector<int>& terms) {
  std::vector<int> leafOf(e.nodes.size(), -1);
  for (size_t i = 0; i < terms.size(); ++i) leafOf[static_cast<size_t>(terms[i])] = static_cast<int>(i);
  return leafOf;
}

// A program the measure can read: one value left, its logic complete.
bool Readable(const Expression& e) {
  if (e.roots.size() != 1 || e.missing != 0 || !e.underflows.empty()) return false;
  for (const Node& n : e.nodes)
    if (IsLogic(n.word) && n.kids.size() != (n.word == OP_NOT ? 1u : 2u)) return false;
  return true;
}

// " while the rest would pass": the check's answer with the term's side of
// its nearest AND or OR at the value that lets the other side decide (1 for
// AND, 0 for OR); "" for a term with no AND or OR above it.
std::string RestWords(const Expression& e, int term, bool value, bool answerAtValue) {
  std::vector<int> parent(e.nodes.size(), -1);
  for (size_t n = 0; n < e.nodes.size(); ++n)
    for (int kid : e.nodes[n].kids) parent[static_cast<size_t>(kid)] = static_cast<int>(n);
  bool side = value;
  int node = term;
  while (parent[static_cast<size_t>(node)] >= 0 &&
         e.nodes[static_cast<size_t>(parent[static_cast<size_t>(node)])].word == OP_NOT) {
    side = !side;
    node = parent[static_cast<size_t>(node)];
  }
  const int above = parent[static_cast<size_t>(node)];
  if (above < 0) return "";
  const bool neutral = e.nodes[static_cast<size_t>(above)].word == OP_AND;
  const bool rest = side == neutral ? answerAtValue : !answerAtValue;
  return rest ? " while the rest would pass" : " while the rest would lock";
}

// The most pairs of distinct cases compared in the search for one term's pair.
constexpr long kPairComparisons = 20000000;

struct QuilletCases {
  Expression e;
  std::vector<int> terms, leafOf;
  // Its clean cases, one for each set of term values (the first in the
  // file): the values decide the answer, so a second such case shows
  // nothing the first does not.
  std::vector<size_t> runs;
  std::map<std::vector<bool>, size_t> byValues;  // term values -> index into runs
  std::vector<std::vector<bool>> alone;          // per clean case: each term decides alone
};

// The first pair that shows term i, or false (*stopped when the search of
// the cases that differ in other terms too reached its bound). A pair that
// differs in term i alone is looked up by its values; only then are the
// pairs where other terms that decide nothing differ too compared.
bool FindPair(const QuilletCases& qc, const std::vector<CaseRun>& runs, size_t i, size_t pair[2], bool* stopped) {
  for (size_t a = 0; a < qc.runs.size(); ++a) {
    const CaseRun& x = runs[qc.runs[a]];
    if (!qc.alone[a][i] || !x.terms[i]) continue;
    std::vector<bool> other = x.terms;
    other[i] = false;
    const auto b = qc.byValues.find(other);
    if (b != qc.byValues.end() && runs[qc.runs[b->second]].passed != x.passed) {
      pair[0] = qc.runs[a];
      pair[1] = qc.runs[b->second];
      return true;
    }
  }
  long compared = 0;
  for (size_t a = 0; a < qc.runs.size(); ++a) {
    const CaseRun& x = runs[qc.runs[a]];
    if (!qc.alone[a][i] || !x.terms[i]) continue;
    for (size_t b = 0; b < qc.runs.size(); ++b) {
      const CaseRun& y = runs[qc.runs[b]];
      if (!qc.alone[b][i] || y.terms[i] || x.passed == y.passed) continue;
      if (++compared > kPairComparisons) {
        *stopped = true;
        return false;
      }
      bool others = true;
      for (size_t j = 0; j < qc.terms.size() && others; ++j)
        if (j != i && x.terms[j] != y.terms[j] && (qc.alone[a][j] || qc.alone[b][j])) others = false;
      if (others) {
        pair[0] = qc.runs[a];
        pair[1] = qc.runs[b];
        return true;
      }
    }
  }
  return false;
}

// Why term i has no pair, its cases known.
std::string NoPairReason(const QuilletCases& qc, const std::vector<CaseRun>& runs, size_t i, TermEffect* t) {
  const std::string quoted = "`" + t->term + "`";
  int whereTrue = -1, whereFalse = -1;
  for (size_t a = 0; a < qc.runs.size(); ++a) {
    if (!qc.alone[a][i]) continue;
    int& slot = runs[qc.runs[a]].terms[i] ? whereTrue : whereFalse;
    if (slot < 0) slot = static_cast<int>(a);
  }
  t->decidesTrue = whereTrue >= 0;
  t->decidesFalse = whereFalse >= 0;
  if (whereTrue < 0 && whereFalse < 0)
    return "no case has " + quoted + " deciding the answer on its own: in each, the other terms decide it";
  if (whereTrue < 0 || whereFalse < 0) {
    const bool seen = whereTrue >= 0;  // the value some case shows
    const CaseRun& known = runs[qc.runs[static_cast<size_t>(seen ? whereTrue : whereFalse)]];
    // The answer with the term at the missing value is the other one.
    return "no case has " + quoted + (seen ? " false" : " true") + RestWords(qc.e, qc.terms[i], !seen, !known.passed);
  }
  const size_t a = static_cast<size_t>(whereTrue), b = static_cast<size_t>(whereFalse);
  const CaseRun &x = runs[qc.runs[a]], &y = runs[qc.runs[b]];
  std::string other;
  for (size_t j = 0; j < qc.terms.size() && other.empty(); ++j)
    if (j != i && x.terms[j] != y.terms[j]) other = Render(qc.e, qc.terms[j], {});
  return "no two cases differ in " + quoted + " alone: where it decides (" + CasePlace(x) + " true, " + CasePlace(y) +
         " false) another term differs too";
}

}  // namespace

std::vector<bool> Deciding(const Expression& e, const std::vector<int>& terms, const std::vector<bool>& truth) {
  const std::vector<int> leafOf = LeafOf(e, terms);
  const bool answer = Evaluate(e, e.roots.back(), leafOf, truth);
  std::vector<bool> alone(terms.size(), false);
  std::vector<bool> flipped = truth;
  for (size_t i = 0; i < terms.size(); ++i) {
    flipped[i] = !flipped[i];
    alone[i] = Evaluate(e, e.roots.back(), leafOf, flipped) != answer;
    flipped[i] = !flipped[i];
  }
  return alone;
}

bool RunTerms(const Session& session, int16_t user, const std::string& key, const std::string& quillet,
              const ModuleDump& dump, CaseRun* run) {
  const CompiledQuillet* q = dump.Find(quillet);
  if (q == nullptr) return false;
  const Expression e = Rebuild(q->code);
  if (!Readable(e)) return false;
  int answer = 0;
  const std::unique_ptr<CheckTrace> check = TraceCheck(session.setup, user, key, &answer);
  const std::vector<int> terms = TermNodes(e);
  run->terms.assign(terms.size(), false);
  for (size_t i = 0; i < terms.size(); ++i) {
    const Node& n = e.nodes[static_cast<size_t>(terms[i])];
    bool found = false;
    for (const Step& step : check->steps)
      if (step.at == n.at && step.pushed) {
        run->terms[i] = step.value != 0;
        found = true;
      }
    if (!found) return false;
  }
  return Evaluate(e, e.roots.back(), LeafOf(e, terms), run->terms) == (answer != 0);
}

int QuilletEffect::Covered() const {
  int covered = 0;
  for (const TermEffect& t : terms) covered += t.covered ? 1 : 0;
  return covered;
}

namespace {

// The dead terms of a Quillet, as code word ranges, by the analysis.
std::vector<std::pair<size_t, size_t>> DeadRanges(an::Pool& pool, an::Solver& solver, const an::Board& board,
                                                  const std::string& name) {
  std::vector<std::pair<size_t, size_t>> ranges;
  const an::BoardQuillet* q = board.Find(name);
  if (q == nullptr || q->faulty) return ranges;
  const an::Check check = an::ModelCheck(pool, board, q->name);
  if (check.unknown || check.fails) return ranges;
  std::vector<an::DeadTerm> dead;
  std::string reason;
  an::DeadTerms(pool, board, q->name, solver, &dead, &reason, an::Limits{20000, 20000});
  for (const an::DeadTerm& d : dead) ranges.push_back({d.term.first, d.term.last});
  return ranges;
}

void PlaceTerm(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code, TermEffect* t) {
  if (text.empty()) return;
  const size_t offset = CodeOffset(setup, text, code, t->first);
  if (offset != std::string::npos) LineColumn(text, offset, &t->line, &t->column);
}

}  // namespace

std::string CasePlace(const CaseRun& run) { return run.file + ":" + std::to_string(run.line); }

std::vector<QuilletEffect> EffectCoverage(const Session& session, const ModuleDump& dump,
                                          const std::vector<CaseRun>& runs) {
  std::vector<QuilletEffect> coverage;
  an::Board board;
  BoardOfDump(session, dump, &board);
  an::Pool pool;
  an::Solver solver(pool, board);
  for (auto q = dump.quillets.rbegin(); q != dump.quillets.rend(); ++q) {
    QuilletEffect out;
    out.quillet = q->name;
    out.file = session.startup.FileOf(q->name);
    const Load* load = session.startup.LoadOf(q->name);
    const std::string text = load != nullptr ? TextOf(*load) : "";
    QuilletCases qc;
    qc.e = Rebuild(q->code);
    qc.terms = TermNodes(qc.e);
    qc.leafOf = LeafOf(qc.e, qc.terms);
    for (size_t r = 0; r < runs.size(); ++r) {
      if (!SameIgnoringCase(runs[r].quillet, q->name)) continue;
      ++out.checked;
      if (!runs[r].clean || runs[r].terms.size() != qc.terms.size()) continue;
      if (!qc.byValues.emplace(runs[r].terms, qc.runs.size()).second) continue;
      qc.runs.push_back(r);
      qc.alone.push_back(Deciding(qc.e, qc.terms, runs[r].terms));
    }
    for (const CaseRun& r : runs)
      out.cases += SameIgnoringCase(r.quillet, q->name) && r.clean && r.terms.size() == qc.terms.size() ? 1 : 0;
    bool anyUncovered = false;
    for (size_t i = 0; i < qc.terms.size(); ++i) {
      TermEffect t;
      t.term = Render(qc.e, qc.terms[i], dump.strings);
      t.first = FirstWord(qc.e, qc.terms[i]);
      t.at = qc.e.nodes[static_cast<size_t>(qc.terms[i])].at;
      PlaceTerm(session.setup, text, q->code, &t);
      bool stopped = false;
      t.covered = FindPair(qc, runs, i, t.pair, &stopped);
      if (!t.covered) {
        anyUncovered = true;
        if (stopped)
          t.reason = "the search for a pair stopped after " + std::to_string(kPairComparisons) +
                     " pairs of cases that differ in other terms too";
        else if (out.checked == 0)
          t.reason = "no case checks " + q->name;
        else if (out.cases == 0)
          t.reason = "no case of " + q->name + " passed without an error, and only such a case shows anything";
        else
          t.reason = NoPairReason(qc, runs, i, &t);
      }
      out.terms.push_back(t);
    }
    // Only what is not covered is asked about: a dead term never has a pair.
    if (anyUncovered && out.cases > 0)
      for (const auto& range : DeadRanges(pool, solver, board, q->name))
        for (TermEffect& t : out.terms)
          if (!t.covered && range.first <= t.first && t.at <= range.second) {
            t.dead = true;
            t.reason = "dead: it changes no answer for any user at any moment (analyze shows it)";
          }
    coverage.push_back(out);
  }
  return coverage;
}

double EffectPercent(const std::vector<QuilletEffect>& coverage) {
  int covered = 0, total = 0;
  for (const QuilletEffect& q : coverage) {
    covered += q.Covered();
    total += q.Total();
  }
  return Share(covered, total);
}

std::vector<std::string> EffectLines(const std::vector<QuilletEffect>& coverage, const std::vector<CaseRun>& runs) {
  std::vector<std::string> lines{"coverage (each term shown by two cases to change the answer on its own):"};
  size_t width = 0;
  for (const QuilletEffect& q : coverage) width = std::max(width, q.quillet.size());
  int covered = 0, total = 0;
  for (const QuilletEffect& q : coverage) {
    covered += q.Covered();
    total += q.Total();
    lines.push_back(q.quillet + std::string(width - q.quillet.size(), ' ') + "  " + std::to_string(q.Covered()) +
                    " of " + std::to_string(q.Total()) + "  " + Percent(Share(q.Covered(), q.Total())) +
                    (q.checked == 0 ? "  (no case checks it)" : ""));
    if (q.checked == 0) continue;
    for (const TermEffect& t : q.terms) {
      std::string place = q.file.empty() ? "(no file)" : q.file;
      if (t.line > 0) place += ":" + std::to_string(t.line) + ":" + std::to_string(t.column);
      lines.push_back("  " + place + ": " + t.term + ": " +
                      (t.covered ? "covered by " + CasePlace(runs[t.pair[0]]) + " and " + CasePlace(runs[t.pair[1]])
                                 : "not covered: " + t.reason));
    }
  }
  lines.push_back("coverage: " + std::to_string(covered) + " of " + std::to_string(total) + " terms, " +
                  Percent(Share(covered, total)));
  return lines;
}

std::string EffectJson(const std::vector<QuilletEffect>& coverage, const std::vector<CaseRun>& runs, double minimum) {
  json quillets = json::array();
  int covered = 0, total = 0;
  auto caseJson = [&](size_t r) { return json{{"file", runs[r].file}, {"line", runs[r].line}}; };
  for (const QuilletEffect& q : coverage) {
    covered += q.Covered();
    total += q.Total();
    json terms = json::array();
    for (const TermEffect& t : q.terms)
      terms.push_back({{"term", t.term},
                       {"line", t.line},
                       {"column", t.column},
                       {"covered", t.covered},
                       {"pair", t.covered ? json::array({caseJson(t.pair[0]), caseJson(t.pair[1])}) : json(nullptr)},
                       {"dead", t.dead},
                       {"reason", t.covered ? json(nullptr) : json(t.reason)}});
    quillets.push_back({{"quillet", q.quillet},
                        {"file", q.file.empty() ? json(nullptr) : json(q.file)},
                        {"cases", q.checked},
                        {"covered", q.Covered()},
                        {"total", q.Total()},
                        {"percent", Share(q.Covered(), q.Total())},
                        {"terms", terms}});
  }
  json out{{"measure", "effect"},
           {"quillets", quillets},
           {"covered", covered},
           {"total", total},
           {"percent", Share(covered, total)}};
  out["minimum"] = minimum >= 0 ? json(minimum) : json(nullptr);
  return JsonText(out);
}

}  // namespace workbench

// The missing cases: for each term no pair of cases shows, a case that,
// beside one already in the file, would show it. The analysis finds a user
// and a moment where every other term keeps the value it has in that case and
// the term takes the other one; a user of the board where one fits (the
// case's own first, at the case's moment first). Each suggested case is run
// through the module, and kept only when its run, beside the case, shows the
// term; its answer is the one the rule gives today, for the sysop to confirm.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/common.h"
#include "app/common/format.h"
#include "app/workbench/clock.h"
#include "app/workbench/coverage.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/found_case.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/module_view.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/records.h"
#include "compiler/opcodes.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;

namespace {

// The analysis of one Quillet: the truth of each term as an expression.
struct Model {
  an::Board board;
  an::Pool pool;
  an::Check check;
  std::vector<an::Id> truth;  // by term, TermNodes order
  bool ok = false;
};

// Each term's truth from the model's terms: a term is an operand of AND or
// OR, the whole rule, or below NOTs that are.
void TermTruths(const Expression& e, const std::vector<int>& terms, Model* m) {
  std::map<size_t, an::Id> made;  // code word index -> what the word's item gives
  for (const an::Term& t : m->check.terms) made[t.last] = m->pool.Truth(t.value);
  std::vector<int> parent(e.nodes.size(), -1);
  for (size_t n = 0; n < e.nodes.size(); ++n)
    for (int kid : e.nodes[n].kids) parent[static_cast<size_t>(kid)] = static_cast<int>(n);
  for (int term : terms) {
    int node = term, nots = 0;
    an::Id truth = -1;
    for (;;) {
      const auto at = made.find(e.nodes[static_cast<size_t>(node)].at);
      if (at != made.end()) {
        truth = at->second;
        break;
      }
      if (node == e.roots.back()) {
        truth = m->check.answer;
        break;
      }
      const int up = parent[static_cast<size_t>(node)];
      if (up < 0 || e.nodes[static_cast<size_t>(up)].word != OP_NOT) break;
      node = up;
      ++nots;
    }
    if (truth < 0) {
      m->ok = false;
      return;
    }
    for (int k = 0; k < nots; ++k) truth = m->pool.Not(truth);
    m->truth.push_back(truth);
  }
  m->ok = true;
}

// The want of a partner to the case of values base: every term but i the
// same, i the other value.
an::Id Partner(Model& m, const std::vector<bool>& base, size_t i) {
  an::Id want = m.pool.Const(1);
  for (size_t j = 0; j < base.size(); ++j) {
    const bool value = j == i ? !base[j] : base[j];
    want = m.pool.And(want, value ? m.truth[j] : m.pool.Not(m.truth[j]));
  }
  return want;
}

// Runs the found case through the module, as a case of the file would run.
bool RunFound(const Session& session, const Found& f, const std::string& quillet, const ModuleDump& dump,
              CaseRun* run) {
  const std::string key = session.setup.keyPrefix + quillet;
  std::string error;
  SetMoment(MomentText(f.moment), &error);
  run->quillet = quillet;
  run->user = f.user;
  run->moment = HostMomentText();
  int answer = 0;
  const std::vector<ModuleEntry> entries = Record(true, [&] { answer = HostCheckKey(f.user, key.c_str()); });
  bool clean = true;
  for (const ModuleEntry& entry : entries)
    if (IsModuleError(entry)) clean = false;
  run->passed = answer != 0;
  run->clean = clean && RunTerms(session, f.user, key, quillet, dump, run);
  RestoreHostMoment(session.setup);
  return run->clean;
}

// Whether runs a and b show term i as the measure counts it.
bool Shows(const Expression& e, const std::vector<int>& terms, const CaseRun& a, const CaseRun& b, size_t i) {
  if (a.terms.size() != terms.size() || b.terms.size() != terms.size()) return false;
  const std::vector<bool> da = Deciding(e, terms, a.terms), db = Deciding(e, terms, b.terms);
  if (!da[i] || !db[i] || a.terms[i] == b.terms[i] || a.passed == b.passed) return false;
  for (size_t j = 0; j < terms.size(); ++j)
    if (j != i && a.terms[j] != b.terms[j] && (da[j] || db[j])) return false;
  return true;
}

Suggestion Line(const Found& f, const std::string& quillet, const CaseRun& run, const std::string& term,
                const std::string& beside) {
  Suggestion s;
  s.quillet = quillet;
  s.term = term;
  s.user = UserName(f.user);
  s.moment = MomentText(f.moment);
  s.passes = run.passed;
  s.beside = beside;
  s.line = quillet + " " + QuotedName(s.user) + " " + s.moment + " " + AnswerWord(run.passed) + "  # shows " + term +
           (beside.empty() ? "" : " beside " + beside) + "; the answer today: confirm it";
  return s;
}

// What the suggestions for one Quillet's terms share: the Quillet, its
// expression and its terms, the analysis' model and one search.
struct Suggesting {
  const ModuleDump& dump;
  const QuilletEffect& q;
  const std::vector<CaseRun>& runs;
  const Expression& e;
  const std::vector<int>& terms;
  Model& m;
  an::Solver& solver;
};

// The model of a Quillet's terms, made in m; false when the analysis cannot
// read the Quillet or its terms are not the coverage's.
bool ModelOf(const Session& session, const ModuleDump& dump, const QuilletEffect& q, const Expression& e,
             const std::vector<int>& terms, Model* m) {
  BoardOfDump(session, dump, &m->board);
  m->check = an::ModelCheck(m->pool, m->board, q.quillet);
  if (m->check.unknown || m->check.fails) return false;
  TermTruths(e, terms, m);
  return m->ok && m->truth.size() == q.terms.size();
}

// The case beside which a new one shows term i: one where the term decides;
// null for none.
const CaseRun* DecidingCase(const Suggesting& s, size_t i) {
  for (const CaseRun& r : s.runs)
    if (r.quillet == s.q.quillet && r.clean && r.terms.size() == s.terms.size() && Deciding(s.e, s.terms, r.terms)[i])
      return &r;
  return nullptr;
}

// No case has the term deciding: first a case where it does, suggested in
// out and run as first; false, with none's reason in out, when no user of
// the board has it.
bool SuggestDeciding(const Session& session, const Suggesting& s, const TermEffect& t, Suggestion* none, CaseRun* first,
                     std::vector<Suggestion>* out) {
  Model& m = s.m;
  const an::Moment home = MomentOf(s.runs.front().moment);
  std::map<size_t, int32_t> zero{{t.at, 0}}, one{{t.at, 1}};
  const an::Id decides = m.pool.Differ(an::ModelCheck(m.pool, m.board, s.q.quillet, &zero).answer,
                                       an::ModelCheck(m.pool, m.board, s.q.quillet, &one).answer);
  Found f;
  int16_t preferred = 0;
  for (const CaseRun& r : s.runs)
    if (r.quillet == s.q.quillet) preferred = r.user;
  if (!BoardUserFor(m.pool, m.board, s.solver, decides, preferred, home, &f) ||
      !RunFound(session, f, s.q.quillet, s.dump, first)) {
    none->missing =
        std::string(f.unsure || f.board ? "no user of the board was found with `" : "no user of the board has `") +
        t.term + "` deciding the answer on its own at any moment";
    out->push_back(*none);
    return false;
  }
  out->push_back(Line(f, s.q.quillet, *first, t.term, ""));
  return true;
}

// Why no partner of base was suggested: the user who would show the term,
// when there is one, else why there is none; f is the board's search's.
void MissingPartner(const Suggesting& s, const TermEffect& t, an::Id want, const CaseRun& base,
                    const std::string& beside, Found& f, Suggestion* none) {
  const bool unsure = f.unsure || f.board;  // f.board: the module's run did not show it
  std::string reason;
  if (AnyUserFor(s.solver, want, MomentOf(base.moment), &f, &reason)) {
    const bool passes = an::ModelAnswer(s.m.pool, s.m.board, s.m.check.answer, f.fields, f.moment);
    none->missing = std::string(unsure ? "no user of the board was found that is " : "no user of the board is ") +
                    WhoWords(f.words) + ": add one to users.json to show `" + t.term + "`" +
                    (beside.empty() ? "" : " beside " + beside) + ", e.g. " + UserJson(f.fields).dump() + " at " +
                    MomentText(f.moment) + ", who would " + (passes ? "pass" : "lock");
    none->example = UserJson(f.fields).dump();
    none->moment = MomentText(f.moment);
    none->passes = passes;
  } else {
    none->missing = "no user at any moment shows `" + t.term + "`" + (beside.empty() ? "" : " beside " + beside) +
                    (reason.empty() ? "" : " (" + reason + ")");
  }
  none->beside = beside;
}

// The suggestions that show term i: a partner beside a case where it
// decides (made first when there is none), or why there is none.
void SuggestForTerm(const Session& session, const Suggesting& s, size_t i, std::vector<Suggestion>* out) {
  const TermEffect& t = s.q.terms[i];
  Suggestion none;
  none.quillet = s.q.quillet;
  none.term = t.term;
  const CaseRun* base = DecidingCase(s, i);
  CaseRun first;
  std::string beside;
  if (base == nullptr) {
    if (!SuggestDeciding(session, s, t, &none, &first, out)) return;
    base = &first;
  } else {
    beside = base->file + ":" + std::to_string(base->line);
  }
  const an::Id want = Partner(s.m, base->terms, i);
  Found f;
  CaseRun partner;
  if (BoardUserFor(s.m.pool, s.m.board, s.solver, want, base->user, MomentOf(base->moment), &f) &&
      RunFound(session, f, s.q.quillet, s.dump, &partner) && Shows(s.e, s.terms, *base, partner, i)) {
    out->push_back(Line(f, s.q.quillet, partner, t.term, beside));
    return;
  }
  MissingPartner(s, t, want, *base, beside, f, &none);
  out->push_back(none);
}

}  // namespace

std::vector<Suggestion> SuggestCases(const Session& session, const ModuleDump& dump,
                                     const std::vector<QuilletEffect>& coverage, const std::vector<CaseRun>& runs) {
  std::vector<Suggestion> out;
  for (const QuilletEffect& q : coverage) {
    if (q.cases == 0 || q.Covered() == q.Total()) continue;
    const CompiledQuillet* compiled = dump.Find(q.quillet);
    if (compiled == nullptr) continue;
    const Expression e = Rebuild(compiled->code);
    const std::vector<int> terms = TermNodes(e);
    Model m;
    if (!ModelOf(session, dump, q, e, terms, &m)) continue;
    an::Solver solver(m.pool, m.board);
    const Suggesting s{dump, q, runs, e, terms, m, solver};
    for (size_t i = 0; i < q.terms.size(); ++i)
      if (!q.terms[i].covered && !q.terms[i].dead) SuggestForTerm(session, s, i, &out);
  }
  return out;
}

}  // namespace workbench

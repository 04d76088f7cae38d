// The dead terms of a Quillet: those whose replacement by 1 or by 0 changes
// no answer, each asked of the search as a formula of the difference.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"

namespace analysis {

Answer DeadTerms(Pool& pool, const Board& board, const std::string& quillet, Solver& solver,
                 std::vector<DeadTerm>* dead, std::string* reason, Limits limits) {
  long steps = 0, work = 0;
  const Check check = ModelCheck(pool, board, quillet);
  if (check.unknown) {
    *reason = check.reason;
    return Answer::Unknown;
  }
  std::vector<Term> terms = check.terms;
  auto span = [](const Term& t) { return t.last - t.first; };
  std::stable_sort(terms.begin(), terms.end(), [&](const Term& a, const Term& b) {
    return span(a) > span(b) || (span(a) == span(b) && a.first < b.first);
  });
  for (const Term& t : terms) {
    // A literal standing as a term is plain to see, and lint says what it reads.
    if (pool.IsConst(t.value)) continue;
    bool inside = false;
    for (const DeadTerm& d : *dead) inside = inside || (t.first >= d.term.first && t.last <= d.term.last);
    if (inside) continue;
    for (int32_t value : {0, 1}) {
      const std::map<size_t, int32_t> replace{{t.last, value}};
      const Check other = ModelCheck(pool, board, quillet, &replace);
      if (other.unknown) {
        *reason = other.reason;
        return Answer::Unknown;
      }
      World ignored;
      const Answer differs = solver.Find(pool.Differ(other.answer, check.answer), &ignored, reason);
      if (differs == Answer::Unknown) return Answer::Unknown;
      steps += solver.Steps();
      work += solver.Work();
      if (steps > limits.steps) {
        *reason = "the search for dead terms passed " + std::to_string(limits.steps) + " splits";
        return Answer::Unknown;
      }
      if (work > limits.work) {
        *reason = "the search for dead terms passed " + std::to_string(limits.work) + " units of work";
        return Answer::Unknown;
      }
      if (differs == Answer::No) {
        dead->push_back(DeadTerm{t, value});
        break;
      }
    }
  }
  return dead->empty() ? Answer::No : Answer::Yes;
}

}  // namespace analysis

// What the analysis finds in a Quillet for lint: that it never or always
// passes, with the likely cause, and its dead terms, each placed in its text.
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/workbench/board_analysis.h"
#include "app/workbench/dump.h"
#include "app/workbench/loads.h"
#include "app/workbench/quillet_analysis.h"
#include "compiler/fact_values.h"
#include "compiler/opcodes.h"

namespace workbench {

namespace an = analysis;

namespace {

uint32_t ClockFacts() {
  uint32_t mask = 0;
  for (const int32_t w : kFactWords.word)
    if (SubjectOfWord(w) != SUBJECT_USER) mask |= an::FactBit(w);
  return mask;
}

// Who a statement about facts of the mask is about.
std::string Nobody(uint32_t facts) {
  if ((facts & ~ClockFacts()) == 0) return "no moment has";
  if ((facts & ClockFacts()) == 0) return "no user has";
  return "no user at any moment has";
}

std::string Quoted(an::Pool& pool, const an::Term& t) { return "`" + pool.Text(t.value) + "`"; }

// What lint's analysis of one file may spend, its questions together: the
// bound of one question, so that lint of any file takes about a second at
// most. A question past what is left is unknown, and says nothing.
class Allowance {
 public:
  explicit Allowance(an::Solver& solver) : solver_(solver) {}
  an::Answer Find(an::Id expr) {
    if (left_ <= 0) return an::Answer::Unknown;
    an::Limits limits;
    limits.work = left_;
    solver_.SetLimits(limits);
    an::World ignored;
    std::string reason;
    const an::Answer answer = solver_.Find(expr, &ignored, &reason);
    left_ -= solver_.Work();
    return answer;
  }
  long Left() const { return left_; }

 private:
  an::Solver& solver_;
  long left_ = an::Limits::kWorkBound;
};

// Why a rule never passes: a term of its top AND that never holds, or two that never hold together.
std::string NeverCause(an::Pool& pool, Allowance& solver, const an::Check& check, size_t* at) {
  const std::vector<an::Term>& terms = check.conjuncts;
  if (terms.size() <= 24) {
    for (const an::Term& t : terms)
      if (solver.Find(t.value) == an::Answer::No) {
        *at = t.first;
        return Nobody(pool.at(t.value).facts) + " " + Quoted(pool, t);
      }
    for (size_t i = 0; i < terms.size(); ++i)
      for (size_t j = i + 1; j < terms.size(); ++j)
        if (solver.Find(pool.And(terms[i].value, terms[j].value)) == an::Answer::No) {
          *at = terms[i].first;
          const uint32_t facts = pool.at(terms[i].value).facts | pool.at(terms[j].value).facts;
          uint32_t day = 0;
          for (int32_t w : {SV_NOW, SV_TIME, SV_HOUR, SV_MINUTE}) day |= an::FactBit(w);
          return Nobody(facts) + " " + Quoted(pool, terms[i]) + " and " + Quoted(pool, terms[j]) +
                 ((facts & ~day) == 0 ? "; a window across midnight needs OR" : "");
        }
  }
  return "no user passes it at any moment";
}

// Why a rule always passes: a term of its top OR that always holds, or two that together always do.
std::string AlwaysCause(an::Pool& pool, Allowance& solver, const an::Check& check, size_t* at) {
  const std::vector<an::Term>& terms = check.disjuncts;
  if (terms.size() <= 24) {
    for (const an::Term& t : terms)
      if (solver.Find(pool.Not(t.value)) == an::Answer::No) {
        *at = t.first;
        return Quoted(pool, t) + " holds for every user at every moment";
      }
    for (size_t i = 0; i < terms.size(); ++i)
      for (size_t j = i + 1; j < terms.size(); ++j)
        if (solver.Find(pool.Not(pool.Or(terms[i].value, terms[j].value))) == an::Answer::No) {
          *at = terms[i].first;
          return Quoted(pool, terms[i]) + " or " + Quoted(pool, terms[j]) + " holds for every user at every moment";
        }
  }
  return "`" + pool.Text(check.answer) + "` holds for every user at every moment";
}

}  // namespace

// One pool and one search for the whole board: what one Quillet's questions
// learn (the expressions, the days' classes) serves the next.
struct BoardAnalysis::Impl {
  an::Board board;
  an::Pool pool;
  std::unique_ptr<an::Solver> solver;
};

BoardAnalysis::BoardAnalysis(const ModuleDump& dump)
    : impl_(std::make_unique<Impl>()) {
  BoardOfDump(dump, &impl_->board);
  impl_->solver = std::make_unique<an::Solver>(impl_->pool, impl_->board);
}

BoardAnalysis::~BoardAnalysis() = default;

std::vector<AnalysisNote> BoardAnalysis::Notes(const std::string& quillet, const std::string& text) {
  std::vector<AnalysisNote> notes;
  const an::Board& board = impl_->board;
  const an::BoardQuillet* q = board.Find(quillet);
  if (q == nullptr || q->faulty) return notes;
  an::Pool& pool = impl_->pool;
  an::Solver& solver = *impl_->solver;
  const an::Check check = an::ModelCheck(pool, board, q->name);
  // A check that always meets an error is reported by lint's own checks.
  if (check.unknown || check.fails) return notes;
  Allowance allowance(solver);
  const an::Answer canPass = allowance.Find(check.answer);
  const an::Answer canLock = canPass == an::Answer::Unknown ? canPass : allowance.Find(pool.Not(check.answer));
  size_t at = 0;
  if (canPass == an::Answer::No) {
    const std::string cause = NeverCause(pool, allowance, check, &at);
    notes.push_back({CodeOffset(text, q->code, at), "never passes: " + cause});
  } else if (canLock == an::Answer::No) {
    const std::string cause = AlwaysCause(pool, allowance, check, &at);
    notes.push_back({CodeOffset(text, q->code, at), "always passes: " + cause});
  } else if (canPass == an::Answer::Yes && canLock == an::Answer::Yes && allowance.Left() > 0) {
    std::vector<an::DeadTerm> dead;
    std::string reason;
    an::Limits each, all{2000, 20000};
    each.work = all.work = allowance.Left();
    solver.SetLimits(each);
    an::DeadTerms(pool, board, q->name, solver, &dead, &reason, all);
    for (const an::DeadTerm& d : dead) {
      const std::string source = TermSource(text, q->code, d.term.first, d.term.last);
      notes.push_back({CodeOffset(text, q->code, d.term.first),
                       DeadWords(DeadTerm{source.empty() ? pool.Text(d.term.value) : source, d.by, std::string::npos})});
    }
  }
  return notes;
}

}  // namespace workbench

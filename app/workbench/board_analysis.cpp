// What the analysis finds in a Quillet for lint: that it never or always
// passes, with the likely cause, and its dead terms, each placed in its text.
#include <string>
#include <unordered_map>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/workbench/board_analysis.h"
#include "app/workbench/dump.h"
#include "app/workbench/loads.h"
#include "app/workbench/quillet_analysis.h"
#include "compiler/fact_values.h"
#include "compiler/letter_case.h"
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

// What the analysis found of one rule, placed by code word index: it is the
// same for every Quillet with the same code words (and, where its run may
// nest checks, the same name), and is placed in each file's own text.
struct Found {
  size_t at = 0;        // the code word index it is placed at (a dead term: its first)
  std::string message;  // never or always passes: the whole note
  bool dead = false;    // a dead term, from `at` to `last`
  size_t last = 0;
  std::string text;  // the dead term as the analysis writes it, where its source is unknown
  int32_t by = 0;    // the value that replaces it
};

// Whether a run of the code may check another Quillet: a key test whose name
// is not pushed by a literal just before it (the name is worked out), or is
// pushed as a name with the board's prefix. Only such a run's answer hangs on
// which Quillet runs it (a cycle back to it, its remembered answers).
bool MayNest(const an::Board& board, const std::vector<int32_t>& code) {
  bool pushed = false;  // the last word was a push of a literal
  int32_t literal = 0;
  for (size_t i = 0; i < code.size();) {
    const int32_t word = code[i++];
    if (IsPushWord(word)) {
      if (i >= code.size()) break;
      pushed = true;
      literal = code[i++];
      continue;
    }
    if (IsNameTestWord(word) && ReadsOf(word) == READS_KEY) {
      if (!pushed) return true;
      const auto at = static_cast<size_t>(literal);
      if (literal >= 0 && at < board.strings.size() && StartsWithIgnoringCase(board.strings[at], board.prefix))
        return true;
    }
    pushed = false;
  }
  return false;
}

// The cache's key of a Quillet: its code words, each string-stack index that
// a name test takes at once written as its text (each load stores its own
// copy of a name, so one rule in two files pushes two indices), and its name
// where its run may nest checks. The board is the same for every question of
// one analysis. Each part is tagged, so two keys are equal only when their
// parts are.
std::string RuleKey(const an::Board& board, const an::BoardQuillet& q) {
  std::string key;
  auto add = [&key](char tag, int32_t v) {
    key += tag;
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  const std::vector<int32_t>& code = q.code;
  for (size_t i = 0; i < code.size();) {
    const int32_t word = code[i++];
    add('w', word);
    if (!IsPushWord(word) || i >= code.size()) continue;
    const int32_t operand = code[i++];
    const auto at = static_cast<size_t>(operand);
    if (word == OP_PUSHSTR && i < code.size() && IsNameTestWord(code[i]) && operand >= 0 && at < board.strings.size()) {
      const std::string& name = board.strings[at];
      add('s', static_cast<int32_t>(name.size()));
      key += name;
    } else {
      add('n', operand);
    }
  }
  if (MayNest(board, q.code)) {
    key += 'q';
    key += q.name;
  }
  return key;
}

}  // namespace

// One pool and one search for the whole board: what one Quillet's questions
// learn (the expressions, the days' classes) serves the next. A rule's
// findings are kept by its key, so a rule that many files hold is asked once.
struct BoardAnalysis::Impl {
  const HostSetup* setup = nullptr;  // the host of the module it asks where words stand
  an::Board board;
  an::Pool pool;
  std::unique_ptr<an::Solver> solver;
  std::unordered_map<std::string, std::vector<Found>> found;  // by RuleKey
  std::vector<Found> Find(const an::BoardQuillet& q);
};

BoardAnalysis::BoardAnalysis(const Session& session, const ModuleDump& dump) : impl_(std::make_unique<Impl>()) {
  impl_->setup = &session.setup;
  BoardOfDump(session, dump, &impl_->board);
  impl_->solver = std::make_unique<an::Solver>(impl_->pool, impl_->board);
}

BoardAnalysis::~BoardAnalysis() = default;

// Never passes, always passes, or the dead terms, of a Quillet that is not faulty.
std::vector<Found> BoardAnalysis::Impl::Find(const an::BoardQuillet& q) {
  std::vector<Found> notes;
  const an::Check check = an::ModelCheck(pool, board, q.name);
  // A check that always meets an error is reported by lint's own checks.
  if (check.unknown || check.fails) return notes;
  Allowance allowance(*solver);
  const an::Answer canPass = allowance.Find(check.answer);
  const an::Answer canLock = canPass == an::Answer::Unknown ? canPass : allowance.Find(pool.Not(check.answer));
  size_t at = 0;
  if (canPass == an::Answer::No) {
    const std::string cause = NeverCause(pool, allowance, check, &at);
    notes.push_back(Found{at, "never passes: " + cause, false, 0, "", 0});
  } else if (canLock == an::Answer::No) {
    const std::string cause = AlwaysCause(pool, allowance, check, &at);
    notes.push_back(Found{at, "always passes: " + cause, false, 0, "", 0});
  } else if (canPass == an::Answer::Yes && canLock == an::Answer::Yes && allowance.Left() > 0) {
    std::vector<an::DeadTerm> dead;
    std::string reason;
    an::Limits each, all{2000, 20000};
    each.work = all.work = allowance.Left();
    solver->SetLimits(each);
    an::DeadTerms(pool, board, q.name, *solver, &dead, &reason, all);
    for (const an::DeadTerm& d : dead)
      notes.push_back(Found{d.term.first, "", true, d.term.last, pool.Text(d.term.value), d.by});
  }
  return notes;
}

std::vector<AnalysisNote> BoardAnalysis::Notes(const std::string& quillet, const std::string& text) {
  std::vector<AnalysisNote> notes;
  const an::BoardQuillet* q = impl_->board.Find(quillet);
  if (q == nullptr || q->faulty) return notes;
  std::string key = RuleKey(impl_->board, *q);
  auto it = impl_->found.find(key);
  if (it == impl_->found.end()) it = impl_->found.emplace(std::move(key), impl_->Find(*q)).first;
  for (const Found& f : it->second) {
    if (!f.dead) {
      notes.push_back({CodeOffset(*impl_->setup, text, q->code, f.at), f.message});
      continue;
    }
    const std::string source = TermSource(*impl_->setup, text, q->code, f.at, f.last);
    notes.push_back({CodeOffset(*impl_->setup, text, q->code, f.at),
                     DeadWords(DeadTerm{source.empty() ? f.text : source, f.by, std::string::npos})});
  }
  return notes;
}

}  // namespace workbench

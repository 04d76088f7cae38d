// The model of a key check: the worlds of users and moments, the board as
// the analysis reads it, and the module's run followed over each program's
// expression with formulas for values.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/expression.h"
#include "compiler/fact_values.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "evaluator/evaluator.h"

namespace analysis {

namespace {

int32_t Bit(bool b) { return b ? 1 : 0; }

}  // namespace

// ---- Worlds ----------------------------------------------------------------------

void SetMoment(World* w, const Moment& m) {
  const int32_t weekday = Weekday(m.year, m.month, m.day);
  for (const int32_t word : kFactWords.word) {
    const FactReads reads = ReadsOf(word);
    if (SubjectOf(reads) == SUBJECT_MINUTE) w->Set(word, MinuteFact(reads, m.hour, m.minute));
    if (SubjectOf(reads) == SUBJECT_DAY) w->Set(word, DayFact(reads, m.year, m.month, m.day, weekday));
  }
}

namespace {
// The value of a fact of the user, from the user's fields as users.json gives them.
int32_t UserFact(FactReads reads, const User& u, const Moment& m) {
  const char sex = u.sex.empty() ? '\0' : u.sex[0];
  switch (reads) {
    case READS_AGE: return AgeOn(u.birthdate, m.year, m.month, m.day);
    case READS_SEX_M: return Bit(sex == 'M');
    case READS_SEX_F: return Bit(sex == 'F');
    case READS_CREDITS: return static_cast<int32_t>(u.credits);
    case READS_BAUD: return static_cast<int32_t>(u.baud);
    case READS_DAYS: return static_cast<int32_t>(u.days);
    case READS_CHANNEL: return static_cast<int32_t>(u.channel);
    case READS_CHGROUP: return static_cast<int32_t>(u.group);
    case READS_ANSI: return Bit(u.ansi);
    case READS_CSGUI: return Bit(u.csgui);
    case READS_EXEMPT: return Bit(u.exempt);
    case READS_TERMINAL: return Bit(u.terminal);
    case READS_AA: return Bit(u.aa);
    case READS_CS: return Bit(u.cs);
    case READS_CLOCK:  // the moment's and the name tests' are not read here
    case READS_HOUR:
    case READS_MINUTE:
    case READS_TODAY:
    case READS_YEAR:
    case READS_MONTH:
    case READS_DATE:
    case READS_WEEKDAY:
    case READS_CLASS:
    case READS_KEY:
    case READS_PAGE:
    case READS_PARENT_PAGE:
    case READS_NOTHING: break;
  }
  return 0;
}
}  // namespace

World WorldOf(const User& u, const Moment& m) {
  World w;
  SetMoment(&w, m);
  for (const int32_t word : kFactWords.word)
    if (SubjectOfWord(word) == SUBJECT_USER) w.Set(word, UserFact(ReadsOf(word), u, m));
  for (const int32_t word : kNameTestWords.word) w.known |= FactBit(word);
  w.cls = u.cls;
  w.page = u.page;
  w.parentPage = u.parentPage;
  for (const std::string& k : u.keys) w.keys[LowerCased(k)] = true;
  w.allKeys = true;
  return w;
}

void Concrete(const World& w, const Moment& otherwise, User* user, Moment* moment) {
  *moment = otherwise;
  if (w.Known(SV_HOUR)) {
    moment->hour = w.fact[FactSlot(SV_HOUR)];
    moment->minute = w.fact[FactSlot(SV_MINUTE)];
  }
  if (w.Known(SV_YEAR)) {
    moment->year = w.fact[FactSlot(SV_YEAR)];
    moment->month = w.fact[FactSlot(SV_MONTH)];
    moment->day = w.fact[FactSlot(SV_DATE)];
  }
  *user = User{};
  if (w.Known(SV_AGE) && w.fact[FactSlot(SV_AGE)] != 0)
    BirthdateFor(w.fact[FactSlot(SV_AGE)], moment->year, moment->month, moment->day, &user->birthdate);
  if (w.Known(SV_MALE)) user->sex = w.fact[FactSlot(SV_MALE)] != 0 ? "M" : w.fact[FactSlot(SV_FEMALE)] != 0 ? "F" : "";
  auto number = [&](int32_t word) -> int64_t { return w.Known(word) ? w.fact[FactSlot(word)] : 0; };
  user->credits = number(SV_CREDITS);
  user->baud = number(SV_BAUD);
  user->days = number(SV_DAYS);
  user->channel = number(SV_CHANNEL);
  user->group = number(SV_CHGROUP);
  user->ansi = number(SV_ANSI) != 0;
  user->csgui = number(SV_CSGUI) != 0;
  user->exempt = number(SV_EXEMPT) != 0;
  user->terminal = number(SV_TERMINAL) != 0;
  user->aa = number(SV_AA) != 0;
  user->cs = number(SV_CS) != 0;
  if (w.Known(SV_CLASS)) user->cls = UpperCased(w.cls);
  if (w.Known(SV_PAGENAME)) user->page = UpperCased(w.page);
  if (w.Known(SV_PPAGENAME)) user->parentPage = UpperCased(w.parentPage);
  for (const auto& [k, held] : w.keys)
    if (held) user->keys.push_back(UpperCased(k));
}

int64_t Board::LongestProgram() const {
  // Recomputed when nothing is cached yet or when the number of quillets differs from the one last
  // indexed.
  if (longest_ < 0 || indexed_ != quillets.size()) {
    longest_ = 0;
    for (const BoardQuillet& q : quillets) longest_ = std::max<int64_t>(longest_, static_cast<int64_t>(q.code.size()));
    Find("");  // keeps the index in step with the count
  }
  return longest_;
}

// The result points into the quillets vector, so it is good only until that vector is changed. A
// name that isn't on the board gives null.
const BoardQuillet* Board::Find(const std::string& name) const {
  if (indexed_ != quillets.size() || index_.empty()) {
    index_.clear();
    for (size_t i = quillets.size(); i-- > 0;) index_[LowerCased(quillets[i].name)] = i;  // the first of the walk wins
    indexed_ = quillets.size();
  }
  const auto it = index_.find(LowerCased(name));
  return it != index_.end() ? &quillets[it->second] : nullptr;
}

// ---- The key check followed -----------------------------------------------------------

namespace {

constexpr int kNestLimit = NEST_LIMIT;
constexpr int32_t kEmptyStack = EMPTY_STACK;
constexpr int64_t kCheckBudget = CHECK_BUDGET;

struct Item {
  Id value;
  size_t first, last;           // code word indices of the Quillet's own words that made it
  std::vector<Term> ands, ors;  // the terms it joins, when it is an AND or an OR
};

class Run {
 public:
  Run(Pool& pool, const Board& board, const std::map<size_t, int32_t>* replace)
      : pool_(pool), board_(board), replace_(replace), maxCount_(board.LongestProgram()) {}

  // The host's key check of a key with the prefix: the module's entry. The
  // first error decides the outermost check: it answers 0, and every nested
  // check after it answers 0 at once. Whether a check meets an error does not
  // hang on the user or the moment (every word of a program runs, in order),
  // so the failure is a constant of the check.
  Id Key(const std::string& key) {
    const bool nested = depth_ > 0;
    if (nested && failed_) return pool_.Const(0);
    const int64_t outerTop = top_;
    const std::string rest = key.size() < board_.prefix.size() ? "" : key.substr(board_.prefix.size());
    const BoardQuillet* q = board_.Find(rest);
    Id answer = pool_.Const(0);
    if (q == nullptr)
      Fail();
    else
      answer = CheckQuillet(q, nested);
    if (failed_) answer = pool_.Const(0);
    if (nested) top_ = outerTop;
    return answer;
  }

  bool unknown = false;
  std::string reason;
  std::vector<Term> terms, conjuncts, disjuncts;
  const BoardQuillet* outer = nullptr;
  bool Failed() const { return failed_; }

 private:
  void Fail() { failed_ = true; }

  void Unknown(const std::string& why) {
    if (!unknown) reason = why;
    unknown = true;
  }

  // Refusals where the check stands come first, then the answer remembered in
  // this outermost check, then the budget of code words and key-name bytes.
  Id CheckQuillet(const BoardQuillet* q, bool nested) {
    if (q->faulty) {
      Fail();
      return pool_.Const(0);
    }
    const int64_t floor = nested ? top_ : -1;
    // Comes before the remembered answers, so a Quillet already answered at a shallow place still
    // fails when it is named again past the nesting limit.
    if (!MayRun(q, floor)) return pool_.Const(0);
    if (nested) {
      // A remembered answer returns before WithinBudget, so naming the same Quillet twice is
      // charged once.
      if (auto it = remembered_.find(q); it != remembered_.end()) return it->second;
      if (!WithinBudget(q)) return pool_.Const(0);
    }
    chain_.push_back(q);
    ++depth_;
    const Id answer = RunProgram(q, floor);
    --depth_;
    chain_.pop_back();
    if (nested && !failed_) remembered_[q] = answer;
    return answer;
  }

  // The module's own cost of a run: its code words and the bytes of the key
  // names it tests.
  int64_t Cost(const BoardQuillet* q) const {
    return RunCost(q->code.data(), static_cast<int32_t>(q->code.size()), [this](int32_t index) -> int64_t {
      const auto at = static_cast<size_t>(index);
      return index >= 0 && at < board_.strings.size() ? static_cast<int64_t>(board_.strings[at].size()) : -1;
    });
  }

  bool WithinBudget(const BoardQuillet* q) {
    if (spent_ < 0) spent_ = Cost(chain_.front());
    spent_ += Cost(q);
    if (spent_ <= kCheckBudget) return true;
    Fail();
    return false;
  }

  bool MayRun(const BoardQuillet* q, int64_t floor) {
    // A Quillet already on the chain would check itself without end, directly or through others,
    // so it is refused like one nested too deep.
    if (std::find(chain_.begin(), chain_.end(), q) != chain_.end() || depth_ >= kNestLimit) {
      Fail();
      return false;
    }
    const int64_t count = static_cast<int64_t>(q->code.size());
    // The highest stack index if every word pushed a value. An outermost program of 5 words
    // reaches index 4 from floor -1, and so needs 5 places; the tests use this bound, not the
    // depth really reached.
    const int64_t top = floor + count;
    if (count > maxCount_ || top + 1 > maxCount_ * kNestLimit || top > INT16_MAX) {
      Fail();
      return false;
    }
    return true;
  }

  // The expression of a Quillet's code words, read once a check.
  const Expression& TreeOf(const BoardQuillet* q) {
    auto [it, added] = trees_.try_emplace(q);
    if (added) it->second = Rebuild(q->code);
    return it->second;
  }

  // The words run in the order of the expression's nodes, each after its
  // operands; a missing operand fails the check and counts EMPTY_STACK.
  Id RunProgram(const BoardQuillet* q, int64_t floor) {
    if (outer == nullptr) outer = q;
    const bool own = q == outer && depth_ == 1;
    const Expression& e = TreeOf(q);
    std::vector<Item> items(e.nodes.size());
    int64_t depth = 0;  // values on the work stack
    for (size_t n = 0; n < e.nodes.size(); ++n) {
      const Node& node = e.nodes[n];
      if (node.word == 0) {
        Fail();
        items[n] = Item{pool_.Const(kEmptyStack), SIZE_MAX, 0, {}, {}};
        continue;
      }
      for (int kid : node.kids) depth -= e.nodes[static_cast<size_t>(kid)].word != 0 ? 1 : 0;
      items[n] = RunWord(node, items, own, floor + depth);
      if (own && replace_ != nullptr)
        if (auto r = replace_->find(node.at); r != replace_->end()) items[n].value = pool_.Const(r->second);
      ++depth;
    }
    if (e.roots.size() == 1) {
      const Item& left = items[static_cast<size_t>(e.roots[0])];
      if (own) {
        conjuncts = left.ands;
        disjuncts = left.ors;
      }
      return pool_.Truth(left.value);
    }
    Fail();  // an empty stack or values left over, whatever they are
    return pool_.Const(0);
  }

  // The value one word leaves, from its operands' items; top is the work
  // stack's top below it once its operands are taken.
  Item RunWord(const Node& node, const std::vector<Item>& items, bool own, int64_t top) {
    Item out{-1, node.at, node.at, {}, {}};
    for (int kid : node.kids) out.first = std::min(out.first, items[static_cast<size_t>(kid)].first);
    auto kid = [&](size_t k) -> const Item& { return items[static_cast<size_t>(node.kids[k])]; };
    if (IsPushWord(node.word)) {
      out.value = pool_.Const(node.operand);
    } else if (IsOperatorWord(node.word)) {
      const size_t arity = node.kids.size();
      out.value = pool_.Op(node.word, kid(0).value, arity > 1 ? kid(1).value : -1, arity > 2 ? kid(2).value : -1);
      if (own && (node.word == OP_AND || node.word == OP_OR))
        for (size_t k = 0; k < 2; ++k) Join(node.word, kid(k), &out);
    } else if (IsFactWord(node.word)) {
      out.value = pool_.Fact(node.word);
    } else {
      out.value = Named(node.word, kid(0).value, top);
    }
    return out;
  }

  // An operand of the Quillet's own AND or OR: one of its terms, and the
  // terms it joins itself when it is the same operator.
  void Join(int32_t word, const Item& operand, Item* out) {
    if (operand.first == SIZE_MAX) return;
    const Term term{operand.first, operand.last, operand.value};
    terms.push_back(term);
    std::vector<Term>& joined = word == OP_AND ? out->ands : out->ors;
    const std::vector<Term>& inner = word == OP_AND ? operand.ands : operand.ors;
    if (inner.empty())
      joined.push_back(term);
    else
      joined.insert(joined.end(), inner.begin(), inner.end());
  }

  Id Named(int32_t word, Id index, int64_t top) {
    if (!pool_.IsConst(index)) {
      Unknown("a name test takes its name from a value that is no literal");
      return pool_.Const(0);
    }
    const int32_t i = pool_.at(index).value;
    if (i < 0 || static_cast<size_t>(i) >= board_.strings.size()) return pool_.Const(0);
    const std::string& name = board_.strings[static_cast<size_t>(i)];
    if (ReadsOf(word) == READS_KEY && StartsWithIgnoringCase(name, board_.prefix) &&
        name.size() >= board_.prefix.size()) {
      top_ = top;
      return Key(name);
    }
    return pool_.Named(word, name);
  }

  Pool& pool_;
  const Board& board_;
  const std::map<size_t, int32_t>* replace_;
  bool failed_ = false;
  int64_t spent_ = -1;  // the cost of the runs counted against the budget; -1 before the first nested one
  int depth_ = 0;
  int64_t top_ = -1;
  int64_t maxCount_ = 0;
  std::vector<const BoardQuillet*> chain_;
  std::map<const BoardQuillet*, Id> remembered_;
  std::unordered_map<const BoardQuillet*, Expression> trees_;
};

}  // namespace

Check ModelCheck(Pool& pool, const Board& board, const std::string& quillet, const std::map<size_t, int32_t>* replace) {
  Run run(pool, board, replace);
  Check check;
  check.answer = run.Key(board.prefix + quillet);
  check.unknown = run.unknown;
  check.reason = run.reason;
  check.terms = run.terms;
  check.conjuncts = run.conjuncts;
  check.disjuncts = run.disjuncts;
  check.fails = run.Failed();
  return check;
}

bool ModelAnswer(Pool& pool, const Board& board, Id answer, const User& user, const Moment& moment) {
  // WorldOf decides every fact, as Value requires, so the result needs no search.
  return pool.Value(answer, WorldOf(user, moment), board.nopgdef, board.noppdef) != 0;
}

}  // namespace analysis

// The analysis: what a Quillet can answer for every possible user and moment.
//
// A key check is modelled from the code words the module holds: the run is
// followed word by word as the module runs it, with each value a formula
// over the facts (the user's fields and the clock) instead of a number, and
// nested key checks followed through the Quillets they name with the module's
// refusals, remembered answers and failures. The answer of a check is one
// formula that is 1 where the check passes.
//
// Questions about an expression (can it be 1? can it be 0?) are decided by a
// search that splits one fact at a time into the classes of values that give
// the same rest: the values between the literals the expression compares a
// fact with; the minutes of a day and the days of 1980 to 2107 grouped by
// what every clock term gives on them; each class, page and sex the
// expression names and one for all others; held or not for each key. Each
// split is exact, so a "no" is a proof over every value the host can give,
// and a "yes" comes with the user and moment that show it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/opcodes.h"

namespace analysis {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

// ---- The board -------------------------------------------------------------

struct BoardQuillet {
  std::string name;
  std::vector<int32_t> code;
  bool faulty = false;  // its last load did not compile cleanly: every check of it fails
};

// What the module holds, as the analysis reads it.
struct Board {
  std::string prefix;                                       // KEYPFX
  int32_t nopgdef = 0;                                      // the page test's answer for an empty page name
  int32_t noppdef = 0;                                      // the same for the parent page
  std::vector<BoardQuillet> quillets;                       // registry order
  std::vector<std::string> strings;                         // the string stack
  const BoardQuillet* Find(const std::string& name) const;  // ignoring case
  int64_t LongestProgram() const;                           // code words of the longest program

 private:
  mutable int64_t longest_ = -1;
  mutable std::unordered_map<std::string, size_t> index_;  // folded name -> quillet, made at the first Find
  mutable size_t indexed_ = 0;                             // quillets when it was made
};

// ---- Users and moments -------------------------------------------------------

// A user as users.json gives one: the fields the module reads.
struct User {
  std::string cls, sex, birthdate, page, parentPage;
  int64_t credits = 0, days = 0, baud = 0, channel = 0, group = 0;
  bool exempt = false, ansi = false, csgui = false, terminal = false, aa = false, cs = false;
  std::vector<std::string> keys;
};

struct Moment {
  int year = kFirstYear, month = 1, day = 1, hour = 0, minute = 0;
};

// Days are counted from 1 January 1980 (0) to 31 December 2107.
int DayCount();
int DayIndex(int year, int month, int day);  // -1 outside the span
void DayOfIndex(int index, int* year, int* month, int* day);
std::string DateText(int index);            // "YYYY-MM-DD"
std::string ClockText(int minute);          // "HH:MM" of a minute of the day
int Weekday(int year, int month, int day);  // 0 Sunday
int MonthDays(int year, int month);
// $AGE for a birth-date field (as users.json accepts it) on a date, as the module computes it.
int32_t AgeOn(const std::string& birthdate, int year, int month, int day);
// The birth-date field that gives age on that date; false when none does.
bool BirthdateFor(int32_t age, int year, int month, int day, std::string* birthdate);
// The lowest and highest $AGE any birth date gives on that date.
void AgeBounds(int year, int month, int day, int32_t* low, int32_t* high);

// ---- Formulas ------------------------------------------------------------------

// What a check answers, as formulas over the facts: made once each in a pool
// (the same formula is the same Id), folded as they are made. The code words
// themselves are read by expression.h; the model turns each node of that
// expression into the formula of the value it leaves.
using Id = int32_t;
enum class Kind : uint8_t { Const, Fact, Named, Op };

// Facts by code word, as bits of a mask: each fact's place among the facts
// of the opcode list, then each name test's after them.
static_assert(kFactCount + kNameTestCount <= 32, "every fact and name test has a bit of a 32-bit mask");
constexpr uint32_t FactBit(int32_t word) {
  const int slot = FactSlot(word);
  if (slot < 0) return 0u;
  return 1u << (IsNameTestWord(word) ? static_cast<int>(kFactCount) + slot : slot);
}

// A literal, a fact, a name test of one name, or an operator over formulas.
struct Formula {
  Kind kind;
  int32_t word;   // fact or operator code word; the named kind
  int32_t value;  // Const: the value; Named: the index of the folded name
  Id a = -1, b = -1, c = -1;
  uint32_t facts = 0;    // the facts it reads
  bool boolean = false;  // its value is 0 or 1
  int32_t size = 1;      // formulas below it, itself included (shared ones counted again, capped)
};

// A partial world: the facts decided so far. A fact not decided stays in the
// expression.
// The decided keys of a world, folded name -> held, in name order. Kept in
// one sorted block, not a tree: the search copies a world at every split, and
// a block of short names copies in one allocation where a tree takes one a key.
class KeySet {
 public:
  using Entry = std::pair<std::string, bool>;
  using const_iterator = std::vector<Entry>::const_iterator;
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const_iterator find(const std::string& name) const {
    const auto at = LowerBound(name);
    return at != entries_.end() && at->first == name ? at : entries_.end();
  }
  bool& operator[](const std::string& name) {
    auto at = LowerBound(name);
    if (at == entries_.end() || at->first != name) at = entries_.insert(at, Entry{name, false});
    return at->second;
  }

 private:
  std::vector<Entry>::iterator LowerBound(const std::string& name) {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const Entry& e, const std::string& n) { return e.first < n; });
  }
  std::vector<Entry>::const_iterator LowerBound(const std::string& name) const {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const Entry& e, const std::string& n) { return e.first < n; });
  }
  std::vector<Entry> entries_;
};

struct World {
  uint32_t known = 0;             // FactBit of the decided facts (named kinds: all their names)
  int32_t fact[kFactCount] = {};  // by FactSlot
  std::string cls, page, parentPage;
  KeySet keys;           // folded name -> held, for the keys decided
  bool allKeys = false;  // keys not in the map are not held
  bool Known(int32_t word) const { return (known & FactBit(word)) != 0; }
  void Set(int32_t word, int32_t v) {
    known |= FactBit(word);
    fact[FactSlot(word)] = v;
  }
};

// A world where every fact is decided: the user at the moment.
World WorldOf(const User& user, const Moment& moment);
// The clock facts of a moment, added to world.
void SetMoment(World* world, const Moment& moment);

class Pool {
 public:
  Id Const(int32_t v);
  Id Fact(int32_t word);
  Id Named(int32_t word, const std::string& name);
  Id Op(int32_t word, Id a, Id b = -1, Id c = -1);
  Id Truth(Id a);  // 1 when a is nonzero
  Id Not(Id a) { return Op(OP_NOT, a); }
  Id And(Id a, Id b) { return Op(OP_AND, a, b); }
  Id Or(Id a, Id b) { return Op(OP_OR, a, b); }
  Id Differ(Id a, Id b);  // 1 where the truths of a and b differ

  const Formula& at(Id id) const { return nodes_[static_cast<size_t>(id)]; }
  bool IsConst(Id id) const { return at(id).kind == Kind::Const; }
  const std::string& NameOf(const Formula& n) const { return names_[static_cast<size_t>(n.value)]; }
  size_t size() const { return nodes_.size(); }
  // Its work so far, for the search's bound, in the units of Limits::work:
  // a node visited costs kVisitUnits, a node looked up kAddUnits (a probe of
  // a large table misses the cache), a node made kNewUnits more (fresh memory).
  long Work() const { return work_; }
  static constexpr long kVisitUnits = 2, kAddUnits = 30, kNewUnits = 150;

  // The expression with every decided fact of world put in; the named tests
  // with their board options.
  Id Put(Id id, const World& world, int32_t nopgdef, int32_t noppdef);
  // The expression with each comparison of a fact with literals that the
  // fact's range of values decides (`$NOW != 150315`) replaced by its value.
  Id Settle(Id id);
  // The value of an expression whose facts world decides (all of them).
  int32_t Value(Id id, const World& world, int32_t nopgdef, int32_t noppdef) const;
  // Infix text, for descriptions.
  std::string Text(Id id) const;

 private:
  Id Add(Formula formula);
  Id PutNode(Id id, const World& world, int32_t nopgdef, int32_t noppdef);
  int32_t ValueNode(Id id, const World& world, int32_t nopgdef, int32_t noppdef) const;
  std::vector<Formula> nodes_;
  std::vector<uint32_t> stamp_;  // Put's memo: the call that filled each entry
  std::vector<Id> memo_;
  mutable std::vector<uint32_t> valueStamp_;  // Value's memo, the same way
  mutable std::vector<int32_t> valueMemo_;
  mutable uint32_t valueEpoch_ = 0;
  uint32_t epoch_ = 0;
  long work_ = 0;
  std::vector<Id> index_;  // an open table of the nodes by their hash: -1 where empty
  std::vector<std::string> names_;
  std::unordered_map<std::string, int32_t> nameIndex_;
};

// ---- Key checks -----------------------------------------------------------------

// A term of the checked Quillet: an operand of AND or OR, by the code word
// indices of its first fact or literal and of the word that makes it.
struct Term {
  size_t first = 0, last = 0;
  Id value = -1;  // what it gives
};

struct Check {
  Id answer = -1;                          // 1 where the check passes
  bool fails = false;                      // every check meets an error
  std::vector<Term> conjuncts, disjuncts;  // the terms of the rule's top AND, or of its top OR
  bool unknown = false;
  std::string reason;  // why it is unknown
  std::vector<Term> terms;
};

// The host's key check of the Quillet's key. With replace, the value the word
// at that code word index of the Quillet's own program pushes is replaced.
Check ModelCheck(Pool& pool, const Board& board, const std::string& quillet,
                 const std::map<size_t, int32_t>* replace = nullptr);

// ---- Questions ------------------------------------------------------------------

// The bounds of one question. Work and memory are counted by the search
// itself as it goes (not read from a clock or the system), so a question
// answers alike on every machine; past a bound it is Unknown.
struct Limits {
  long steps = 200000;                  // splits of one search
  long points = 20000;                  // value combinations of facts compared with each other
  long work = kWorkBound;               // units of work, each about one expression node evaluated
  int64_t memory = int64_t{256} << 20;  // bytes the search holds for one question

  // About one second: 0.3 to 1.2 s on the hardest rules measured, on the
  // 15-core machine the project is built on (Release build).
  static constexpr long kWorkBound = 200000000;
};

// One way for an expression to be 1: the decided facts and, in words, the
// class each split took.
struct Region {
  World world;
  std::vector<std::string> words;
};

enum class Answer { Yes, No, Unknown };

class Solver {
 public:
  Solver(Pool& pool, const Board& board, const Limits& limits = {});
  ~Solver();
  // Splits the last question took, and its units of work.
  long Steps() const;
  long Work() const;
  // The units of work of every question it has asked, beyond those the pool
  // counts (Pool::Work): what a run of questions spends is the pool's growth
  // in units and these.
  long OwnWork() const;
  // The bounds of the questions from now on.
  void SetLimits(const Limits& limits);
  // Examples are taken as near this moment as they can be.
  void SetHome(const Moment& moment);
  // Whether expr can be 1, with one world where it is.
  Answer Find(Id expr, World* example, std::string* reason);
  // The ways expr can be 1, at most max of them; *more when there were more.
  Answer Regions(Id expr, size_t max, std::vector<Region>* regions, bool* more, std::string* reason);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The terms of a Quillet whose replacement by 1 or by 0 changes no answer
// for any user at any moment: the outermost ones, none inside another, and
// none that is a literal. The
// search of all terms together stops after limits.steps splits or
// limits.work units: Unknown, with the terms found so far.
struct DeadTerm {
  Term term;
  int32_t by = 0;  // the value that replaces it
};
Answer DeadTerms(Pool& pool, const Board& board, const std::string& quillet, Solver& solver,
                 std::vector<DeadTerm>* dead, std::string* reason, Limits limits = {});

// The user and moment of a world: every undecided fact gets its default, and
// the moment given where the clock is undecided.
void Concrete(const World& world, const Moment& otherwise, User* user, Moment* moment);

// The answer the model gives for the user at the moment.
bool ModelAnswer(Pool& pool, const Board& board, Id answer, const User& user, const Moment& moment);

}  // namespace analysis

// The search's own parts, shared by its files and by no other folder (the
// analysis's face is analysis.h): the search itself with its bounds and its
// walks over formulas (solver.cpp), the splits of the clock's facts, by
// minutes of the day and classes of days (split_clock.cpp), and the splits of
// the user's facts, numbers, sex, flags, names and keys (split_user.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/analysis/analysis.h"
#include "compiler/fact_values.h"
#include "compiler/opcodes.h"

namespace analysis {

// The facts of the time of day, and of the date.
constexpr uint32_t FactsAbout(FactSubject subject) {
  uint32_t mask = 0;
  for (const int32_t w : kFactWords.word)
    if (SubjectOfWord(w) == subject) mask |= FactBit(w);
  return mask;
}
inline constexpr uint32_t kMinuteFacts = FactsAbout(SUBJECT_MINUTE);
inline constexpr uint32_t kDateFacts = FactsAbout(SUBJECT_DAY);
// The user's facts the search splits by value: the numbers, and the flags
// (the two sexes are split together). Only the first row of what a fact
// reads is ever in an expression (the model gives the others its word).
template <bool flags>
constexpr auto UserFacts() {
  std::array<int32_t, kFactCount> out{};
  size_t n = 0;
  for (const OpcodeInfo& row : kOpcodes) {
    if (row.role != ROLE_FACT || SubjectOf(row.reads) != SUBJECT_USER) continue;
    if (row.reads == READS_SEX_M || row.reads == READS_SEX_F) continue;
    bool first = true;
    for (const OpcodeInfo& before : kOpcodes)
      if (&before < &row && before.role == ROLE_FACT && before.reads == row.reads) first = false;
    if (first && (row.value == VALUE_YESNO) == flags) out[n++] = row.code;
  }
  return std::pair{out, n};
}
inline constexpr auto kIntFactList = UserFacts<false>();
inline constexpr auto kFlagFactList = UserFacts<true>();
inline const std::vector<int32_t> kIntFacts(kIntFactList.first.begin(),
                                            kIntFactList.first.begin() + kIntFactList.second);
inline const std::vector<int32_t> kFlagFacts(kFlagFactList.first.begin(),
                                             kFlagFactList.first.begin() + kFlagFactList.second);

// A bound of a question passed: thrown to the question's entry.
struct LimitReached {
  std::string reason;
};

struct Domain {
  int64_t low, high;
};

// The values a fact takes: its row's range; the age's is the span of ages
// of the days the host can give.
Domain StaticDomain(int32_t word);

inline bool IsNumberFact(int32_t word) {
  return std::find(std::begin(kIntFacts), std::end(kIntFacts), word) != std::end(kIntFacts);
}
inline bool IsDateFact(int32_t word) { return (FactBit(word) & kDateFacts) != 0; }
inline bool IsLogic(int32_t op) { return op == OP_AND || op == OP_OR || op == OP_NOT; }

// How a term's value reaches the rest of the expression: as a truth (an
// operand of AND, OR or NOT, or the question itself), by its order with the
// literals it is compared with, by its order with operands whose values lie
// in a known range, or exactly, for anything else. Values that agree on each
// of these leave the same rest, so they fall in one class of a split.
struct Uses {
  bool truth = false, exact = false;
  std::vector<int64_t> literals;  // ascending
  std::vector<Domain> ranges;
  size_t Parts() const { return exact ? 1 : (truth ? 1 : 0) + (literals.empty() ? 0 : 1) + ranges.size(); }
  // Part i of the class of value v.
  int64_t Part(int64_t v, size_t i) const {
    if (exact) return v;
    if (truth && i-- == 0) return v != 0 ? 1 : 0;
    if (!literals.empty() && i-- == 0) {
      const auto at = std::lower_bound(literals.begin(), literals.end(), v);
      return (at - literals.begin()) * 2 + (at != literals.end() && *at == v ? 1 : 0);
    }
    const Domain& r = ranges[i];
    return std::clamp<int64_t>(v, r.low - 1, r.high + 1);
  }
  void Append(int64_t v, std::vector<int64_t>* key) const {
    for (size_t i = 0; i < Parts(); ++i) key->push_back(Part(v, i));
  }
  // What the uses are, for keys of caches.
  void Describe(std::vector<int64_t>* key) const {
    key->push_back(exact ? -2 : truth ? -3 : -4);
    key->push_back(static_cast<int64_t>(literals.size()));
    key->insert(key->end(), literals.begin(), literals.end());
    for (const Domain& r : ranges) {
      key->push_back(r.low);
      key->push_back(r.high);
    }
  }
};

// Days split into classes: each class's combos and its day nearest the home day.
struct DayClasses {
  std::vector<std::vector<int>> combos;
  std::vector<int> representative;
};

// "a, b or c"
std::string Either(const std::vector<std::string>& items, const char* last = " or ");

// The words of a split's class, made only when a region is said.
using Say = std::shared_ptr<const std::function<std::string(const std::vector<int>&)>>;
struct Said {
  Say say;
  std::vector<int> ids;
};

// The search's state: its bounds and what it has spent, its caches, and
// the splits, one kind of fact each.
struct Solver::Impl {
  Pool& pool;
  const Board& board;
  Limits limits;
  long steps = 0;

  struct State {
    World world;
    bool day = false;
    int32_t ageLow = 0, ageHigh = 0;
    std::vector<Said> said;  // how each split the way here took is said
  };
  struct Branch {
    World delta;
    Id child;
    State state;
    Said said;
  };
  std::set<std::tuple<Id, int32_t, int32_t>> empty;  // rests that cannot be 1

  int homeDay = 0, homeMinute = 0;  // examples are taken near the home moment
  bool wantWords = false;           // regions are said in words
  std::unordered_map<Id, std::vector<int32_t>> dayValues;

  // What one question has spent, counted as it goes: work in units of about
  // one expression node evaluated, memory in bytes the search holds for it.
  long work = 0;           // units spent outside the pool
  long charged = 0;        // the same, over every question
  long poolWork = 0;       // the pool's units when the question began
  size_t poolNodes = 0;    // its nodes then
  int64_t cacheBytes = 0;  // the caches: the days' values and classes, the rests found impossible
  int64_t cacheAtStart = 0;
  int64_t liveBytes = 0;  // branches made and not yet searched

  static constexpr int64_t kNodeBytes = 112;  // a node, its place in the index and in Put's memo
  static constexpr int64_t kMemoBytes = 64;   // a rest found impossible

  int64_t Memory() const {
    return static_cast<int64_t>(pool.size() - poolNodes) * kNodeBytes + (cacheBytes - cacheAtStart) + liveBytes;
  }
  long Work() const { return work + (pool.Work() - poolWork); }
  // A branch made: a world copied, merged and placed.
  static constexpr long kBranchUnits = 200;

  // A new question: nothing spent. Caches that grew past half the memory
  // bound are dropped, so that a long run of questions stays within it too.
  void Begin();

  // Spends units of work; past either bound the question is unknown.
  void Charge(long units);

  // Branches held while the search goes below them.
  struct Held {
    Impl& impl;
    int64_t bytes;
    Held(Impl& i, const std::vector<Branch>& branches) : impl(i), bytes(0) {
      for (const Branch& b : branches)
        bytes += static_cast<int64_t>(sizeof(Branch)) +
                 64 * static_cast<int64_t>(b.state.world.keys.size() + b.state.said.size());
      impl.liveBytes += bytes;
      impl.Charge(static_cast<long>(branches.size()));
    }
    ~Held() { impl.liveBytes -= bytes; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  };
  std::map<std::vector<int64_t>, DayClasses> dayClasses;

  Impl(Pool& p, const Board& b, const Limits& l) : pool(p), board(b), limits(l) {}

  std::tuple<Id, int32_t, int32_t> MemoKey(Id f, const State& s) const;

  Id PutDelta(Id f, const World& delta) { return pool.Put(f, delta, board.nopgdef, board.noppdef); }

  // The largest subexpressions that read only facts of mask.
  std::vector<Id> Pure(Id f, uint32_t mask);

  int32_t Eval(Id id, const int32_t* facts) const;

  // Each node once, parents before kids.
  std::vector<uint32_t> seen;
  uint32_t walks = 0;
  void Walk(Id f, const std::function<void(Id, const Formula&)>& visit);
  // The same, going below a node only where visit says so.
  template <typename Visit>
  void WalkWhile(Id f, const Visit& visit) {
    if (++walks == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      walks = 1;
    }
    if (seen.size() < pool.size()) seen.resize(pool.size(), 0);
    std::vector<Id> todo{f};
    while (!todo.empty()) {
      const Id id = todo.back();
      todo.pop_back();
      if (seen[static_cast<size_t>(id)] == walks) continue;
      seen[static_cast<size_t>(id)] = walks;
      const Formula& n = pool.at(id);
      if (visit(id, n) && n.kind == Kind::Op) {
        todo.push_back(n.a);
        if (n.b >= 0) todo.push_back(n.b);
        if (n.c >= 0) todo.push_back(n.c);
      }
    }
  }

  // The range of values a node takes, when it is known without the world.
  bool RangeOf(Id id, Domain* d) const;

  // How each term's value reaches f (see Uses).
  std::vector<Uses> UsesOf(Id f, const std::vector<Id>& terms);

  std::string TermWords(const std::vector<Id>& terms, const std::vector<int32_t>& values);

  // The classes of one fact of f: the clock's first, then the numbers, the
  // sex, the flags, the names and the keys.
  std::vector<Branch> Split(Id f, const State& s);

  // Branches from (delta, words) choices, those with the same rest joined.
  std::vector<Branch> Group(Id f, const State& s, std::vector<std::pair<World, std::vector<int>>>& choices,
                            const std::function<std::string(const std::vector<int>&)>& words,
                            const std::function<void(State*, int)>& extra = nullptr, bool apart = false);

  // One split more; past the bound the question is unknown.
  void Step();

  // Remembers a rest that cannot be 1.
  void Forget(const std::tuple<Id, int32_t, int32_t>& key);

  // Whether f can be 1 where s holds, with a world where it is.
  bool Sat(Id f, const State& s, World* example);
  // The regions where f is 1 and s holds, at most max; *more when there were more.
  bool Collect(Id f, const State& s, size_t max, std::vector<Region>* out, bool* more);

  // ---- The clock's facts split (split_clock.cpp)

  std::vector<Branch> SplitMinutes(Id f, const State& s);

  // The value of a date term on every day, kept for the search.
  const std::vector<int32_t>& DayValues(Id t);

  // What reaches $AGE in f: the literals of every comparison of a number
  // fact that is compared with $AGE, directly or through other number and
  // date facts, with the bounds of those facts; and those date facts. Where
  // the bounds of the ages fall among these decides which days give the
  // ages the same classes.
  struct AgeReach {
    std::vector<int64_t> cuts;  // ascending, only those near where the bounds of the ages move
    std::vector<Id> dates;      // the date facts among them
    bool Empty() const { return cuts.empty() && dates.empty(); }
  };
  AgeReach ReachOfAge(Id f);

  // The days split by what the terms give on them (and, with ages, by how
  // far the bounds of the ages lie from what reaches $AGE): each class's
  // combos and the day of it nearest the home day.
  const DayClasses& ClassesOfDays(const std::vector<Id>& terms, const std::vector<Uses>& uses, uint32_t used,
                                  const AgeReach& ages);

  std::vector<Branch> SplitDays(Id f, const State& s);

  std::string DayWords(std::vector<int> list, const std::vector<Id>& terms, uint32_t used);

  // ---- The user's facts split (split_user.cpp)

  // The literals a fact meets directly in a comparison or a range, and the
  // facts of kIntFacts it is compared with.
  std::vector<int64_t> Siblings(Id f, int32_t word, std::set<int32_t>* linked = nullptr);

  // The values a number of the user takes; the age's are those of the day
  // when the search has decided the day.
  Domain DomainOf(int32_t word, const State& s) const;

  std::string RangeWords(int32_t word, const std::vector<std::pair<int64_t, int64_t>>& ranges, Domain d);

  // The facts compared with this one, and with those, all split together.
  std::set<int32_t> ComparedGroup(Id f, int32_t word);

  // The values where the answers may change: 0, 1, every literal the group
  // meets, and with several facts the bounds of each.
  std::vector<int64_t> CutsOf(Id f, const State& s, const std::set<int32_t>& group);

  // One fact compared with literals alone: its range cut at each literal.
  std::vector<Branch> SplitOneNumber(Id f, const State& s, int32_t word, const std::vector<int64_t>& cuts);

  // Several facts compared with each other: every order among them and the
  // literals, by values near each literal and bound.
  std::vector<Branch> SplitComparedNumbers(Id f, const State& s, const std::set<int32_t>& group,
                                           const std::vector<int64_t>& cuts);

  std::vector<Branch> SplitNumbers(Id f, const State& s, int32_t word);

  std::vector<Branch> SplitSex(Id f, const State& s);

  std::vector<Branch> SplitFlag(Id f, const State& s, int32_t word);

  std::vector<Branch> SplitNames(Id f, const State& s, int32_t word);

  std::vector<Branch> SplitKey(Id f, const State& s);
};

}  // namespace analysis

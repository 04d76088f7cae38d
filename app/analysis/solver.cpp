// The search: one fact at a time split into the classes of its values that
// leave the same rest of the expression, depth first, with the rests that
// cannot be 1 remembered.
#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <map>
#include <new>
#include <numeric>
#include <set>
#include <tuple>

#include "app/analysis/analysis.h"
#include "compiler/fact_values.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "evaluator/operators.h"

namespace analysis {

std::string ClockText(int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
  return text;
}

std::string DateText(int index) {
  int y, m, d;
  DayOfIndex(index, &y, &m, &d);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

namespace {

// The facts of the time of day, and of the date.
constexpr uint32_t FactsAbout(FactSubject subject) {
  uint32_t mask = 0;
  for (const int32_t w : kFactWords.word)
    if (SubjectOfWord(w) == subject) mask |= FactBit(w);
  return mask;
}
constexpr uint32_t kMinuteFacts = FactsAbout(SUBJECT_MINUTE);
constexpr uint32_t kDateFacts = FactsAbout(SUBJECT_DAY);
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
constexpr auto kIntFactList = UserFacts<false>();
constexpr auto kFlagFactList = UserFacts<true>();
const std::vector<int32_t> kIntFacts(kIntFactList.first.begin(), kIntFactList.first.begin() + kIntFactList.second);
const std::vector<int32_t> kFlagFacts(kFlagFactList.first.begin(), kFlagFactList.first.begin() + kFlagFactList.second);

struct LimitReached {
  std::string reason;
};

const char* const kWeekdays[7] = {"Sundays", "Mondays", "Tuesdays", "Wednesdays", "Thursdays", "Fridays", "Saturdays"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// "a, b or c"
std::string Either(const std::vector<std::string>& items, const char* last = " or ") {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : ", ";
    text += items[i];
  }
  return text;
}

// Runs of set members of a mask as "first to last" texts.
std::vector<std::string> Runs(const std::vector<bool>& set, const std::function<std::string(int)>& name,
                              const char* to = " to ") {
  std::vector<std::string> out;
  const int n = static_cast<int>(set.size());
  for (int i = 0; i < n;) {
    if (!set[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < n && set[static_cast<size_t>(j) + 1]) ++j;
    out.push_back(i == j ? name(i) : name(i) + to + name(j));
    i = j + 1;
  }
  return out;
}

void Merge(World* into, const World& delta) {
  for (const int32_t w : kFactWords.word)
    if (delta.Known(w)) into->Set(w, delta.fact[FactSlot(w)]);
  if (delta.Known(SV_CLASS)) into->cls = delta.cls;
  if (delta.Known(SV_PAGENAME)) into->page = delta.page;
  if (delta.Known(SV_PPAGENAME)) into->parentPage = delta.parentPage;
  for (const auto& [k, v] : delta.keys) into->keys[k] = v;
  into->known |= delta.known & ~FactBit(SV_KEY);
}

struct DayFacts {
  int32_t year, month, date, weekday, today;
  int32_t ageLow, ageHigh;
};

const std::vector<DayFacts>& Days() {
  static const std::vector<DayFacts> days = [] {
    std::vector<DayFacts> out;
    for (int i = 0; i < DayCount(); ++i) {
      DayFacts f{};
      DayOfIndex(i, &f.year, &f.month, &f.date);
      f.weekday = Weekday(f.year, f.month, f.date);
      f.today = DayFact(READS_TODAY, f.year, f.month, f.date, f.weekday);
      AgeBounds(f.year, f.month, f.date, &f.ageLow, &f.ageHigh);
      out.push_back(f);
    }
    return out;
  }();
  return days;
}

// The facts of the date, by place, for a day.
void SetDayFacts(int32_t* facts, const DayFacts& d) {
  for (const int32_t w : kFactWords.word)
    if (SubjectOfWord(w) == SUBJECT_DAY) facts[FactSlot(w)] = DayFact(ReadsOf(w), d.year, d.month, d.date, d.weekday);
}

void SetDay(World* w, const DayFacts& d) {
  for (const int32_t word : kFactWords.word)
    if (SubjectOfWord(word) == SUBJECT_DAY) w->Set(word, DayFact(ReadsOf(word), d.year, d.month, d.date, d.weekday));
}

void SetMinute(World* w, int m) {
  for (const int32_t word : kFactWords.word)
    if (SubjectOfWord(word) == SUBJECT_MINUTE) w->Set(word, MinuteFact(ReadsOf(word), m / 60, m % 60));
}

struct Domain {
  int64_t low, high;
};

// The ages the host can give on some day of the span: the lowest and the
// highest of the lowest ages, and of the highest.
struct AgeSpan {
  int64_t lowest, lowHighest, highLowest, highest;
};
const AgeSpan& AgesOfSpan() {
  static const AgeSpan span = [] {
    AgeSpan a{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
    for (const DayFacts& d : Days()) {
      a.lowest = std::min<int64_t>(a.lowest, d.ageLow);
      a.lowHighest = std::max<int64_t>(a.lowHighest, d.ageLow);
      a.highLowest = std::min<int64_t>(a.highLowest, d.ageHigh);
      a.highest = std::max<int64_t>(a.highest, d.ageHigh);
    }
    return a;
  }();
  return span;
}

// The values a fact takes on some user at some moment.
// The values a fact takes: its row's range; the age's is the span of ages
// of the days the host can give.
Domain StaticDomain(int32_t word) {
  if (ReadsOf(word) == READS_AGE) return {AgesOfSpan().lowest, AgesOfSpan().highest};
  const OpcodeInfo* row = FindOpcode(word);
  return row != nullptr ? Domain{row->low, row->high} : Domain{0, 1};
}

bool IsNumberFact(int32_t word) {
  return std::find(std::begin(kIntFacts), std::end(kIntFacts), word) != std::end(kIntFacts);
}
bool IsDateFact(int32_t word) { return (FactBit(word) & kDateFacts) != 0; }
bool IsLogic(int32_t op) { return op == OP_AND || op == OP_OR || op == OP_NOT; }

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

// The days that give the same values to the date facts of a mask.
struct Combo {
  std::vector<int> days;  // ascending
};

const std::vector<Combo>& CombosOf(uint32_t used) {
  static std::map<uint32_t, std::vector<Combo>> cache;
  auto [it, added] = cache.emplace(used, std::vector<Combo>());
  if (!added) return it->second;
  std::map<std::vector<int32_t>, size_t> index;
  const std::vector<DayFacts>& days = Days();
  for (size_t i = 0; i < days.size(); ++i) {
    const DayFacts& d = days[i];
    std::vector<int32_t> key;
    if (used & FactBit(SV_TODAY)) key.push_back(d.today);
    if (used & FactBit(SV_YEAR)) key.push_back(d.year);
    if (used & FactBit(SV_MONTH)) key.push_back(d.month);
    if (used & FactBit(SV_DATE)) key.push_back(d.date);
    if (used & FactBit(SV_DAY)) key.push_back(d.weekday);
    auto [at, fresh] = index.emplace(key, it->second.size());
    if (fresh) it->second.push_back(Combo{});
    it->second[at->second].days.push_back(static_cast<int>(i));
  }
  return it->second;
}

// The users.json field a fact of the user reads, as the descriptions name it.
const char* FactWords(int32_t word) {
  switch (ReadsOf(word)) {
    case READS_AGE: return "age";
    case READS_CREDITS: return "credits";
    case READS_BAUD: return "baud";
    case READS_DAYS: return "days";
    case READS_CHANNEL: return "channel";
    case READS_CHGROUP: return "group";
    case READS_ANSI: return "ansi";
    case READS_CSGUI: return "csgui";
    case READS_EXEMPT: return "exempt";
    case READS_TERMINAL: return "terminal";
    case READS_AA: return "aa";
    case READS_CS: return "cs";
    case READS_SEX_M:
    case READS_SEX_F: return "sex";
    case READS_CLOCK:  // the clock's facts are said as moments, the name tests by their fields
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
  return "";
}

// Days split into classes: each class's combos and its day nearest the home day.
struct DayClasses {
  std::vector<std::vector<int>> combos;
  std::vector<int> representative;
};

// Items split into classes, refined value by value: a class and a value
// make the next class.
class Partition {
 public:
  explicit Partition(size_t items) : cls_(items, 0) {}

  void Refine(const std::function<int64_t(size_t)>& value, bool boolean) {
    if (boolean) {  // the usual term: a class and 0 or 1
      std::vector<int32_t> next(static_cast<size_t>(classes_) * 2, -1);
      int32_t n = 0;
      for (size_t i = 0; i < cls_.size(); ++i) {
        int32_t& slot = next[static_cast<size_t>(cls_[i]) * 2 + (value(i) != 0 ? 1 : 0)];
        if (slot < 0) slot = n++;
        cls_[i] = slot;
      }
      classes_ = n;
      return;
    }
    std::unordered_map<int64_t, int32_t> next;
    for (size_t i = 0; i < cls_.size(); ++i) {
      const int64_t k = (int64_t{cls_[i]} << 32) ^ (value(i) & 0xFFFFFFFF);
      cls_[i] = next.emplace(k, static_cast<int32_t>(next.size())).first->second;
    }
    classes_ = static_cast<int32_t>(next.size());
  }
  size_t ClassOf(size_t item) const { return static_cast<size_t>(cls_[item]); }

 private:
  std::vector<int32_t> cls_;  // by item
  int32_t classes_ = 1;
};

// How far a bound of the ages lies from a value, as far as the search can
// tell apart: the splits of facts compared with each other place at most
// one value beside each literal for each number fact, so distances beyond
// two more than the number facts all give the same classes.
constexpr int64_t kNear = static_cast<int64_t>(kIntFactList.second) + 2;
int64_t Distance(int64_t bound, int64_t value) { return std::clamp<int64_t>(bound - value, -kNear, kNear); }

// The combos of each class, and the day of each class nearest the home day.
DayClasses GatherClasses(const std::vector<Combo>& combos, const Partition& partition, int homeDay) {
  DayClasses out;
  for (size_t i = 0; i < combos.size(); ++i) {
    const size_t c = partition.ClassOf(i);
    if (c >= out.combos.size()) {
      out.combos.resize(c + 1);
      out.representative.resize(c + 1, -1);
    }
    out.combos[c].push_back(static_cast<int>(i));
    const std::vector<int>& ds = combos[i].days;
    const auto at = std::lower_bound(ds.begin(), ds.end(), homeDay);
    for (auto candidate : {at, at == ds.begin() ? at : at - 1}) {
      int& best = out.representative[c];
      if (candidate != ds.end() && (best < 0 || std::abs(*candidate - homeDay) < std::abs(best - homeDay)))
        best = *candidate;
    }
  }
  return out;
}

}  // namespace

// The words of a split's class, made only when a region is said.
using Say = std::shared_ptr<const std::function<std::string(const std::vector<int>&)>>;
struct Said {
  Say say;
  std::vector<int> ids;
};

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
  void Begin() {
    steps = 0;
    work = 0;
    liveBytes = 0;
    if (cacheBytes > limits.memory / 2) {
      dayValues.clear();
      dayClasses.clear();
      empty.clear();
      cacheBytes = 0;
    }
    cacheAtStart = cacheBytes;
    poolWork = pool.Work();
    poolNodes = pool.size();
  }

  // Spends units of work; past either bound the question is unknown.
  void Charge(long units) {
    work += units;
    charged += units;
    if (Work() > limits.work) throw LimitReached{"the search passed " + std::to_string(limits.work) + " units of work"};
    if (Memory() > limits.memory)
      throw LimitReached{"the search needed more than " + std::to_string(limits.memory >> 20) + " MB"};
  }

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

  std::tuple<Id, int32_t, int32_t> MemoKey(Id f, const State& s) const {
    if ((pool.at(f).facts & FactBit(SV_AGE)) != 0 && s.day) return {f, s.ageLow, s.ageHigh};
    return {f, INT32_MIN, INT32_MIN};
  }

  Id PutDelta(Id f, const World& delta) { return pool.Put(f, delta, board.nopgdef, board.noppdef); }

  // The largest subexpressions that read only facts of mask.
  std::vector<Id> Pure(Id f, uint32_t mask) {
    std::vector<Id> out;
    WalkWhile(f, [&](Id id, const Formula& n) {
      if (n.facts == 0) return false;
      if ((n.facts & ~mask) == 0) {
        out.push_back(id);
        return false;
      }
      return true;
    });
    std::sort(out.begin(), out.end());
    return out;
  }

  int32_t Eval(Id id, const int32_t* facts) const {
    const Formula& n = pool.at(id);
    switch (n.kind) {
      case Kind::Const: return n.value;
      case Kind::Fact: return facts[FactSlot(n.word)];
      default: break;
    }
    const int32_t a = Eval(n.a, facts);
    const int32_t b = n.b >= 0 ? Eval(n.b, facts) : 0;
    const int32_t c = n.c >= 0 ? Eval(n.c, facts) : 0;
    return Operate(n.word, a, b, c);
  }

  // Each node once, parents before kids.
  std::vector<uint32_t> seen;
  uint32_t walks = 0;
  void Walk(Id f, const std::function<void(Id, const Formula&)>& visit) {
    WalkWhile(f, [&](Id id, const Formula& n) {
      visit(id, n);
      return true;
    });
  }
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
  bool RangeOf(Id id, Domain* d) const {
    const Formula& n = pool.at(id);
    if (n.boolean)
      *d = {0, 1};
    else if (n.kind == Kind::Fact)
      *d = StaticDomain(n.word);
    else
      return false;
    return true;
  }

  // How each term's value reaches f (see Uses).
  std::vector<Uses> UsesOf(Id f, const std::vector<Id>& terms) {
    std::unordered_map<Id, size_t> index;
    for (size_t i = 0; i < terms.size(); ++i) index.emplace(terms[i], i);
    std::vector<Uses> uses(terms.size());
    if (auto root = index.find(f); root != index.end()) uses[root->second].truth = true;
    Walk(f, [&](Id, const Formula& n) {
      if (n.kind != Kind::Op) return;
      const Id kids[3] = {n.a, n.b, n.c};
      for (int k = 0; k < 3; ++k) {
        const auto it = kids[k] >= 0 ? index.find(kids[k]) : index.end();
        if (it == index.end()) continue;
        Uses& u = uses[it->second];
        if (IsLogic(n.word)) {
          u.truth = true;
          continue;
        }
        for (int o = 0; o < 3; ++o) {
          if (o == k || kids[o] < 0) continue;
          Domain d{};
          if (pool.IsConst(kids[o]))
            u.literals.push_back(pool.at(kids[o]).value);
          else if (RangeOf(kids[o], &d))
            u.ranges.push_back(d);
          else
            u.exact = true;
        }
      }
    });
    for (Uses& u : uses) {
      std::sort(u.literals.begin(), u.literals.end());
      u.literals.erase(std::unique(u.literals.begin(), u.literals.end()), u.literals.end());
      std::sort(u.ranges.begin(), u.ranges.end(),
                [](const Domain& a, const Domain& b) { return a.low < b.low || (a.low == b.low && a.high < b.high); });
      u.ranges.erase(std::unique(u.ranges.begin(), u.ranges.end(),
                                 [](const Domain& a, const Domain& b) { return a.low == b.low && a.high == b.high; }),
                     u.ranges.end());
    }
    return uses;
  }

  std::string TermWords(const std::vector<Id>& terms, const std::vector<int32_t>& values) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < terms.size(); ++i) {
      const Formula& n = pool.at(terms[i]);
      parts.push_back("`" + pool.Text(terms[i]) + "` " +
                      (n.boolean ? (values[i] != 0 ? "holds" : "does not hold") : "is " + std::to_string(values[i])));
    }
    return "where " + Either(parts, " and ");
  }

  std::vector<Branch> Split(Id f, const State& s) {
    const uint32_t facts = pool.at(f).facts;
    if ((facts & kMinuteFacts) != 0) return SplitMinutes(f, s);
    if ((facts & (kDateFacts | FactBit(SV_AGE))) != 0 && !s.day) return SplitDays(f, s);
    for (int32_t w : kIntFacts)
      if ((facts & FactBit(w)) != 0) return SplitNumbers(f, s, w);
    if ((facts & (FactBit(SV_MALE) | FactBit(SV_FEMALE))) != 0) return SplitSex(f, s);
    for (int32_t w : kFlagFacts)
      if ((facts & FactBit(w)) != 0) return SplitFlag(f, s, w);
    if ((facts & FactBit(SV_CLASS)) != 0) return SplitNames(f, s, SV_CLASS);
    if ((facts & FactBit(SV_PAGENAME)) != 0) return SplitNames(f, s, SV_PAGENAME);
    if ((facts & FactBit(SV_PPAGENAME)) != 0) return SplitNames(f, s, SV_PPAGENAME);
    return SplitKey(f, s);
  }

  // Branches from (delta, words) choices, those with the same rest joined.
  std::vector<Branch> Group(Id f, const State& s, std::vector<std::pair<World, std::vector<int>>>& choices,
                            const std::function<std::string(const std::vector<int>&)>& words,
                            const std::function<void(State*, int)>& extra = nullptr, bool apart = false) {
    std::vector<Branch> out;
    std::map<std::pair<Id, int>, size_t> byChild;
    std::vector<std::vector<int>> members;
    for (auto& [delta, ids] : choices) {
      Charge(kBranchUnits);
      const Id child = PutDelta(f, delta);
      // Apart: choices that leave different states are never joined.
      auto [it, added] = byChild.emplace(std::pair{child, apart ? ids[0] : 0}, out.size());
      if (added) {
        Branch b{delta, child, s, Said{}};
        Merge(&b.state.world, delta);
        if (extra) extra(&b.state, ids[0]);
        out.push_back(std::move(b));
        members.push_back(ids);
      } else {
        auto& m = members[it->second];
        m.insert(m.end(), ids.begin(), ids.end());
      }
    }
    if (wantWords) {
      const Say say = std::make_shared<const std::function<std::string(const std::vector<int>&)>>(words);
      for (size_t i = 0; i < out.size(); ++i) out[i].said = Said{say, members[i]};
    }
    return out;
  }

  std::vector<Branch> SplitMinutes(Id f, const State& s) {
    const std::vector<Id> terms = Pure(f, kMinuteFacts);
    const std::vector<Uses> uses = UsesOf(f, terms);
    long size = 1;
    for (Id t : terms) size += pool.at(t).size;
    Charge(24 * 60 * size);
    std::map<std::vector<int64_t>, std::vector<int>> classes;
    int32_t facts[kFactCount] = {};
    for (int m = 0; m < 24 * 60; ++m) {
      World w;
      SetMinute(&w, m);
      std::copy(w.fact, w.fact + kFactCount, facts);
      std::vector<int64_t> sig;
      sig.reserve(terms.size());
      for (size_t i = 0; i < terms.size(); ++i) uses[i].Append(Eval(terms[i], facts), &sig);
      classes[sig].push_back(m);
    }
    std::vector<std::pair<World, std::vector<int>>> choices;
    for (auto& [sig, minutes] : classes) {
      World w;
      const auto it = std::lower_bound(minutes.begin(), minutes.end(), homeMinute);
      SetMinute(&w, it != minutes.end() ? *it : minutes.back());
      choices.push_back({w, minutes});
    }
    return Group(f, s, choices, [](const std::vector<int>& minutes) {
      std::vector<bool> set(24 * 60, false);
      for (int m : minutes) set[static_cast<size_t>(m)] = true;
      std::vector<std::string> runs = Runs(set, ClockText);
      if (runs.size() > 4) {
        const size_t more = runs.size() - 3;
        runs.resize(3);
        runs.push_back("in " + std::to_string(more) + " more spans of the day");
      }
      return "from " + Either(runs);
    });
  }

  // The value of a date term on every day, kept for the search.
  const std::vector<int32_t>& DayValues(Id t) {
    auto [it, added] = dayValues.emplace(t, std::vector<int32_t>());
    if (added) {
      const std::vector<DayFacts>& days = Days();
      cacheBytes += static_cast<int64_t>(days.size() * sizeof(int32_t)) + 64;
      Charge(static_cast<long>(days.size()) * pool.at(t).size);
      it->second.reserve(days.size());
      int32_t facts[kFactCount] = {};
      for (const DayFacts& d : days) {
        SetDayFacts(facts, d);
        it->second.push_back(Eval(t, facts));
      }
    }
    return it->second;
  }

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
  AgeReach ReachOfAge(Id f) {
    std::set<int32_t> group{SV_AGE};
    auto factOf = [&](Id k) { return k >= 0 && pool.at(k).kind == Kind::Fact ? pool.at(k).word : -1; };
    for (bool grew = true; grew;) {
      grew = false;
      Walk(f, [&](Id, const Formula& n) {
        if (n.kind != Kind::Op || IsLogic(n.word)) return;
        const Id kids[3] = {n.a, n.b, n.c};
        bool here = false;
        for (Id k : kids) here = here || group.count(factOf(k)) != 0;
        if (!here) return;
        for (Id k : kids) {
          const int32_t w = factOf(k);
          if ((IsNumberFact(w) || IsDateFact(w)) && group.insert(w).second) grew = true;
        }
      });
    }
    std::vector<int64_t> cuts{0, 1};
    Walk(f, [&](Id, const Formula& n) {
      if (n.kind != Kind::Op || IsLogic(n.word)) return;
      const Id kids[3] = {n.a, n.b, n.c};
      bool here = false;
      for (Id k : kids) here = here || (IsNumberFact(factOf(k)) && group.count(factOf(k)) != 0);
      if (!here) return;
      for (Id k : kids)
        if (k >= 0 && pool.IsConst(k)) cuts.push_back(pool.at(k).value);
    });
    AgeReach reach;
    for (int32_t w : group) {
      if (w == SV_AGE) continue;
      if (IsDateFact(w)) {
        reach.dates.push_back(pool.Fact(w));
      } else {
        cuts.push_back(StaticDomain(w).low);
        cuts.push_back(StaticDomain(w).high);
      }
    }
    // Far from where the bounds move, a literal lies on the same side of
    // them, as far away, on every day.
    const AgeSpan& span = AgesOfSpan();
    auto near = [&](int64_t c) {
      return (c >= span.lowest - kNear && c <= span.lowHighest + kNear) ||
             (c >= span.highLowest - kNear && c <= span.highest + kNear);
    };
    for (int64_t c : cuts)
      if (near(c)) reach.cuts.push_back(c);
    std::sort(reach.cuts.begin(), reach.cuts.end());
    reach.cuts.erase(std::unique(reach.cuts.begin(), reach.cuts.end()), reach.cuts.end());
    return reach;
  }

  // The days split by what the terms give on them (and, with ages, by how
  // far the bounds of the ages lie from what reaches $AGE): each class's
  // combos and the day of it nearest the home day.
  const DayClasses& ClassesOfDays(const std::vector<Id>& terms, const std::vector<Uses>& uses, uint32_t used,
                                  const AgeReach& ages) {
    std::vector<int64_t> key(terms.begin(), terms.end());
    for (const Uses& u : uses) u.Describe(&key);
    key.push_back(-1);
    key.push_back(used);
    key.insert(key.end(), ages.cuts.begin(), ages.cuts.end());
    key.push_back(-1);
    key.insert(key.end(), ages.dates.begin(), ages.dates.end());
    auto [it, added] = dayClasses.emplace(key, DayClasses{});
    if (!added) return it->second;
    const std::vector<DayFacts>& days = Days();
    const std::vector<Combo>& combos = CombosOf(used);
    Charge(static_cast<long>(combos.size()) * static_cast<long>(terms.size() + 2 * ages.cuts.size() + 1));
    // Refined term by term, then by where the bounds of the ages fall.
    Partition partition(combos.size());
    auto dayOf = [&](size_t i) { return static_cast<size_t>(combos[i].days[0]); };
    for (size_t t = 0; t < terms.size(); ++t) {
      const std::vector<int32_t>& values = DayValues(terms[t]);
      if (pool.at(terms[t]).boolean) {
        partition.Refine([&](size_t i) { return values[dayOf(i)]; }, true);
        continue;
      }
      for (size_t part = 0; part < uses[t].Parts(); ++part)
        partition.Refine([&](size_t i) { return uses[t].Part(values[dayOf(i)], part); }, false);
    }
    for (int64_t c : ages.cuts) {
      partition.Refine([&](size_t i) { return Distance(days[dayOf(i)].ageLow, c); }, false);
      partition.Refine([&](size_t i) { return Distance(days[dayOf(i)].ageHigh, c); }, false);
    }
    for (Id t : ages.dates) {
      const std::vector<int32_t>& values = DayValues(t);
      partition.Refine([&](size_t i) { return values[dayOf(i)]; }, false);
      partition.Refine([&](size_t i) { return Distance(days[dayOf(i)].ageLow, values[dayOf(i)]); }, false);
      partition.Refine([&](size_t i) { return Distance(days[dayOf(i)].ageHigh, values[dayOf(i)]); }, false);
    }
    it->second = GatherClasses(combos, partition, homeDay);
    cacheBytes += static_cast<int64_t>(key.size() * 8 + combos.size() * 8 + it->second.representative.size() * 32);
    return it->second;
  }

  std::vector<Branch> SplitDays(Id f, const State& s) {
    const std::vector<Id> terms = Pure(f, kDateFacts);
    const std::vector<Uses> uses = UsesOf(f, terms);
    uint32_t used = 0;
    for (Id t : terms) used |= pool.at(t).facts;
    const uint32_t termFacts = used;
    AgeReach ages;
    if ((pool.at(f).facts & FactBit(SV_AGE)) != 0) ages = ReachOfAge(f);
    // Where the bounds of the ages move with the day, the classes are of days.
    const bool byAge = !ages.Empty();
    if (byAge) used |= FactBit(SV_YEAR) | FactBit(SV_MONTH) | FactBit(SV_DATE);
    const std::vector<DayFacts>& days = Days();
    const std::vector<Combo>& combos = CombosOf(used);
    const DayClasses& classes = ClassesOfDays(terms, uses, used, ages);
    std::vector<std::pair<World, std::vector<int>>> choices;
    for (size_t c = 0; c < classes.combos.size(); ++c) {
      World w;
      SetDay(&w, days[static_cast<size_t>(classes.representative[c])]);
      choices.push_back({w, {static_cast<int>(c)}});
    }
    return Group(
        f, s, choices,
        [this, &classes, &combos, terms, termFacts](const std::vector<int>& ids) {
          std::vector<int> list;
          for (int id : ids)
            for (int c : classes.combos[static_cast<size_t>(id)]) {
              const std::vector<int>& ds = combos[static_cast<size_t>(c)].days;
              list.insert(list.end(), ds.begin(), ds.end());
            }
          return DayWords(list, terms, termFacts);
        },
        [&](State* st, int id) {
          const DayFacts& d = days[static_cast<size_t>(classes.representative[static_cast<size_t>(id)])];
          st->day = true;
          st->ageLow = d.ageLow;
          st->ageHigh = d.ageHigh;
        },
        byAge);
  }

  std::string DayWords(std::vector<int> list, const std::vector<Id>& terms, uint32_t used) {
    if (terms.empty()) return "";
    std::sort(list.begin(), list.end());
    const std::vector<DayFacts>& days = Days();
    if (list.size() == days.size()) return "";
    std::vector<bool> weekdays(7), months(12), dates(31), years(kLastYear - kFirstYear + 1);
    for (int i : list) {
      const DayFacts& d = days[static_cast<size_t>(i)];
      weekdays[static_cast<size_t>(d.weekday)] = true;
      months[static_cast<size_t>(d.month - 1)] = true;
      dates[static_cast<size_t>(d.date - 1)] = true;
      years[static_cast<size_t>(d.year - kFirstYear)] = true;
    }
    // Said by weekday, month, day of the month and year when the days are
    // all the combinations of those.
    const bool byParts = (used & FactBit(SV_TODAY)) == 0;
    if (byParts) {
      size_t product = 0;
      for (const DayFacts& d : days) {
        const bool in = (!(used & FactBit(SV_DAY)) || weekdays[static_cast<size_t>(d.weekday)]) &&
                        (!(used & FactBit(SV_MONTH)) || months[static_cast<size_t>(d.month - 1)]) &&
                        (!(used & FactBit(SV_DATE)) || dates[static_cast<size_t>(d.date - 1)]) &&
                        (!(used & FactBit(SV_YEAR)) || years[static_cast<size_t>(d.year - kFirstYear)]);
        product += in ? 1 : 0;
      }
      if (product == list.size()) {
        std::vector<std::string> parts;
        if (used & FactBit(SV_DAY))
          parts.push_back("on " + Either(Runs(weekdays, [](int i) { return std::string(kWeekdays[i]); })));
        if (used & FactBit(SV_MONTH))
          parts.push_back("in " + Either(Runs(months, [](int i) { return std::string(kMonths[i]); })));
        if (used & FactBit(SV_DATE))
          parts.push_back("on day " + Either(Runs(dates, [](int i) { return std::to_string(i + 1); })) +
                          " of the month");
        if (used & FactBit(SV_YEAR))
          parts.push_back("in " + Either(Runs(years, [](int i) { return std::to_string(i + kFirstYear); })));
        return Either(parts, ", ");
      }
    }
    // Else as spans of dates, when there are few.
    std::vector<bool> set(days.size(), false);
    for (int i : list) set[static_cast<size_t>(i)] = true;
    const std::vector<std::string> runs = Runs(set, DateText);
    if (runs.size() <= 4) return "on " + Either(runs);
    std::vector<int32_t> values;
    int32_t facts[kFactCount] = {};
    const DayFacts& d = days[static_cast<size_t>(list[0])];
    SetDayFacts(facts, d);
    values.reserve(terms.size());
    for (Id t : terms) values.push_back(Eval(t, facts));
    return "on the days " + TermWords(terms, values);
  }

  // The literals a fact meets directly in a comparison or a range, and the
  // facts of kIntFacts it is compared with.
  std::vector<int64_t> Siblings(Id f, int32_t word, std::set<int32_t>* linked = nullptr) {
    std::vector<int64_t> out;
    Walk(f, [&](Id, const Formula& n) {
      if (n.kind != Kind::Op || n.word == OP_AND || n.word == OP_OR || n.word == OP_NOT) return;
      const Id kids[3] = {n.a, n.b, n.c};
      bool here = false;
      for (Id k : kids)
        if (k >= 0 && pool.at(k).kind == Kind::Fact && pool.at(k).word == word) here = true;
      if (!here) return;
      for (Id k : kids) {
        if (k < 0) continue;
        const Formula& kid = pool.at(k);
        if (kid.kind == Kind::Const) out.push_back(kid.value);
        if (linked != nullptr && kid.kind == Kind::Fact && kid.word != word &&
            std::find(std::begin(kIntFacts), std::end(kIntFacts), kid.word) != std::end(kIntFacts))
          linked->insert(kid.word);
      }
    });
    return out;
  }

  // The values a number of the user takes; the age's are those of the day
  // when the search has decided the day.
  Domain DomainOf(int32_t word, const State& s) const {
    if (ReadsOf(word) == READS_AGE) return {s.ageLow, s.ageHigh};
    const OpcodeInfo* row = FindOpcode(word);
    return row != nullptr ? Domain{row->low, row->high} : Domain{INT16_MIN, INT16_MAX};
  }

  std::string RangeWords(int32_t word, const std::vector<std::pair<int64_t, int64_t>>& ranges, Domain d) {
    std::vector<std::string> parts;
    const std::string name = FactWords(word);
    for (const auto& [lo, hi] : ranges) {
      if (lo == d.low && hi == d.high)
        parts.push_back("any " + name);
      else if (lo == hi)
        parts.push_back(name + " " + std::to_string(lo));
      else if (lo == d.low)
        parts.push_back(name + " " + std::to_string(hi) + " or less");
      else if (hi == d.high)
        parts.push_back(name + " " + std::to_string(lo) + " or more");
      else
        parts.push_back(name + " " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return Either(parts);
  }

  // The facts compared with this one, and with those, all split together.
  std::set<int32_t> ComparedGroup(Id f, int32_t word) {
    std::set<int32_t> group{word};
    for (bool grew = true; grew;) {
      grew = false;
      for (int32_t w : std::set<int32_t>(group)) {
        std::set<int32_t> linked;
        Siblings(f, w, &linked);
        for (int32_t l : linked)
          if ((pool.at(f).facts & FactBit(l)) != 0 && group.insert(l).second) grew = true;
      }
    }
    return group;
  }

  // The values where the answers may change: 0, 1, every literal the group
  // meets, and with several facts the bounds of each.
  std::vector<int64_t> CutsOf(Id f, const State& s, const std::set<int32_t>& group) {
    std::vector<int64_t> cuts{0, 1};
    for (int32_t w : group) {
      for (int64_t c : Siblings(f, w)) cuts.push_back(c);
      if (group.size() > 1) {
        cuts.push_back(DomainOf(w, s).low);
        cuts.push_back(DomainOf(w, s).high);
      }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
  }

  // One fact compared with literals alone: its range cut at each literal.
  std::vector<Branch> SplitOneNumber(Id f, const State& s, int32_t word, const std::vector<int64_t>& cuts) {
    std::vector<std::pair<World, std::vector<int>>> choices;
    const Domain d = DomainOf(word, s);
    std::vector<std::pair<int64_t, int64_t>> cells;
    int64_t previous = d.low - 1;
    for (int64_t c : cuts) {
      if (c < d.low || c > d.high) continue;
      if (previous + 1 <= c - 1) cells.push_back({previous + 1, c - 1});
      cells.push_back({c, c});
      previous = c;
    }
    if (previous + 1 <= d.high) cells.push_back({previous + 1, d.high});
    // The cells nearest 0 first, so that each class's example is the plainest value.
    auto plain = [](const std::pair<int64_t, int64_t>& c) {
      return std::abs(std::clamp<int64_t>(0, c.first, c.second));
    };
    std::stable_sort(cells.begin(), cells.end(), [&](const auto& a, const auto& b) { return plain(a) < plain(b); });
    for (size_t i = 0; i < cells.size(); ++i) {
      World w;
      w.Set(word, static_cast<int32_t>(std::clamp<int64_t>(0, cells[i].first, cells[i].second)));
      choices.push_back({w, {static_cast<int>(i)}});
    }
    return Group(f, s, choices, [this, cells, word, d](const std::vector<int>& ids) {
      std::vector<std::pair<int64_t, int64_t>> chosen;
      chosen.reserve(ids.size());
      for (int i : ids) chosen.push_back(cells[static_cast<size_t>(i)]);
      std::sort(chosen.begin(), chosen.end());
      std::vector<std::pair<int64_t, int64_t>> ranges;
      for (const auto& cell : chosen) {
        if (!ranges.empty() && ranges.back().second + 1 == cell.first)
          ranges.back().second = cell.second;
        else
          ranges.push_back(cell);
      }
      return RangeWords(word, ranges, d);
    });
  }

  // Several facts compared with each other: every order among them and the
  // literals, by values near each literal and bound.
  std::vector<Branch> SplitComparedNumbers(Id f, const State& s, const std::set<int32_t>& group,
                                           const std::vector<int64_t>& cuts) {
    std::vector<std::pair<World, std::vector<int>>> choices;
    const int64_t k = static_cast<int64_t>(group.size());
    std::vector<int32_t> members(group.begin(), group.end());
    std::vector<std::vector<int32_t>> candidates;
    long points = 1;
    for (int32_t w : members) {
      const Domain d = DomainOf(w, s);
      std::set<int32_t> values;
      for (int64_t c : cuts)
        for (int64_t j = -k; j <= k; ++j)
          if (c + j >= d.low && c + j <= d.high) values.insert(static_cast<int32_t>(c + j));
      candidates.emplace_back(values.begin(), values.end());
      points *= static_cast<long>(values.size());
      if (points > limits.points)
        throw LimitReached{"compares " + std::to_string(members.size()) + " facts with each other over more than " +
                           std::to_string(limits.points) + " combinations of values"};
    }
    Charge(points);
    std::vector<World> worlds;
    std::vector<size_t> at(members.size(), 0);
    for (bool done = false; !done;) {
      World w;
      for (size_t i = 0; i < members.size(); ++i) w.Set(members[i], candidates[i][at[i]]);
      choices.push_back({w, {static_cast<int>(worlds.size())}});
      worlds.push_back(w);
      done = true;
      for (size_t i = 0; i < members.size(); ++i) {
        if (++at[i] < candidates[i].size()) {
          done = false;
          break;
        }
        at[i] = 0;
      }
    }
    // Said by the comparisons among them.
    std::vector<Id> atoms;
    uint32_t mask = 0;
    for (int32_t w : members) mask |= FactBit(w);
    for (Id t : Pure(f, mask)) atoms.push_back(t);
    return Group(f, s, choices, [this, atoms, worlds](const std::vector<int>& ids) {
      const World& w = worlds[static_cast<size_t>(ids[0])];
      std::vector<int32_t> values;
      values.reserve(atoms.size());
      for (Id t : atoms) values.push_back(Eval(t, w.fact));
      return TermWords(atoms, values);
    });
  }

  std::vector<Branch> SplitNumbers(Id f, const State& s, int32_t word) {
    const std::set<int32_t> group = ComparedGroup(f, word);
    const std::vector<int64_t> cuts = CutsOf(f, s, group);
    if (group.size() == 1) return SplitOneNumber(f, s, word, cuts);
    return SplitComparedNumbers(f, s, group, cuts);
  }

  std::vector<Branch> SplitSex(Id f, const State& s) {
    std::vector<std::pair<World, std::vector<int>>> choices;
    for (int sex = 0; sex < 3; ++sex) {
      World w;
      w.Set(SV_MALE, sex == 0 ? 1 : 0);
      w.Set(SV_FEMALE, sex == 1 ? 1 : 0);
      choices.push_back({w, {sex}});
    }
    return Group(f, s, choices, [](const std::vector<int>& ids) -> std::string {
      std::set<int> set(ids.begin(), ids.end());
      if (set.size() == 3) return "";
      if (set.size() == 1) return *set.begin() == 0 ? "sex M" : *set.begin() == 1 ? "sex F" : "sex neither M nor F";
      if (set.count(0) == 0) return "sex not M";
      return set.count(1) == 0 ? "sex not F" : "sex M or F";
    });
  }

  std::vector<Branch> SplitFlag(Id f, const State& s, int32_t word) {
    std::vector<std::pair<World, std::vector<int>>> choices;
    for (int v = 0; v < 2; ++v) {
      World w;
      w.Set(word, v);
      choices.push_back({w, {v}});
    }
    return Group(f, s, choices, [word](const std::vector<int>& ids) -> std::string {
      if (ids.size() == 2) return "";
      return std::string(FactWords(word)) + (ids[0] != 0 ? " true" : " false");
    });
  }

  std::vector<Branch> SplitNames(Id f, const State& s, int32_t word) {
    std::set<std::string> names;
    Walk(f, [&](Id, const Formula& n) {
      if (n.kind == Kind::Named && n.word == word) {
        const std::string& name = pool.NameOf(n);
        if (name.size() <= 15 && (word == SV_CLASS || (!name.empty() && name[0] != '?'))) names.insert(name);
      }
    });
    // The values: each name, one other, and for pages an empty one and one
    // beginning with "?".
    std::vector<std::string> values(names.begin(), names.end());
    const size_t named = values.size();
    std::string other = word == SV_CLASS ? "" : "other";
    for (int n = 1; names.count(other) != 0; ++n) other = "other" + std::to_string(n);
    values.push_back(other);
    if (word != SV_CLASS) {
      values.push_back("");
      values.push_back("?");
    }
    std::vector<std::pair<World, std::vector<int>>> choices;
    for (size_t i = 0; i < values.size(); ++i) {
      World w;
      w.known |= FactBit(word);
      (word == SV_CLASS ? w.cls : word == SV_PAGENAME ? w.page : w.parentPage) = values[i];
      choices.push_back({w, {static_cast<int>(i)}});
    }
    const std::string field = word == SV_CLASS ? "class" : word == SV_PAGENAME ? "page" : "parent_page";
    return Group(f, s, choices, [=](const std::vector<int>& ids) -> std::string {
      if (ids.size() == values.size()) return "";
      std::vector<std::string> listed, rest;
      std::set<int> set(ids.begin(), ids.end());
      for (size_t i = 0; i < named; ++i)
        (set.count(static_cast<int>(i)) ? listed : rest).push_back(UpperCased(values[i]));
      std::vector<std::string> parts;
      if (!listed.empty()) parts.push_back(field + " " + Either(listed));
      if (set.count(static_cast<int>(named)) != 0) {
        std::vector<std::string> all;
        for (size_t i = 0; i < named; ++i) all.push_back(UpperCased(values[i]));
        parts.push_back(all.empty() ? "any " + field : "a " + field + " other than " + Either(all, " and "));
      }
      if (word != SV_CLASS) {
        if (set.count(static_cast<int>(named + 1)) != 0) parts.push_back("an empty " + field);
        if (set.count(static_cast<int>(named + 2)) != 0) parts.push_back("a " + field + " beginning with ?");
      }
      return Either(parts);
    });
  }

  std::vector<Branch> SplitKey(Id f, const State& s) {
    std::string key;
    bool found = false;
    Walk(f, [&](Id, const Formula& n) {
      if (n.kind == Kind::Named && n.word == SV_KEY && (!found || pool.NameOf(n) < key)) {
        key = pool.NameOf(n);
        found = true;
      }
    });
    std::vector<std::pair<World, std::vector<int>>> choices;
    for (int v = 0; v < 2; ++v) {
      World w;
      w.known |= FactBit(SV_KEY);
      w.keys[key] = v != 0;
      choices.push_back({w, {v}});
    }
    const std::string shown = UpperCased(key);
    return Group(f, s, choices, [shown](const std::vector<int>& ids) -> std::string {
      if (ids.size() == 2) return "";
      return (ids[0] != 0 ? "with key " : "without key ") + shown;
    });
  }

  void Step() {
    if (++steps > limits.steps) throw LimitReached{"the search passed " + std::to_string(limits.steps) + " splits"};
    Charge(1);
  }

  // Remembers a rest that cannot be 1.
  void Forget(const std::tuple<Id, int32_t, int32_t>& key) {
    if (empty.insert(key).second) cacheBytes += kMemoBytes;
  }

  bool Sat(Id f, const State& s, World* example) {
    const Formula& n = pool.at(f);
    if (n.kind == Kind::Const) {
      if (n.value == 0) return false;
      *example = s.world;
      return true;
    }
    const auto key = MemoKey(f, s);
    if (empty.count(key) != 0) return false;
    Step();
    const std::vector<Branch> branches = Split(f, s);
    const Held held(*this, branches);
    for (const Branch& b : branches)
      if (Sat(b.child, b.state, example)) return true;
    Forget(key);
    return false;
  }

  bool Collect(Id f, const State& s, size_t max, std::vector<Region>* out, bool* more) {
    const Formula& n = pool.at(f);
    if (n.kind == Kind::Const) {
      if (n.value == 0) return false;
      if (out->size() >= max) {
        *more = true;
        return true;
      }
      Region region{s.world, {}};
      for (const Said& said : s.said) {
        std::string words = (*said.say)(said.ids);
        if (!words.empty()) region.words.push_back(std::move(words));
      }
      out->push_back(std::move(region));
      return true;
    }
    const auto key = MemoKey(f, s);
    if (empty.count(key) != 0) return false;
    Step();
    std::vector<Branch> branches = Split(f, s);
    const Held held(*this, branches);
    bool any = false;
    for (Branch& b : branches) {
      if (b.said.say) b.state.said.push_back(b.said);
      any = Collect(b.child, b.state, max, out, more) || any;
      if (*more) return true;
    }
    if (!any) Forget(key);
    return any;
  }
};

Solver::Solver(Pool& pool, const Board& board, const Limits& limits)
    : impl_(std::make_unique<Impl>(pool, board, limits)) {}
Solver::~Solver() = default;

void Solver::SetLimits(const Limits& limits) { impl_->limits = limits; }

void Solver::SetHome(const Moment& m) {
  impl_->homeDay = std::max(0, DayIndex(m.year, m.month, m.day));
  impl_->homeMinute = m.hour * 60 + m.minute;
}

Answer Solver::Find(Id expr, World* example, std::string* reason) {
  impl_->Begin();
  try {
    return impl_->Sat(expr, Impl::State{}, example) ? Answer::Yes : Answer::No;
  } catch (const LimitReached& limit) {
    *reason = limit.reason;
    return Answer::Unknown;
  } catch (const std::bad_alloc&) {
    *reason = "the search ran out of memory";
    return Answer::Unknown;
  }
}

Answer Solver::Regions(Id expr, size_t max, std::vector<Region>* regions, bool* more, std::string* reason) {
  impl_->Begin();
  *more = false;
  try {
    impl_->wantWords = true;
    const bool any = impl_->Collect(expr, Impl::State{}, max, regions, more);
    impl_->wantWords = false;
    return any ? Answer::Yes : Answer::No;
  } catch (const LimitReached& limit) {
    impl_->wantWords = false;
    regions->clear();
    *reason = limit.reason;
    return Answer::Unknown;
  } catch (const std::bad_alloc&) {
    impl_->wantWords = false;
    regions->clear();
    *reason = "the search ran out of memory";
    return Answer::Unknown;
  }
}

long Solver::Steps() const { return impl_->steps; }
long Solver::Work() const { return impl_->Work(); }
long Solver::OwnWork() const { return impl_->charged; }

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

}  // namespace analysis

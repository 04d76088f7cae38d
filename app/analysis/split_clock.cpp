// The splits of the clock's facts: the minutes of a day, and the days of
// 1980 to 2107 grouped by what every date term gives on them and, where the
// age is compared, by where the bounds of the ages fall; and the words that
// say a class of minutes or of days.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/solver_impl.h"
#include "compiler/fact_values.h"
#include "compiler/opcodes.h"

namespace analysis {

namespace {

const char* const kWeekdays[7] = {"Sundays", "Mondays", "Tuesdays", "Wednesdays", "Thursdays", "Fridays", "Saturdays"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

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

// The same, decided in a world.
void SetDay(World* w, const DayFacts& d) {
  SetDayFacts(w->fact, d);
  w->known |= kDateFacts;
}

void SetMinute(World* w, int m) {
  for (const int32_t word : kFactWords.word)
    if (SubjectOfWord(word) == SUBJECT_MINUTE) w->Set(word, MinuteFact(ReadsOf(word), m / 60, m % 60));
}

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

Domain StaticDomain(int32_t word) {
  if (ReadsOf(word) == READS_AGE) return {AgesOfSpan().lowest, AgesOfSpan().highest};
  const OpcodeInfo* row = FindOpcode(word);
  return row != nullptr ? Domain{row->low, row->high} : Domain{0, 1};
}

std::vector<Solver::Impl::Branch> Solver::Impl::SplitMinutes(Id f, const State& s) {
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

const std::vector<int32_t>& Solver::Impl::DayValues(Id t) {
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

Solver::Impl::AgeReach Solver::Impl::ReachOfAge(Id f) {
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

const DayClasses& Solver::Impl::ClassesOfDays(const std::vector<Id>& terms, const std::vector<Uses>& uses,
                                              uint32_t used, const AgeReach& ages) {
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitDays(Id f, const State& s) {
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

std::string Solver::Impl::DayWords(std::vector<int> list, const std::vector<Id>& terms, uint32_t used) {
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
        parts.push_back("on day " + Either(Runs(dates, [](int i) { return std::to_string(i + 1); })) + " of the month");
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
}  // namespace analysis

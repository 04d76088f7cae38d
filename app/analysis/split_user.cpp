// The splits of the user's facts: a number's range cut at the literals it
// meets, numbers compared with each other by every order among them, the
// sexes, a flag, the class and page names a formula tests, and a key; and
// the words that say each class.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/solver_impl.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"

namespace analysis {

namespace {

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

}  // namespace

std::vector<int64_t> Solver::Impl::Siblings(Id f, int32_t word, std::set<int32_t>* linked) {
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

Domain Solver::Impl::DomainOf(int32_t word, const State& s) const {
  if (ReadsOf(word) == READS_AGE) return {s.ageLow, s.ageHigh};
  const OpcodeInfo* row = FindOpcode(word);
  return row != nullptr ? Domain{row->low, row->high} : Domain{INT16_MIN, INT16_MAX};
}

std::string Solver::Impl::RangeWords(int32_t word, const std::vector<std::pair<int64_t, int64_t>>& ranges, Domain d) {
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

std::set<int32_t> Solver::Impl::ComparedGroup(Id f, int32_t word) {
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

std::vector<int64_t> Solver::Impl::CutsOf(Id f, const State& s, const std::set<int32_t>& group) {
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitOneNumber(Id f, const State& s, int32_t word,
                                                               const std::vector<int64_t>& cuts) {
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
  auto plain = [](const std::pair<int64_t, int64_t>& c) { return std::abs(std::clamp<int64_t>(0, c.first, c.second)); };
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitComparedNumbers(Id f, const State& s,
                                                                     const std::set<int32_t>& group,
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitNumbers(Id f, const State& s, int32_t word) {
  const std::set<int32_t> group = ComparedGroup(f, word);
  const std::vector<int64_t> cuts = CutsOf(f, s, group);
  if (group.size() == 1) return SplitOneNumber(f, s, word, cuts);
  return SplitComparedNumbers(f, s, group, cuts);
}

std::vector<Solver::Impl::Branch> Solver::Impl::SplitSex(Id f, const State& s) {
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitFlag(Id f, const State& s, int32_t word) {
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitNames(Id f, const State& s, int32_t word) {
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

std::vector<Solver::Impl::Branch> Solver::Impl::SplitKey(Id f, const State& s) {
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
}  // namespace analysis

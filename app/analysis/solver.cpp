// The search: one fact at a time split into the classes of its values that
// leave the same rest of the formula, depth first, with the rests that
// cannot be 1 remembered; its bounds of work and memory, and its walks over
// formulas. The splits themselves are split_clock.cpp's and split_user.cpp's.
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/solver_impl.h"
#include "compiler/opcodes.h"
#include "evaluator/operators.h"

namespace analysis {

namespace {

void Merge(World* into, const World& delta) {
  for (const int32_t w : kFactWords.word)
    if (delta.Known(w)) into->Set(w, delta.fact[FactSlot(w)]);
  if (delta.Known(SV_CLASS)) into->cls = delta.cls;
  if (delta.Known(SV_PAGENAME)) into->page = delta.page;
  if (delta.Known(SV_PPAGENAME)) into->parentPage = delta.parentPage;
  for (const auto& [k, v] : delta.keys) into->keys[k] = v;
  into->known |= delta.known & ~FactBit(SV_KEY);
}

}  // namespace

std::string Either(const std::vector<std::string>& items, const char* last) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : ", ";
    text += items[i];
  }
  return text;
}

void Solver::Impl::Begin() {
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

void Solver::Impl::Charge(long units) {
  work += units;
  charged += units;
  if (Work() > limits.work) throw LimitReached{"the search passed " + std::to_string(limits.work) + " units of work"};
  if (Memory() > limits.memory)
    throw LimitReached{"the search needed more than " + std::to_string(limits.memory >> 20) + " MB"};
}

std::tuple<Id, int32_t, int32_t> Solver::Impl::MemoKey(Id f, const State& s) const {
  if ((pool.at(f).facts & FactBit(SV_AGE)) != 0 && s.day) return {f, s.ageLow, s.ageHigh};
  return {f, INT32_MIN, INT32_MIN};
}

std::vector<Id> Solver::Impl::Pure(Id f, uint32_t mask) {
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

int32_t Solver::Impl::Eval(Id id, const int32_t* facts) const {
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

void Solver::Impl::Walk(Id f, const std::function<void(Id, const Formula&)>& visit) {
  WalkWhile(f, [&](Id id, const Formula& n) {
    visit(id, n);
    return true;
  });
}

bool Solver::Impl::RangeOf(Id id, Domain* d) const {
  const Formula& n = pool.at(id);
  if (n.boolean)
    *d = {0, 1};
  else if (n.kind == Kind::Fact)
    *d = StaticDomain(n.word);
  else
    return false;
  return true;
}

std::vector<Uses> Solver::Impl::UsesOf(Id f, const std::vector<Id>& terms) {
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

std::string Solver::Impl::TermWords(const std::vector<Id>& terms, const std::vector<int32_t>& values) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < terms.size(); ++i) {
    const Formula& n = pool.at(terms[i]);
    parts.push_back("`" + pool.Text(terms[i]) + "` " +
                    (n.boolean ? (values[i] != 0 ? "holds" : "does not hold") : "is " + std::to_string(values[i])));
  }
  return "where " + Either(parts, " and ");
}

std::vector<Solver::Impl::Branch> Solver::Impl::Split(Id f, const State& s) {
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

std::vector<Solver::Impl::Branch> Solver::Impl::Group(Id f, const State& s,
                                                      std::vector<std::pair<World, std::vector<int>>>& choices,
                                                      const std::function<std::string(const std::vector<int>&)>& words,
                                                      const std::function<void(State*, int)>& extra, bool apart) {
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

void Solver::Impl::Step() {
  if (++steps > limits.steps) throw LimitReached{"the search passed " + std::to_string(limits.steps) + " splits"};
  Charge(1);
}

void Solver::Impl::Forget(const std::tuple<Id, int32_t, int32_t>& key) {
  if (empty.insert(key).second) cacheBytes += kMemoBytes;
}

bool Solver::Impl::Sat(Id f, const State& s, World* example) {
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

bool Solver::Impl::Collect(Id f, const State& s, size_t max, std::vector<Region>* out, bool* more) {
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

Solver::Solver(Pool& pool, const Board& board, const Limits& limits)
    : impl_(std::make_unique<Impl>(pool, board, limits)) {}
Solver::~Solver() = default;

void Solver::SetLimits(const Limits& limits) { impl_->limits = limits; }

void Solver::SetHome(const Moment& m) {
  // A date for which DayIndex gives a negative number is moved to the first day of the calendar.
  // One past the end needs no such care, since GatherClasses then takes the last day of a class.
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

}  // namespace analysis

// Formulas over the facts: made once each in the pool, folded as they are
// made, with the decided facts of a world put in, settled by the facts'
// ranges, valued and written as text.
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/analysis/analysis.h"
#include "compiler/fact_values.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "evaluator/operators.h"

namespace analysis {

namespace {

bool IsBooleanFact(int32_t word) { return IsFactWord(word) && ValueOf(word) == VALUE_YESNO; }

int32_t Bit(bool b) { return b ? 1 : 0; }

int32_t Apply(int32_t op, int32_t a, int32_t b, int32_t c) { return Operate(op, a, b, c); }

int Arity(int32_t op) { return PopsOf(op); }

int32_t PageTest(const std::string& page, const std::string& foldedName, int32_t whenEmpty) {
  return PageTestOf(
      page.empty() ? '\0' : page[0], [&] { return LowerCased(page) == foldedName; }, whenEmpty);
}

}  // namespace

namespace {
uint64_t HashOf(const Formula& n) {
  uint64_t h = (static_cast<uint64_t>(n.kind) * 1000003u) ^ (static_cast<uint64_t>(n.word) << 8) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(n.value)) * 0x9E3779B97F4A7C15u) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(n.a)) << 20) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(n.b)) << 40) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(n.c)) * 0xC2B2AE3D27D4EB4Fu);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 32);
}
bool Same(const Formula& o, const Formula& n) {
  return o.kind == n.kind && o.word == n.word && o.value == n.value && o.a == n.a && o.b == n.b && o.c == n.c;
}
}  // namespace

// Formulas are made once: the index is an open table of their ids (-1 empty),
// probed in order from the hash, kept at most half full.
Id Pool::Add(Formula n) {
  work_ += kAddUnits;
  if ((nodes_.size() + 1) * 2 > index_.size()) {
    std::vector<Id> grown(std::max<size_t>(1024, index_.size() * 2), -1);
    const size_t mask = grown.size() - 1;
    for (size_t id = 0; id < nodes_.size(); ++id) {
      size_t at = HashOf(nodes_[id]) & mask;
      while (grown[at] >= 0) at = (at + 1) & mask;
      grown[at] = static_cast<Id>(id);
    }
    index_.swap(grown);
  }
  const size_t mask = index_.size() - 1;
  size_t at = HashOf(n) & mask;
  for (; index_[at] >= 0; at = (at + 1) & mask)
    if (Same(nodes_[static_cast<size_t>(index_[at])], n)) return index_[at];
  const Id id = static_cast<Id>(nodes_.size());
  work_ += kNewUnits;
  nodes_.push_back(n);
  index_[at] = id;
  return id;
}

Id Pool::Const(int32_t v) {
  Formula n{Kind::Const, 0, v};
  n.boolean = v == 0 || v == 1;
  return Add(n);
}

namespace {
// A fact or a name test under a second name reads what the first row of its
// kind that reads the same does: the model gives both the first row's word,
// so that the search decides them as one.
int32_t FirstReading(int32_t word) {
  for (const OpcodeInfo& row : kOpcodes)
    if (row.role == RoleOf(word) && row.reads == ReadsOf(word)) return row.code;
  return word;
}
}  // namespace

Id Pool::Fact(int32_t written) {
  const int32_t word = FirstReading(written);
  Formula n{Kind::Fact, word, word == written ? 0 : written};  // value: the word as written, when another
  n.facts = FactBit(word);
  n.boolean = IsBooleanFact(word);
  return Add(n);
}

Id Pool::Named(int32_t written, const std::string& name) {
  const int32_t word = FirstReading(written);
  const std::string folded = LowerCased(name);
  auto [it, added] = nameIndex_.emplace(folded, static_cast<int32_t>(names_.size()));
  if (added) names_.push_back(folded);
  Formula n{Kind::Named, word, it->second};
  n.facts = FactBit(word);
  n.boolean = true;
  return Add(n);
}

Id Pool::Truth(Id a) {
  const Formula& n = at(a);
  if (n.boolean) return a;
  if (n.kind == Kind::Const) return Const(n.value != 0 ? 1 : 0);
  return Op(OP_NE, a, Const(0));
}

Id Pool::Differ(Id a, Id b) { return Op(OP_NE, Truth(a), Truth(b)); }

Id Pool::Op(int32_t word, Id a, Id b, Id c) {
  const int arity = Arity(word);
  const Id kids[3] = {a, b, c};
  int variable = -1, variables = 0;
  for (int k = 0; k < arity; ++k)
    if (!IsConst(kids[k])) {
      variable = k;
      ++variables;
    }
  auto value = [&](int k) { return at(kids[k]).value; };
  if (variables == 0) return Const(Apply(word, value(0), arity > 1 ? value(1) : 0, arity > 2 ? value(2) : 0));
  switch (word) {
    case OP_NOT:
      if (at(a).kind == Kind::Op && at(a).word == OP_NOT) return Truth(at(a).a);
      break;
    case OP_AND:
    case OP_OR: {
      if (a == b) return Truth(a);
      if (variables == 1) {
        const bool set = value(1 - variable) != 0;
        if (word == OP_AND) return set ? Truth(kids[variable]) : Const(0);
        return set ? Const(1) : Truth(kids[variable]);
      }
      break;
    }
    default:
      if (arity == 2 && a == b) return Const(Apply(word, 0, 0, 0));
      break;
  }
  // One 0-or-1 operand among literals: the operator is a constant, that
  // operand, or its negation.
  if (variables == 1 && at(kids[variable]).boolean && word != OP_NOT) {
    int32_t r[2];
    for (int32_t v = 0; v < 2; ++v) {
      int32_t x[3] = {0, 0, 0};
      for (int k = 0; k < arity; ++k) x[k] = k == variable ? v : value(k);
      r[v] = Apply(word, x[0], x[1], x[2]);
    }
    if (r[0] == r[1]) return Const(r[0]);
    return r[1] == 1 ? kids[variable] : Not(kids[variable]);
  }
  Formula n{Kind::Op, word, 0, a, arity > 1 ? b : -1, arity > 2 ? c : -1};
  n.boolean = true;
  int64_t size = 1;
  for (int k = 0; k < arity; ++k) {
    n.facts |= at(kids[k]).facts;
    size += at(kids[k]).size;
  }
  n.size = static_cast<int32_t>(std::min<int64_t>(size, 1 << 30));
  return Add(n);
}

Id Pool::Put(Id root, const World& world, int32_t nopgdef, int32_t noppdef) {
  // The answers of this call by node, told apart from older calls' by the epoch.
  if (++epoch_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    epoch_ = 1;
  }
  return PutNode(root, world, nopgdef, noppdef);
}

Id Pool::PutNode(Id id, const World& world, int32_t nopgdef, int32_t noppdef) {
  work_ += kVisitUnits;
  const Formula& n = at(id);
  if ((n.facts & world.known) == 0) return id;
  const auto index = static_cast<size_t>(id);
  if (index < stamp_.size() && stamp_[index] == epoch_) return memo_[index];
  Id out = id;
  if (n.kind == Kind::Fact) {
    out = Const(world.fact[FactSlot(n.word)]);
  } else if (n.kind == Kind::Named) {
    const std::string& name = NameOf(n);
    switch (ReadsOf(n.word)) {
      case READS_CLASS: out = Const(Bit(LowerCased(world.cls) == name)); break;
      case READS_KEY: {
        const auto k = world.keys.find(name);
        if (k != world.keys.end())
          out = Const(Bit(k->second));
        else if (world.allKeys)
          out = Const(0);
        break;
      }
      case READS_PAGE: out = Const(PageTest(world.page, name, nopgdef)); break;
      default: out = Const(PageTest(world.parentPage, name, noppdef)); break;
    }
  } else if (n.kind == Kind::Op) {
    const Formula copy = n;  // the pool may grow below
    const Id a = PutNode(copy.a, world, nopgdef, noppdef);
    const Id b = copy.b >= 0 ? PutNode(copy.b, world, nopgdef, noppdef) : -1;
    const Id c = copy.c >= 0 ? PutNode(copy.c, world, nopgdef, noppdef) : -1;
    out = Op(copy.word, a, b, c);
  }
  if (index >= stamp_.size()) {
    stamp_.resize(std::max(index + 1, nodes_.size()), 0);
    memo_.resize(stamp_.size(), 0);
  }
  stamp_[index] = epoch_;
  memo_[index] = out;
  return out;
}

namespace {
// The value of a comparison of a fact whose values lie in [low, high] with
// literals, when every value of the fact gives the same; -1 when not.
// op is taken with the fact on its left.
int32_t Decided(int32_t op, int64_t low, int64_t high, int64_t c, int64_t d = 0) {
  auto same = [](bool all, bool none) { return all ? 1 : none ? 0 : -1; };
  switch (op) {
    case OP_EQ: return same(low == high && low == c, c < low || c > high);
    case OP_NE: return same(c < low || c > high, low == high && low == c);
    case OP_GT: return same(low > c, high <= c);
    case OP_GE: return same(low >= c, high < c);
    case OP_LT: return same(high < c, low >= c);
    case OP_LE: return same(high <= c, low > c);
    case OP_INSIDE: return same(c <= low && high <= d, d < low || c > high || c > d);
    default: return -1;
  }
}
int32_t Mirrored(int32_t op) {
  switch (op) {
    case OP_GT: return OP_LT;
    case OP_GE: return OP_LE;
    case OP_LT: return OP_GT;
    case OP_LE: return OP_GE;
    default: return op;
  }
}
}  // namespace

Id Pool::Settle(Id root) {
  std::unordered_map<Id, Id> done;
  std::function<Id(Id)> settle = [&](Id id) -> Id {
    const Formula& n = at(id);
    if (n.kind != Kind::Op) return id;
    if (auto it = done.find(id); it != done.end()) return it->second;
    const Formula copy = n;
    const Id a = settle(copy.a);
    const Id b = copy.b >= 0 ? settle(copy.b) : -1;
    const Id c = copy.c >= 0 ? settle(copy.c) : -1;
    Id out = Op(copy.word, a, b, c);
    const Formula& made = at(out);
    if (made.kind == Kind::Op && made.word != OP_NOT && made.word != OP_AND && made.word != OP_OR) {
      const Formula& left = at(made.a);
      const Formula& right = at(made.b);
      const OpcodeInfo* fact = nullptr;
      int32_t decided = -1;
      if (made.word == OP_INSIDE) {
        if (left.kind == Kind::Fact && right.kind == Kind::Const && IsConst(made.c)) {
          fact = FindOpcode(left.word);
          if (fact != nullptr) decided = Decided(OP_INSIDE, fact->low, fact->high, right.value, at(made.c).value);
        }
      } else if (left.kind == Kind::Fact && right.kind == Kind::Const) {
        fact = FindOpcode(left.word);
        if (fact != nullptr) decided = Decided(made.word, fact->low, fact->high, right.value);
      } else if (right.kind == Kind::Fact && left.kind == Kind::Const) {
        fact = FindOpcode(right.word);
        if (fact != nullptr) decided = Decided(Mirrored(made.word), fact->low, fact->high, left.value);
      }
      if (decided >= 0) out = Const(decided);
    }
    done.emplace(id, out);
    return out;
  };
  return settle(root);
}

int32_t Pool::Value(Id root, const World& world, int32_t nopgdef, int32_t noppdef) const {
  // The answers of this call by node, told apart from older calls' by the epoch.
  if (++valueEpoch_ == 0) {
    std::fill(valueStamp_.begin(), valueStamp_.end(), 0);
    valueEpoch_ = 1;
  }
  if (valueStamp_.size() < nodes_.size()) {
    valueStamp_.resize(nodes_.size(), 0);
    valueMemo_.resize(nodes_.size(), 0);
  }
  return ValueNode(root, world, nopgdef, noppdef);
}

int32_t Pool::ValueNode(Id id, const World& world, int32_t nopgdef, int32_t noppdef) const {
  const Formula& n = at(id);
  switch (n.kind) {
    case Kind::Const: return n.value;
    case Kind::Fact: return world.fact[FactSlot(n.word)];
    case Kind::Named: {
      const std::string& name = NameOf(n);
      const FactReads reads = ReadsOf(n.word);
      if (reads == READS_CLASS) return Bit(LowerCased(world.cls) == name);
      if (reads == READS_KEY) {
        const auto k = world.keys.find(name);
        return k != world.keys.end() && k->second ? 1 : 0;
      }
      if (reads == READS_PAGE) return PageTest(world.page, name, nopgdef);
      return PageTest(world.parentPage, name, noppdef);
    }
    case Kind::Op: break;
  }
  const auto index = static_cast<size_t>(id);
  if (valueStamp_[index] == valueEpoch_) return valueMemo_[index];
  const int32_t a = ValueNode(n.a, world, nopgdef, noppdef);
  const int32_t b = n.b >= 0 ? ValueNode(n.b, world, nopgdef, noppdef) : 0;
  const int32_t c = n.c >= 0 ? ValueNode(n.c, world, nopgdef, noppdef) : 0;
  const int32_t out = Apply(n.word, a, b, c);
  valueStamp_[index] = valueEpoch_;
  valueMemo_[index] = out;
  return out;
}

namespace {
// The infix spelling of a fact, name test or operator, as the workbench
// writes it; "?" for a word that has none.
std::string Written(int32_t word) {
  const char* spelling = InfixSpelling(word);
  return spelling != nullptr ? spelling : "?";
}
}  // namespace

std::string Pool::Text(Id id) const {
  const Formula& n = at(id);
  switch (n.kind) {
    case Kind::Const: return std::to_string(n.value);
    case Kind::Fact: return Written(n.value != 0 ? n.value : n.word);
    case Kind::Named: return Written(n.word) + UpperCased(NameOf(n));
    case Kind::Op: break;
  }
  const std::string op = Written(n.word);
  // NOT binds tighter than every comparison and takes no NOT behind it, so
  // any operator under it is grouped: NOT ($AGE >= 18), NOT (NOT $MALE).
  if (n.word == OP_NOT) return op + " " + (at(n.a).kind == Kind::Op ? "(" + Text(n.a) + ")" : Text(n.a));
  auto group = [&](Id kid) {
    const Formula& k = at(kid);
    return k.kind == Kind::Op && k.word != OP_NOT ? "(" + Text(kid) + ")" : Text(kid);
  };
  if (n.word == OP_INSIDE) return group(n.a) + " " + op + " " + group(n.b) + " " + group(n.c);
  return group(n.a) + " " + op + " " + group(n.b);
}

}  // namespace analysis

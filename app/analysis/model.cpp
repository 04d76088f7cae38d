// The model of the facts and of a key check: the calendar and the ages the
// host can give, formulas over the facts, and the module's run followed
// over each program's expression with formulas for values.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "app/analysis/analysis.h"
#include "app/analysis/expression.h"
#include "compiler/fact_values.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "evaluator/evaluator.h"
#include "evaluator/operators.h"

namespace analysis {

namespace {

// Days before 1 January of each year from 1980, and one more for the end.
const std::vector<int>& YearStarts() {
  static const std::vector<int> starts = [] {
    std::vector<int> s;
    int n = 0;
    for (int y = kFirstYear; y <= kLastYear + 1; ++y) {
      s.push_back(n);
      n += IsLeapYear(y) ? 366 : 365;
    }
    return s;
  }();
  return starts;
}

bool IsBooleanFact(int32_t word) { return IsFactWord(word) && ValueOf(word) == VALUE_YESNO; }

int32_t Bit(bool b) { return b ? 1 : 0; }

int32_t Apply(int32_t op, int32_t a, int32_t b, int32_t c) { return Operate(op, a, b, c); }

int Arity(int32_t op) { return PopsOf(op); }

int32_t PageTest(const std::string& page, const std::string& foldedName, int32_t whenEmpty) {
  return PageTestOf(
      page.empty() ? '\0' : page[0], [&] { return LowerCased(page) == foldedName; }, whenEmpty);
}

}  // namespace

// ---- Calendar and ages ---------------------------------------------------------

int DayCount() { return YearStarts().back(); }

int MonthDays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int DayIndex(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > MonthDays(year, month))
    return -1;
  int n = YearStarts()[static_cast<size_t>(year - kFirstYear)];
  for (int m = 1; m < month; ++m) n += MonthDays(year, m);
  return n + day - 1;
}

void DayOfIndex(int index, int* year, int* month, int* day) {
  const std::vector<int>& starts = YearStarts();
  const auto it = std::upper_bound(starts.begin(), starts.end(), index) - 1;
  *year = kFirstYear + static_cast<int>(it - starts.begin());
  int rest = index - *it;
  *month = 1;
  while (rest >= MonthDays(*year, *month)) rest -= MonthDays(*year, (*month)++);
  *day = rest + 1;
}

int Weekday(int year, int month, int day) { return WeekdayOf(year, month, day); }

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

int32_t AgeOn(const std::string& birthdate, int year, int month, int day) {
  int parts[3] = {0, 0, 0};
  size_t part = 0;
  bool digits = false;
  for (char c : birthdate) {
    if (c == '/' && part < 2 && digits) {
      ++part;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + (c - '0');
      digits = true;
    } else {
      return 0;
    }
  }
  if (part != 2 || !digits) return 0;
  return AgeOnDay(parts[0], parts[1], parts[2], year, month, day);
}

void AgeBounds(int year, int month, int day, int32_t* low, int32_t* high) {
  // Born 01/01/0100 at the oldest; 12/31/9999 at the youngest, not yet
  // reached but on the 31st of December.
  *high = year - 100;
  *low = year - 9999 - (month == 12 && day == 31 ? 0 : 1);
}

bool BirthdateFor(int32_t age, int year, int month, int day, std::string* birthdate) {
  char text[16];
  const int64_t born = int64_t{year} - age;
  if (born >= 100 && born <= 9999) {
    std::snprintf(text, sizeof text, "01/01/%04d", static_cast<int>(born));
  } else if (born == 10000 && !(month == 12 && day == 31)) {
    std::snprintf(text, sizeof text, "12/31/9999");
  } else {
    return false;
  }
  *birthdate = text;
  return AgeOn(*birthdate, year, month, day) == age;
}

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
  if (longest_ < 0 || indexed_ != quillets.size()) {
    longest_ = 0;
    for (const BoardQuillet& q : quillets) longest_ = std::max<int64_t>(longest_, static_cast<int64_t>(q.code.size()));
    Find("");  // keeps the index in step with the count
  }
  return longest_;
}

const BoardQuillet* Board::Find(const std::string& name) const {
  if (indexed_ != quillets.size() || index_.empty()) {
    index_.clear();
    for (size_t i = quillets.size(); i-- > 0;) index_[LowerCased(quillets[i].name)] = i;  // the first of the walk wins
    indexed_ = quillets.size();
  }
  const auto it = index_.find(LowerCased(name));
  return it != index_.end() ? &quillets[it->second] : nullptr;
}

// ---- Formulas -----------------------------------------------------------------------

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
    if (!MayRun(q, floor)) return pool_.Const(0);
    if (nested) {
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
    if (std::find(chain_.begin(), chain_.end(), q) != chain_.end() || depth_ >= kNestLimit) {
      Fail();
      return false;
    }
    const int64_t count = static_cast<int64_t>(q->code.size());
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
  return pool.Value(answer, WorldOf(user, moment), board.nopgdef, board.noppdef) != 0;
}

}  // namespace analysis

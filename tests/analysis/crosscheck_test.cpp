// The analysis held to the module by brute force. Random rules of every fact,
// name test and operator, in both forms, nested ones among them, are loaded
// into the module linked in; every verdict, dead term, equivalence and
// `when` day the analysis gives is then checked against the module's own key
// checks for users at the edges of every field's range (and beside each
// literal of the rule) at moments at the edges of the calendar.
//
// The seed and the number of rules come from QUILLETS_CROSSCHECK_SEED and
// QUILLETS_CROSSCHECK_RULES (scripts/crosscheck gives them); without them a
// fixed seed and a run of a second or so. The table of every spelling of
// every opcode row takes the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/host_user.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "tests/support/messages.h"
#include "tests/support/programs.h"
#include "tests/support/scratch.h"

namespace an = analysis;

namespace {

long FromEnvironment(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : otherwise;
}

// ---- Rules as trees ----------------------------------------------------------

struct Rule {
  enum Kind { Literal, Fact, Named, Op } kind = Literal;
  int32_t word = 0;                // fact, name test or operator
  int32_t value = 0;               // Literal
  std::string name;                // Named
  const char* spelling = nullptr;  // the spelling written; null for the word's first
  std::vector<std::unique_ptr<Rule>> kids;
  size_t first = 0, last = 0;  // code word indices, as the analysis places terms

  std::unique_ptr<Rule> Copy() const {
    auto r = std::make_unique<Rule>();
    r->kind = kind;
    r->word = word;
    r->value = value;
    r->name = name;
    r->spelling = spelling;
    for (const auto& k : kids) r->kids.push_back(k->Copy());
    return r;
  }
};

std::unique_ptr<Rule> Leaf(Rule::Kind kind, int32_t word, int32_t value = 0, const std::string& name = "") {
  auto r = std::make_unique<Rule>();
  r->kind = kind;
  r->word = word;
  r->value = value;
  r->name = name;
  return r;
}

std::unique_ptr<Rule> OpOf(int32_t word, std::unique_ptr<Rule> a, std::unique_ptr<Rule> b = nullptr,
                           std::unique_ptr<Rule> c = nullptr) {
  auto r = Leaf(Rule::Op, word);
  for (auto* k : {&a, &b, &c})
    if (*k) r->kids.push_back(std::move(*k));
  return r;
}

// The spelling of a word in a form, as the spellings list has it; "" where
// the form has none.
std::string Spelling(int32_t word, bool rpn) {
  for (const SpellingInfo& row : kSpellings)
    if (row.code == word && (row.forms & (rpn ? SPELLING_RPN : SPELLING_INFIX)) != 0)
      return rpn ? LowerCased(row.text) : row.text;
  return "";
}

// A node's own spelling where it has one, else its word's first.
std::string Spelling(const Rule& r, bool rpn) {
  if (r.spelling == nullptr) return Spelling(r.word, rpn);
  return rpn ? LowerCased(r.spelling) : r.spelling;
}

bool Writable(const Rule& r, bool rpn) {
  if (r.kind != Rule::Literal && Spelling(r, rpn).empty()) return false;
  for (const auto& k : r.kids)
    if (!Writable(*k, rpn)) return false;
  return true;
}

// Infix by the operator's arity: one operand follows it, three stand around
// it (`v .. lo hi`), two on either side.
std::string Infix(const Rule& r) {
  switch (r.kind) {
    case Rule::Literal: return std::to_string(r.value);
    case Rule::Fact: return Spelling(r, false);
    case Rule::Named: return Spelling(r, false) + r.name;
    case Rule::Op: break;
  }
  auto group = [](const Rule& k) { return k.kind == Rule::Op ? "(" + Infix(k) + ")" : Infix(k); };
  const std::string op = Spelling(r, false);
  if (r.kids.size() == 1) return op + " " + group(*r.kids[0]);
  if (r.kids.size() == 3) return group(*r.kids[0]) + " " + op + " " + group(*r.kids[1]) + " " + group(*r.kids[2]);
  return group(*r.kids[0]) + " " + op + " " + group(*r.kids[1]);
}

std::string Postfix(const Rule& r) {
  switch (r.kind) {
    case Rule::Literal: return std::to_string(r.value);
    case Rule::Fact: return Spelling(r, true);
    case Rule::Named: return Spelling(r, true) + LowerCased(r.name);
    case Rule::Op: break;
  }
  std::string text;
  for (const auto& k : r.kids) text += Postfix(*k) + " ";
  return text + Spelling(r, true);
}

// Where each node's code words fall, as the compilers lay them out: a literal
// is two words, a name test three (its name pushed first), an operator one
// after its operands. Returns the words laid.
size_t Place(Rule& r, size_t at) {
  r.first = at;
  switch (r.kind) {
    case Rule::Literal: r.last = at; return at + 2;
    case Rule::Fact: r.last = at; return at + 1;
    case Rule::Named: r.last = at + 2; return at + 3;
    case Rule::Op: break;
  }
  for (auto& k : r.kids) at = Place(*k, at);
  r.last = at;
  return at + 1;
}

Rule* Find(Rule& r, size_t first, size_t last) {
  if (r.first == first && r.last == last && r.kind == Rule::Op) return &r;
  for (auto& k : r.kids)
    if (Rule* found = Find(*k, first, last)) return found;
  if (r.first == first && r.last == last) return &r;
  return nullptr;
}

std::unique_ptr<Rule> Replaced(const Rule& r, const Rule* target, int32_t by) {
  if (&r == target) return Leaf(Rule::Literal, 0, by);
  auto copy = Leaf(r.kind, r.word, r.value, r.name);
  for (const auto& k : r.kids) copy->kids.push_back(Replaced(*k, target, by));
  return copy;
}

// ---- What the rules read ----------------------------------------------------------

// The words of the opcode list that pass a test, in list order.
template <class Test>
std::vector<int32_t> Words(Test test) {
  std::vector<int32_t> words;
  for (const OpcodeInfo& row : kOpcodes)
    if (test(row)) words.push_back(row.code);
  return words;
}
const std::vector<int32_t> kNumbers =
    Words([](const OpcodeInfo& row) { return row.role == ROLE_FACT && row.value == VALUE_NUMBER; });
const std::vector<int32_t> kFlags =
    Words([](const OpcodeInfo& row) { return row.role == ROLE_FACT && row.value == VALUE_YESNO; });
const std::vector<int32_t> kComparisons = Words([](const OpcodeInfo& row) { return IsComparisonWord(row.code); });
const std::vector<int32_t> kNameTests = Words([](const OpcodeInfo& row) { return row.role == ROLE_NAMED_FACT; });
const char* const kNames[] = {"GUEST", "SYSOP", "VIP", "MAIN", "X1"};

// Literals at the edges of each fact's range and where the facts meet.
const int32_t kLiterals[] = {-2147483647, -32768, -8021, -8020, -8019, -7892,  -100,    -1,        0,    1,
                             2,           5,      6,     7,     12,    13,     18,      23,        28,   29,
                             30,          31,     59,    60,    100,   500,    1230,    1880,      1895, 1900,
                             1979,        1980,   1999,  2000,  2006,  2007,   2008,    2100,      2107, 2359,
                             2400,        9600,   32767, 65535, 65536, 150315, 1271231, 2147483647};

struct Random {
  std::mt19937 gen;
  explicit Random(uint32_t seed) : gen(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  bool Chance(int in) { return Int(0, in - 1) == 0; }
  template <class T, size_t N>
  const T& Pick(const T (&v)[N]) {
    return v[static_cast<size_t>(Int(0, static_cast<int>(N) - 1))];
  }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }
  int32_t Literal() { return Chance(3) ? Int(-40, 2400) : Pick(kLiterals); }
};

// A random rule that may test the Quillets R0 .. R(self-1), or one that does not exist.
std::unique_ptr<Rule> RandomRule(Random& r, int self, int depth) {
  // Each draw in its own statement, so that a seed makes the same rules
  // whatever order a compiler takes arguments in.
  auto fact = [&] { return Leaf(Rule::Fact, r.Pick(kNumbers)); };
  auto literal = [&] { return Leaf(Rule::Literal, 0, r.Literal()); };
  auto compare = [&](std::unique_ptr<Rule> a, std::unique_ptr<Rule> b) {
    const int32_t op = r.Pick(kComparisons);
    return OpOf(op, std::move(a), std::move(b));
  };
  if (depth <= 0 || r.Chance(4)) {
    switch (r.Int(0, 10)) {
      case 0:
      case 1:
      case 9: {
        auto a = fact();
        return compare(std::move(a), literal());
      }
      case 2: {
        auto a = fact();
        return compare(std::move(a), fact());
      }
      case 3: {
        auto bound = [&] { return r.Chance(3) ? fact() : literal(); };
        auto v = fact();
        auto lo = bound();
        return OpOf(OP_INSIDE, std::move(v), std::move(lo), bound());
      }
      case 4: return Leaf(Rule::Fact, r.Chance(4) ? r.Pick(kNumbers) : r.Pick(kFlags));
      case 5: {
        const int32_t test = r.Pick(kNameTests);
        return Leaf(Rule::Named, test, 0, r.Pick(kNames));
      }
      case 6: {
        const int other = r.Int(-1, self - 1);
        return Leaf(Rule::Named, SV_KEY, 0, other < 0 ? "QL_MISSING" : "QL_R" + std::to_string(other));
      }
      case 7: {
        auto a = literal();
        return compare(std::move(a), fact());
      }
      default: {  // $AGE against another fact that meets a literal where the bounds of the ages move
        static const int32_t edges[] = {-8021, -8020, -8019, -7893, -7892, -7891, 1879, 1880,
                                        1895,  1899,  1900,  1901,  1990,  2006,  2007, 2008};
        const int32_t word = r.Pick(kNumbers);
        auto near = compare(Leaf(Rule::Fact, word), Leaf(Rule::Literal, 0, r.Pick(edges)));
        auto age = compare(Leaf(Rule::Fact, SV_AGE), Leaf(Rule::Fact, word));
        const int32_t join = r.Chance(3) ? OP_OR : OP_AND;
        return OpOf(join, std::move(age), std::move(near));
      }
    }
  }
  switch (r.Int(0, 4)) {
    case 0: return OpOf(OP_NOT, RandomRule(r, self, depth - 1));
    case 1:
    case 2: {
      auto a = RandomRule(r, self, depth - 1);
      return OpOf(OP_AND, std::move(a), RandomRule(r, self, depth - 1));
    }
    default: {
      auto a = RandomRule(r, self, depth - 1);
      return OpOf(OP_OR, std::move(a), RandomRule(r, self, depth - 1));
    }
  }
}

void Literals(const Rule& r, std::set<int64_t>* out) {
  if (r.kind == Rule::Literal) out->insert(r.value);
  for (const auto& k : r.kids) Literals(*k, out);
}

// ---- One term of each row ---------------------------------------------------------

// A leaf of one of the words that the form can spell.
std::unique_ptr<Rule> WritableLeaf(Random& r, Rule::Kind kind, const std::vector<int32_t>& words, bool rpn) {
  for (;;) {
    auto leaf = Leaf(kind, r.Pick(words), 0, kind == Rule::Named ? r.Pick(kNames) : "");
    if (Writable(*leaf, rpn)) return leaf;
  }
}

// An operand of a word that takes numbers or truths. The first of numbers is
// a fact, so that every comparison reads the user or the moment.
std::unique_ptr<Rule> OperandOf(Random& r, OperandKind takes, bool first, bool rpn) {
  if (takes == TAKES_NUMBERS) {
    if (!first && !r.Chance(3)) return Leaf(Rule::Literal, 0, r.Literal());
    return WritableLeaf(r, Rule::Fact, kNumbers, rpn);
  }
  switch (r.Int(0, 2)) {
    case 0: return WritableLeaf(r, Rule::Fact, kFlags, rpn);
    case 1: return WritableLeaf(r, Rule::Named, kNameTests, rpn);
    default:
      return OpOf(r.Pick(kComparisons), WritableLeaf(r, Rule::Fact, kNumbers, rpn),
                  Leaf(Rule::Literal, 0, r.Literal()));
  }
}

// A term of the row of a spelling, written with that spelling: the fact, the
// name test of a name, or the operator over operands of what it takes.
std::unique_ptr<Rule> RowTerm(Random& r, const SpellingInfo& spelling, bool rpn) {
  const OpcodeInfo& row = *FindOpcode(spelling.code);
  const Rule::Kind kind = row.role == ROLE_FACT ? Rule::Fact : row.role == ROLE_NAMED_FACT ? Rule::Named : Rule::Op;
  auto term = Leaf(kind, row.code, 0, kind == Rule::Named ? r.Pick(kNames) : "");
  for (int k = 0; kind == Rule::Op && k < row.pops; ++k) term->kids.push_back(OperandOf(r, row.takes, k == 0, rpn));
  term->spelling = spelling.text;
  return term;
}

// The code words a rule compiles to, as a listing: "SV_AGE OP_PUSHNUM 18
// OP_GT"; a name test's name pushed as OP_PUSHSTR and the name.
std::string Expected(const Rule& r) {
  switch (r.kind) {
    case Rule::Literal: return "OP_PUSHNUM " + std::to_string(r.value);
    case Rule::Fact: return OpcodeName(r.word);
    case Rule::Named: return "OP_PUSHSTR " + UpperCased(r.name) + " " + OpcodeName(r.word);
    case Rule::Op: break;
  }
  std::string text;
  for (const auto& k : r.kids) text += Expected(*k) + " ";
  return text + OpcodeName(r.word);
}

// The code words of a program as that listing, each OP_PUSHSTR's operand
// shown as its string.
std::string Compiled(const std::vector<int32_t>& code, const std::vector<std::string>& strings) {
  std::string text;
  for (size_t i = 0; i < code.size(); ++i) {
    if (!text.empty()) text += ' ';
    const char* name = OpcodeName(code[i]);
    text += name != nullptr ? name : std::to_string(code[i]);
    if (!IsPushWord(code[i]) || i + 1 >= code.size()) continue;
    const int32_t operand = code[++i];
    const bool string = code[i - 1] == OP_PUSHSTR && operand >= 0 && static_cast<size_t>(operand) < strings.size();
    text += " " + (string ? UpperCased(strings[static_cast<size_t>(operand)]) : std::to_string(operand));
  }
  return text;
}

// ---- Users and moments at the edges ---------------------------------------------------

an::Moment RandomMoment(Random& r) {
  static const an::Moment edges[] = {{1980, 1, 1, 0, 0},    {2107, 12, 31, 23, 59}, {1999, 12, 31, 23, 59},
                                     {2000, 1, 1, 0, 0},    {2000, 2, 29, 12, 0},   {2100, 2, 28, 0, 0},
                                     {2100, 3, 1, 0, 0},    {1980, 12, 31, 0, 0},   {2107, 1, 1, 0, 0},
                                     {2000, 12, 31, 23, 0}, {1995, 3, 15, 14, 30},  {2091, 1, 1, 0, 13}};
  an::Moment m;
  if (r.Chance(3)) {
    m = r.Pick(edges);
  } else {
    if (r.Chance(3)) {  // the first years or the last ones
      m.year = r.Int(1980, 1983);
      if (r.Chance(2)) m.year += 124;
    } else {
      m.year = r.Int(1980, 2107);
    }
    m.month = r.Chance(4) ? 12 : r.Int(1, 12);
    m.day = r.Chance(3) ? an::MonthDays(m.year, m.month) : r.Int(1, an::MonthDays(m.year, m.month));
  }
  if (r.Chance(2)) {
    static const int clock[][2] = {{0, 0}, {0, 1}, {0, 12}, {0, 13}, {0, 30}, {0, 59}, {12, 30}, {23, 0}, {23, 59}};
    const auto& c = r.Pick(clock);
    m.hour = c[0];
    m.minute = c[1];
  } else if (!r.Chance(3)) {
    m.hour = r.Int(0, 23);
    m.minute = r.Int(0, 59);
  }
  return m;
}

// A value near a literal of the rule, or at an edge of the range, inside the range.
int64_t Near(Random& r, const std::set<int64_t>& literals, int64_t low, int64_t high) {
  int64_t v = 0;
  if (!literals.empty() && !r.Chance(3)) {
    auto it = literals.begin();
    std::advance(it, r.Int(0, static_cast<int>(literals.size()) - 1));
    v = *it + r.Int(-1, 1);
  } else {
    v = r.Chance(2) ? (r.Chance(2) ? low : high) : r.Int(-3, 3);
  }
  return std::clamp(v, low, high);
}

an::User RandomUser(Random& r, const std::set<int64_t>& literals, const an::Moment& m) {
  an::User u;
  switch (r.Int(0, 5)) {
    case 0: break;
    case 1: {
      static const char* const forms[] = {"01/01/0100", "12/31/9999", "02/29/2000", "03/15/60",  "12/31/99",
                                          "01/01/00",   "2/29/96",    "12/31/0100", "01/01/9999"};
      u.birthdate = r.Pick(forms);
      break;
    }
    default: {  // an age beside a literal, or at an end of what this day allows
      int32_t low, high;
      an::AgeBounds(m.year, m.month, m.day, &low, &high);
      const auto age = static_cast<int32_t>(Near(r, literals, low, high));
      if (!an::BirthdateFor(age, m.year, m.month, m.day, &u.birthdate)) u.birthdate.clear();
      break;
    }
  }
  static const char* const sexes[] = {"M", "F", "m", "X", ""};
  u.sex = r.Pick(sexes);
  auto name = [&](bool page) -> std::string {
    static const char* const pages[] = {"", "?", "?ANY", "OTHER"};
    return r.Chance(2) ? r.Pick(kNames) : page ? r.Pick(pages) : "";
  };
  u.cls = name(false);
  u.page = name(true);
  u.parentPage = name(true);
  // Each field near a literal or at an end of its fact's range in the list.
  auto field = [&](int32_t fact) { return Near(r, literals, FindOpcode(fact)->low, FindOpcode(fact)->high); };
  u.credits = field(SV_CREDITS);
  u.days = field(SV_DAYS);
  u.baud = field(SV_BAUD);
  u.channel = field(SV_CHANNEL);
  u.group = field(SV_CHGROUP);
  u.exempt = r.Chance(2);
  u.ansi = r.Chance(2);
  u.csgui = r.Chance(2);
  u.terminal = r.Chance(2);
  u.aa = r.Chance(2);
  u.cs = r.Chance(2);
  for (const char* k : kNames)
    if (r.Chance(2)) u.keys.push_back(k);
  return u;
}

// ---- The check ----------------------------------------------------------------------

struct Sample {
  an::User user;
  an::Moment moment;
};

struct Tally {
  long rules = 0, samples = 0, moments = 0, checks = 0, unknown = 0, dead = 0, pairs = 0, equivalent = 0, days = 0;
};

class CrossCheck : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    StartKeyChecks(prefix_);
    Settings.NOPGDEF = 0;
    Settings.NOPPDEF = 1;
    user_ = HostAddUser(HostUser{});
  }

  static void Load(const std::string& name, const std::string& text) {
    Write(name + ".mac", text + "\n");
    LoadMacroFile((name + ".mac").c_str());
  }

  static an::Board Board() {
    an::Board board;
    board.prefix = "QL_";
    board.nopgdef = Settings.NOPGDEF;
    board.noppdef = Settings.NOPPDEF;
    for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
         key = static_cast<KeyProgram*>(ListNext(key)))
      board.quillets.push_back({key->name, std::vector<int32_t>(key->code, key->code + key->count), key->faulty != 0});
    for (int32_t i = 0; StringAt(i) != nullptr; ++i) board.strings.push_back(StringAt(i));
    return board;
  }

  static std::vector<int32_t> CodeOf(const std::string& name) {
    for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
         key = static_cast<KeyProgram*>(ListNext(key)))
      if (SameIgnoringCase(key->name, name)) return std::vector<int32_t>(key->code, key->code + key->count);
    return {};
  }

  bool Module(const std::string& name, const Sample& s) {
    if (current_ != &s) {
      HostReplaceUser(user_, an::HostUserOf(s.user));
      current_ = &s;
    }
    HostSetClock(HostMoment(s.moment.year, s.moment.month, s.moment.day, s.moment.hour, s.moment.minute));
    ++tally_.checks;
    return HostCheckKey(user_, ("QL_" + name).c_str()) != 0;
  }

  // The value each code word of the Quillet's program pushed in a check
  // with the debug trace on (the run loop's way), by code word index;
  // nullopt at an operand. The check's answer goes to *answer.
  std::vector<std::optional<int64_t>> Traced(const std::string& name, const Sample& s, bool* answer) {
    const std::vector<int32_t> code = CodeOf(name);
    const std::string line = Filled(MSG_TRACE_PUSH, {"\x01"});
    const std::string head = line.substr(0, line.find('\x01')), tail = line.substr(line.find('\x01') + 1);
    HostStartRecording();
    HostClearRecords();
    Settings.DebugTrace = 1;
    current_ = nullptr;
    *answer = Module(name, s);
    Settings.DebugTrace = 0;
    std::vector<int64_t> pushes;
    for (const HostAuditEntry& entry : HostAuditLog()) {
      const std::string& text = entry.summary;
      if (entry.detail != TRACE_DETAIL || text.size() < head.size() + tail.size() || text.rfind(head, 0) != 0 ||
          text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      pushes.push_back(std::stoll(text.substr(head.size(), text.size() - head.size() - tail.size())));
    }
    HostClearRecords();
    std::vector<std::optional<int64_t>> values(code.size());
    size_t n = 0;
    for (size_t i = 0; i < code.size(); ++i) {
      if (IsOpcode(code[i]) && n < pushes.size()) values[i] = pushes[n++];
      if (IsPushWord(code[i])) ++i;
    }
    EXPECT_EQ(n, pushes.size()) << "pushes the program's words do not account for";
    return values;
  }

  // A world the analysis gives, made a user and moment, answers as it says.
  void ExpectExample(const std::string& name, const an::World& world, bool passes, const std::string& what) {
    Sample s;
    an::Concrete(world, an::Moment{1995, 3, 15, 14, 30}, &s.user, &s.moment);
    current_ = nullptr;
    EXPECT_EQ(Module(name, s), passes) << what << " " << name << ": birthdate " << s.user.birthdate << " at "
                                       << s.moment.year << "-" << s.moment.month << "-" << s.moment.day;
  }

  // `when`'s day for a user, the model's minute by minute as when reads it,
  // against the module's.
  void ExpectDay(an::Pool& pool, const an::Board& board, an::Id answer, const std::string& name, const Sample& s) {
    an::World w = an::WorldOf(s.user, an::Moment{});
    for (int32_t word : {SV_AGE, SV_NOW, SV_TIME, SV_HOUR, SV_MINUTE, SV_TODAY, SV_YEAR, SV_MONTH, SV_DATE, SV_DAY})
      w.known &= ~an::FactBit(word);
    const an::Id user = pool.Put(answer, w, board.nopgdef, board.noppdef);
    an::World day;
    an::SetMoment(&day, an::Moment{s.moment.year, s.moment.month, s.moment.day, 0, 0});
    day.known &= ~(an::FactBit(SV_NOW) | an::FactBit(SV_TIME) | an::FactBit(SV_HOUR) | an::FactBit(SV_MINUTE));
    day.Set(SV_AGE, an::AgeOn(s.user.birthdate, s.moment.year, s.moment.month, s.moment.day));
    const an::Id rest = pool.Settle(pool.Put(user, day, board.nopgdef, board.noppdef));
    Sample at = s;
    for (int minute = 0; minute < 24 * 60; ++minute) {
      at.moment.hour = minute / 60;
      at.moment.minute = minute % 60;
      an::World mw;
      an::SetMoment(&mw, at.moment);
      const bool model = pool.Value(rest, mw, board.nopgdef, board.noppdef) != 0;
      current_ = nullptr;
      ASSERT_EQ(model, Module(name, at)) << name << " at minute " << minute << " of " << s.moment.year << "-"
                                         << s.moment.month << "-" << s.moment.day;
    }
    ++tally_.days;
  }

  char prefix_[8] = "QL_";
  int16_t user_ = 0;
  const Sample* current_ = nullptr;
  Tally tally_;
};

// Random boards of random rules: each verdict, dead term, equivalence and
// `when` day held to the module.
TEST_F(CrossCheck, EveryClaimOfTheAnalysisHoldsInTheModule) {
  const auto seed = static_cast<uint32_t>(FromEnvironment("QUILLETS_CROSSCHECK_SEED", 27));
#ifdef NDEBUG
  constexpr long kRules = 60;  // about a second
#else
  constexpr long kRules = 20;  // the sanitizers' Debug build runs some fifty times slower
#endif
  const long total = FromEnvironment("QUILLETS_CROSSCHECK_RULES", kRules);
  constexpr int kBoard = 30;     // rules on one board
  constexpr int kSamples = 250;  // users and moments for each rule
  Random r(seed);
  for (long done = 0; done < total; done += kBoard) {
    const int count = static_cast<int>(std::min<long>(kBoard, total - done));
    // A board of its own each round.
    HostReset();
    HostStartRecording();
    ResetModule();
    StartKeyChecks(prefix_);
    Settings.NOPGDEF = 0;
    Settings.NOPPDEF = 1;
    user_ = HostAddUser(HostUser{});
    current_ = nullptr;
    std::vector<std::unique_ptr<Rule>> rules;
    std::vector<std::string> texts;
    std::vector<bool> rpn;
    for (int i = 0; i < count; ++i) {
      rules.push_back(RandomRule(r, i, r.Int(0, 4)));
      const bool postfix = Writable(*rules.back(), true) && r.Chance(2);
      rpn.push_back(postfix);
      texts.push_back(postfix ? "$RPN " + Postfix(*rules.back()) : Infix(*rules.back()));
      Load("R" + std::to_string(i), texts.back());
      // Where the code words fall: the layout the dead terms are placed by.
      const size_t words = Place(*rules.back(), 0);
      ASSERT_EQ(words, CodeOf("R" + std::to_string(i)).size()) << texts.back();
    }
    // Each rule's twin in the other form, where it has one.
    for (int i = 0; i < count; ++i)
      if (Writable(*rules[static_cast<size_t>(i)], !rpn[static_cast<size_t>(i)]))
        Load("T" + std::to_string(i), rpn[static_cast<size_t>(i)] ? Infix(*rules[static_cast<size_t>(i)])
                                                                  : "$RPN " + Postfix(*rules[static_cast<size_t>(i)]));
    an::Pool pool;
    an::Board board = Board();
    an::Solver solver(pool, board);
    an::Solver far(pool, board);  // the same questions, examples sought from the other end of the span
    far.SetHome(an::Moment{2107, 12, 31, 23, 59});
    std::vector<std::vector<Sample>> samples(static_cast<size_t>(count));
    std::vector<std::vector<bool>> answers(static_cast<size_t>(count));
    struct Mutant {
      int rule;
      std::string name;
    };
    std::vector<Mutant> mutants;
    for (int i = 0; i < count; ++i) {
      const std::string name = "R" + std::to_string(i);
      SCOPED_TRACE(name + ": " + texts[static_cast<size_t>(i)]);
      ++tally_.rules;
      std::set<int64_t> literals;
      Literals(*rules[static_cast<size_t>(i)], &literals);
      for (int k = 0; k < kSamples; ++k) {
        Sample s;
        s.moment = RandomMoment(r);
        s.user = RandomUser(r, literals, s.moment);
        samples[static_cast<size_t>(i)].push_back(s);
      }
      tally_.samples += kSamples;
      tally_.moments += kSamples;
      for (const Sample& s : samples[static_cast<size_t>(i)])
        answers[static_cast<size_t>(i)].push_back(Module(name, s));
      const an::Check check = an::ModelCheck(pool, board, name);
      ASSERT_FALSE(check.unknown) << check.reason;
      an::World pass, lock;
      std::string reason;
      const an::Answer canPass = solver.Find(check.answer, &pass, &reason);
      const an::Answer canLock = solver.Find(pool.Not(check.answer), &lock, &reason);
      if (canPass == an::Answer::Unknown || canLock == an::Answer::Unknown) {
        ++tally_.unknown;
        continue;
      }
      {  // a verdict never depends on the moment the search starts from
        an::World ignored;
        const an::Answer farPass = far.Find(check.answer, &ignored, &reason);
        const an::Answer farLock = far.Find(pool.Not(check.answer), &ignored, &reason);
        if (farPass != an::Answer::Unknown && farLock != an::Answer::Unknown) {
          EXPECT_EQ(farPass, canPass) << "can pass, from 2107";
          EXPECT_EQ(farLock, canLock) << "can lock, from 2107";
        }
      }
      if (canPass == an::Answer::Yes) ExpectExample(name, pass, true, "passes e.g.");
      if (canLock == an::Answer::Yes) ExpectExample(name, lock, false, "locks e.g.");
      const auto& seen = answers[static_cast<size_t>(i)];
      if (canPass == an::Answer::No) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 0) << "never passes, yet passes";
      }
      if (canLock == an::Answer::No) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "always passes, yet locks";
      }
      // `when`: two of the samples' days, minute by minute.
      for (int k = 0; k < 2; ++k)
        ExpectDay(pool, board, check.answer, name, samples[static_cast<size_t>(i)][static_cast<size_t>(k)]);
      if (canPass != an::Answer::Yes || canLock != an::Answer::Yes) continue;
      std::vector<an::DeadTerm> dead, farDead;
      const an::Answer found = an::DeadTerms(pool, board, name, solver, &dead, &reason, an::Limits{20000, 20000});
      if (found != an::Answer::Unknown &&
          an::DeadTerms(pool, board, name, far, &farDead, &reason, an::Limits{20000, 20000}) != an::Answer::Unknown) {
        auto places = [](const std::vector<an::DeadTerm>& list) {
          std::vector<std::tuple<size_t, size_t, int32_t>> out;
          for (const an::DeadTerm& d : list) out.emplace_back(d.term.first, d.term.last, d.by);
          return out;
        };
        EXPECT_EQ(places(dead), places(farDead)) << "the dead terms move with the moment the search starts from";
      }
      for (const an::DeadTerm& d : dead) {
        const Rule* term = Find(*rules[static_cast<size_t>(i)], d.term.first, d.term.last);
        ASSERT_NE(term, nullptr) << "no term at code words " << d.term.first << " to " << d.term.last;
        const auto mutant = Replaced(*rules[static_cast<size_t>(i)], term, d.by);
        const std::string mutantName = "M" + std::to_string(i) + "X" + std::to_string(mutants.size());
        Load(mutantName, rpn[static_cast<size_t>(i)] ? "$RPN " + Postfix(*mutant) : Infix(*mutant));
        mutants.push_back({i, mutantName});
        ++tally_.dead;
      }
    }
    // Dead terms: with the term replaced, the module answers every sample alike.
    for (const Mutant& m : mutants) {
      SCOPED_TRACE(m.name + " of " + texts[static_cast<size_t>(m.rule)]);
      const auto& list = samples[static_cast<size_t>(m.rule)];
      current_ = nullptr;
      for (size_t k = 0; k < list.size(); ++k)
        ASSERT_EQ(Module(m.name, list[k]), answers[static_cast<size_t>(m.rule)][k]) << "a dead term changes an answer";
    }
    // Equivalence: each rule against its twin and against random others.
    board = Board();
    an::Pool pairPool;
    an::Solver pairSolver(pairPool, board);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < count; ++i) {
      if (board.Find("T" + std::to_string(i)) != nullptr)
        pairs.push_back({"R" + std::to_string(i), "T" + std::to_string(i)});
      pairs.push_back({"R" + std::to_string(i), "R" + std::to_string(r.Int(0, count - 1))});
    }
    for (const Mutant& m : mutants) pairs.push_back({"R" + std::to_string(m.rule), m.name});
    for (const auto& [a, b] : pairs) {
      SCOPED_TRACE(a + " against " + b);
      const an::Id differ =
          pairPool.Differ(an::ModelCheck(pairPool, board, a).answer, an::ModelCheck(pairPool, board, b).answer);
      an::World example;
      std::string reason;
      const an::Answer answer = pairSolver.Find(differ, &example, &reason);
      if (answer == an::Answer::Unknown) {
        ++tally_.unknown;
        continue;
      }
      ++tally_.pairs;
      if (b[0] != 'R') {
        EXPECT_EQ(answer, an::Answer::No) << "a twin or a dead term's replacement differs";
      }
      if (answer == an::Answer::Yes) {
        Sample s;
        an::Concrete(example, an::Moment{1995, 3, 15, 14, 30}, &s.user, &s.moment);
        current_ = nullptr;
        EXPECT_NE(Module(a, s), Module(b, s)) << "no difference where the analysis shows one";
        continue;
      }
      ++tally_.equivalent;
      const int i = std::stoi(a.substr(1));
      current_ = nullptr;
      for (const Sample& s : samples[static_cast<size_t>(i)])
        ASSERT_EQ(Module(a, s), Module(b, s)) << "equivalent, yet";
    }
  }
  std::printf("cross-check seed %" PRIu32
              ": %ld rules, %ld users at %ld moments, %ld when days, %ld dead terms, "
              "%ld pairs (%ld equivalent), %ld questions unknown, %ld module checks\n",
              seed, tally_.rules, tally_.samples, tally_.moments, tally_.days, tally_.dead, tally_.pairs,
              tally_.equivalent, tally_.unknown, tally_.checks);
}

// Each spelling of every fact, name test and operator row, in each form that
// takes it, as a term of a rule beside another: the compiler lays the words
// the rule says; for users at the edges of every field's range and moments
// at the edges of the calendar the model answers as the module does, by the
// run form and by the run loop; every fact, name test and term has the value
// the module pushed, each fact inside its row's range; the verdict's
// examples answer so in the module, and no sample belies "never" or "always".
TEST_F(CrossCheck, EverySpellingOfEveryRowInBothForms) {
  constexpr int kRowSamples = 60;
  Random r(static_cast<uint32_t>(FromEnvironment("QUILLETS_CROSSCHECK_SEED", 28)));
  struct Case {
    std::string name, text;
    std::unique_ptr<Rule> rule;
  };
  std::vector<Case> cases;
  std::set<int32_t> rows;
  for (const SpellingInfo& spelling : kSpellings)
    for (const uint8_t form : {SPELLING_INFIX, SPELLING_RPN}) {
      if ((spelling.forms & form) == 0) continue;
      const bool rpn = form == SPELLING_RPN;
      auto rule = OpOf(r.Chance(2) ? OP_AND : OP_OR, RowTerm(r, spelling, rpn), OperandOf(r, TAKES_TRUTHS, false, rpn));
      const std::string text = rpn ? "$RPN " + Postfix(*rule) : Infix(*rule);
      cases.push_back(Case{"W" + std::to_string(cases.size()), text, std::move(rule)});
      Load(cases.back().name, text);
      rows.insert(spelling.code);
    }
  for (const OpcodeInfo& row : kOpcodes)
    if (row.role != ROLE_PUSH) {
      EXPECT_EQ(rows.count(row.code), 1u) << row.name << " has no spelling to test";
    }
  const an::Board board = Board();
  an::Pool pool;
  an::Solver solver(pool, board);
  long compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.text);
    const an::BoardQuillet* quillet = board.Find(c.name);
    ASSERT_NE(quillet, nullptr);
    EXPECT_FALSE(quillet->faulty);
    const std::vector<int32_t>& code = quillet->code;
    ASSERT_EQ(Compiled(code, board.strings), Expected(*c.rule));
    const an::Check check = an::ModelCheck(pool, board, c.name);
    ASSERT_FALSE(check.unknown) << check.reason;
    ASSERT_FALSE(check.fails);
    std::set<int64_t> literals;
    Literals(*c.rule, &literals);
    bool passSeen = false, lockSeen = false;
    for (int k = 0; k < kRowSamples; ++k) {
      Sample s;
      s.moment = RandomMoment(r);
      s.user = RandomUser(r, literals, s.moment);
      const an::World world = an::WorldOf(s.user, s.moment);
      current_ = nullptr;
      const bool module = Module(c.name, s);
      bool traced = false;
      const std::vector<std::optional<int64_t>> pushed = Traced(c.name, s, &traced);
      const std::string at = "birthdate \"" + s.user.birthdate + "\" at " + std::to_string(s.moment.year) + "-" +
                             std::to_string(s.moment.month) + "-" + std::to_string(s.moment.day) + " " +
                             std::to_string(s.moment.hour) + ":" + std::to_string(s.moment.minute);
      ASSERT_EQ(traced, module) << "the run loop and the run form differ, " << at;
      ASSERT_EQ(pool.Value(check.answer, world, board.nopgdef, board.noppdef) != 0, module) << at;
      (module ? passSeen : lockSeen) = true;
      for (size_t i = 0; i < code.size(); i += IsPushWord(code[i]) ? 2 : 1) {
        const OpcodeInfo* row = FindOpcode(code[i]);
        if (row == nullptr || (row->role != ROLE_FACT && row->role != ROLE_NAMED_FACT)) continue;
        ASSERT_TRUE(pushed[i].has_value()) << row->name << " pushed nothing, " << at;
        const an::Id fact = row->role == ROLE_FACT
                                ? pool.Fact(row->code)
                                : pool.Named(row->code, board.strings[static_cast<size_t>(code[i - 1])]);
        EXPECT_EQ(pool.Value(fact, world, board.nopgdef, board.noppdef), *pushed[i]) << row->name << ", " << at;
        EXPECT_GE(*pushed[i], row->low) << row->name << ", " << at;
        EXPECT_LE(*pushed[i], row->high) << row->name << ", " << at;
      }
      for (const an::Term& term : check.terms) {
        ASSERT_TRUE(pushed[term.last].has_value());
        EXPECT_EQ(pool.Value(term.value, world, board.nopgdef, board.noppdef), *pushed[term.last])
            << "the term " << pool.Text(term.value) << ", " << at;
      }
      ++compared;
    }
    an::World pass, lock;
    std::string reason;
    const an::Answer canPass = solver.Find(check.answer, &pass, &reason);
    const an::Answer canLock = solver.Find(pool.Not(check.answer), &lock, &reason);
    ASSERT_NE(canPass, an::Answer::Unknown) << reason;
    ASSERT_NE(canLock, an::Answer::Unknown) << reason;
    if (canPass == an::Answer::Yes) ExpectExample(c.name, pass, true, "passes e.g.");
    if (canLock == an::Answer::Yes) ExpectExample(c.name, lock, false, "locks e.g.");
    EXPECT_FALSE(canPass == an::Answer::No && passSeen) << "never passes, yet passes";
    EXPECT_FALSE(canLock == an::Answer::No && lockSeen) << "always passes, yet locks";
  }
  EXPECT_EQ(compared, kRowSamples * static_cast<long>(cases.size()));
}

}  // namespace

// The run form: a program's code words lowered at load into steps that a key
// check without the debug trace runs directly, one jump from step to step.
// The code words stay what `/qlload dump` shows and what the trace
// describes; the run form beside them does the same work in fewer steps.
//
// Each term of a rule (a fact compared with a constant, a fact in a range, a
// fact alone, a named fact with its name), with the NOT and the AND or OR
// that follow it, becomes one step. A step's number says which fact it reads
// and how its value joins the rest, so each step is a small piece of code of
// its own, reached through one table. A comparison with a constant becomes a
// range (a NOT of a range is the range around it), a term whose outcome the
// constant already decides becomes that constant (a plain fact is a pure
// read), and a named fact's name is checked at load to be on the string
// stack, which never loses a text while its programs live. The top value
// lives in a register; the values below it, which only a rule with
// parentheses or operands of its own has, go to the work stack.
//
// A program gets a run form only when a run of its code words cannot report:
// the stack depth of a program without jumps is the same in every run, so
// that is known at load. Every pop must find a value, every named fact must
// take the index pushed just before it, and the run must end with exactly
// one value. Any other program runs by its code words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "evaluator/facts.h"
#include "evaluator/internal.h"
#include "evaluator/runform.h"
#include "host/host.h"

namespace {

// ---- The steps ----------------------------------------------------------------

// How a step's value joins the rest: it is the first value of the run; it is
// pushed over the value before (which goes to the work stack); it is joined
// to the top value by AND or OR; or it is joined so, and the AND or OR right
// behind it then joins the top value to the one below it on the work stack,
// which closes a group in parentheses in the same step.
enum Join : int32_t {
  J_FIRST = 0,
  J_PUSH = 1,
  J_AND = 2,
  J_OR = 3,
  J_AND_CLOSE_AND = 4,
  J_AND_CLOSE_OR = 5,
  J_OR_CLOSE_AND = 6,
  J_OR_CLOSE_OR = 7,
  kJoins = 8
};

// What a plain fact's step does with the fact: tests it against a range
// (the words behind the number: its first value and its width, so a value v
// is in it when (uint32)(v - first) <= width; a range may wrap around), takes
// it as it is, or tests it for 0.
enum Kind : int32_t { K_RANGE = 0, K_RAW = 1, K_ZERO = 2, kKinds = 3 };

// Steps in the family of a row, by its role: a plain fact has one for each
// kind and join, a named fact one for each of yes and NOT and each join, an
// operator one, a constant one for each join, the end one. A push has none:
// it is lowered to a constant's step.
constexpr int32_t kFamily_PUSH = 0;
constexpr int32_t kFamily_OPERATOR = 1;
constexpr int32_t kFamily_FACT = int32_t{kKinds} * kJoins;
constexpr int32_t kFamily_NAMED_FACT = 2 * kJoins;
constexpr int32_t kFamily_CONSTANT = kJoins;
constexpr int32_t kFamily_END = 1;

// Step numbers: the families of the opcode list's rows and of the run form's
// own, one after another in the lists' order; a step's number is its
// family's first number and its place in the family.
struct Families {
  int32_t first[RUN_WORD_LIMIT];  // by word; 0 for a word without a family
  int32_t steps;                  // steps in all
};
constexpr Families MakeFamilies() {
  Families families{};
  int32_t next = 0;
#define RUN_OPCODE_FAMILY(name, number, pops, pushes, operands, role, ...) \
  families.first[name] = next;                                             \
  next += kFamily_##role;
#define RUN_ONLY_FAMILY(name, number, role, reads, description) \
  families.first[name] = next;                                  \
  next += kFamily_##role;
  QUILLETS_OPCODES(RUN_OPCODE_FAMILY)
  QUILLETS_RUN_FORM_ONLY(RUN_ONLY_FAMILY)
#undef RUN_OPCODE_FAMILY
#undef RUN_ONLY_FAMILY
  families.steps = next;
  return families;
}
constexpr Families kFamilies = MakeFamilies();
constexpr int32_t kSteps = kFamilies.steps;

constexpr int32_t PlainStep(int32_t word, Kind kind, Join join) {
  return kFamilies.first[word] + int32_t{kind} * kJoins + join;
}
constexpr int32_t NamedStep(int32_t word, bool negate, Join join) {
  return kFamilies.first[word] + (negate ? kJoins : 0) + join;
}
constexpr int32_t ConstantStep(Join join) { return kFamilies.first[RUN_CONSTANT] + join; }

// Whether a named fact's step leaves the run where a run of its code words
// would stand, for a nested check: a key test's, unless it is a quiet one.
constexpr bool LeavesView(int32_t word) { return word == SV_KEY; }

// The role of a word of the code words, or -1 for a word that is no opcode
// (which does nothing).
struct Roles {
  int8_t of[OPCODE_LIMIT];
};
constexpr Roles MakeRoles() {
  Roles roles{};
  for (int8_t& role : roles.of) role = -1;
  for (const OpcodeInfo& row : kOpcodes) roles.of[row.code] = row.role;
  return roles;
}
constexpr Roles kRoles = MakeRoles();
constexpr bool HasRole(int32_t word, OpcodeRole role) {
  return word >= 0 && word < OPCODE_LIMIT && kRoles.of[word] == role;
}

// ---- Lowering -------------------------------------------------------------------

// One instruction of the code words: an opcode with its operand, if any.
struct Instruction {
  bool end;         // the run ends here: at the program's end, or a push cut short
  int32_t word;     // the opcode, or any other word (one that does nothing)
  int32_t operand;  // of OP_PUSHNUM and OP_PUSHSTR
  int16_t next;     // the position behind it
};

Instruction At(const KeyProgram* quillet, int32_t at) {
  const Instruction end{true, 0, 0, quillet->count};
  if (at >= quillet->count) return end;
  const int32_t word = quillet->code[at];
  if (word == OP_PUSHNUM || word == OP_PUSHSTR) {
    if (at + 1 >= quillet->count) return end;  // cut between opcode and operand
    return {false, word, quillet->code[at + 1], static_cast<int16_t>(at + 2)};
  }
  return {false, word, 0, static_cast<int16_t>(at + 1)};
}

bool IsPush(int32_t word) { return HasRole(word, ROLE_PUSH); }
bool IsPlainFact(int32_t word) { return HasRole(word, ROLE_FACT); }
bool IsNamedFact(int32_t word) { return HasRole(word, ROLE_NAMED_FACT); }
// The operators a fact's comparison with a constant may use: those of two
// operands (the comparisons, OR and AND).
bool IsTestOperator(int32_t word) {
  const OpcodeInfo* row = HasRole(word, ROLE_OPERATOR) ? FindOpcode(word) : nullptr;
  return row != nullptr && row->pops == 2;
}

// The values of a plain fact that make a term true: a range that may wrap
// around (width is one less than the number of values in it), all values, or
// none.
struct Values {
  enum Shape { kRange, kAll, kNone } shape;
  int32_t first;
  uint32_t width;
};
Values RangeOf(int64_t lower, int64_t upper) {
  if (lower > upper) return {Values::kNone, 0, 0};
  if (lower == INT32_MIN && upper == INT32_MAX) return {Values::kAll, 0, 0};
  return {Values::kRange, static_cast<int32_t>(lower), static_cast<uint32_t>(upper) - static_cast<uint32_t>(lower)};
}
// Every value but these.
Values Outside(const Values& values) {
  switch (values.shape) {
    case Values::kAll: return {Values::kNone, 0, 0};
    case Values::kNone: return {Values::kAll, 0, 0};
    default:
      return {Values::kRange, static_cast<int32_t>(static_cast<uint32_t>(values.first) + values.width + 1),
              ~values.width - 1};
  }
}
constexpr Values kNonzero{Values::kRange, 1, 0xFFFFFFFEu};

// The values of fact that make fact op c true.
Values TestValues(int32_t op, int64_t c) {
  switch (op) {
    case OP_EQ: return RangeOf(c, c);
    case OP_NE: return Outside(RangeOf(c, c));
    case OP_GT: return RangeOf(c + 1, INT32_MAX);
    case OP_GE: return RangeOf(c, INT32_MAX);
    case OP_LT: return RangeOf(INT32_MIN, c - 1);
    case OP_LE: return RangeOf(INT32_MIN, c);
    case OP_OR: return c != 0 ? Values{Values::kAll, 0, 0} : kNonzero;
    default: return c != 0 ? kNonzero : Values{Values::kNone, 0, 0};  // OP_AND
  }
}

// The run form as it is written: to out when that is not null, else only
// counted.
struct Writer {
  int32_t* out;
  int32_t length;
  void Emit(std::initializer_list<int32_t> words) {
    for (int32_t word : words) {
      if (out != nullptr) out[length] = word;
      ++length;
    }
  }
};

// A term of the code words from a: a plain fact and the values that make it
// true (or, raw, the fact's own value), or a named fact with its index; and
// where its words end. kind 0 where no term begins at a.
struct Term {
  enum { kNone, kPlain, kRaw, kNamed } kind;
  int32_t fact;
  Values values;
  int32_t index;
  Instruction last;
};

Term TermAt(const KeyProgram* quillet, const Instruction& a) {
  const Instruction b = At(quillet, a.next);
  if (IsPush(a.word) && IsNamedFact(b.word)) return {Term::kNamed, b.word, {}, a.operand, b};
  if (!IsPlainFact(a.word)) return {Term::kNone, 0, {}, 0, a};
  const Instruction c = At(quillet, b.next);
  if (IsPush(b.word) && IsTestOperator(c.word)) return {Term::kPlain, a.word, TestValues(c.word, b.operand), 0, c};
  const Instruction d = At(quillet, c.next);
  if (IsPush(b.word) && IsPush(c.word) && d.word == OP_INSIDE)
    return {Term::kPlain, a.word, RangeOf(b.operand, c.operand), 0, d};
  return {Term::kRaw, a.word, {}, 0, a};
}

// Whether a key test of name may come back to this module as a nested check:
// unless the name plainly does not begin with the prefix (a byte of it
// differs from the prefix's under any case folding), it may. Ask only a
// hint: the run form stays right either way.
bool MayComeBack(const char* name) {
  const char* prefix = Settings.KEYPFX;
  const int16_t length = Settings.KeyPrefixLength;
  if (prefix == nullptr || length <= 0) return true;
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : int{c}; };
  for (int16_t i = 0; i < length && prefix[i] != '\0'; ++i) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    if (a == '\0') return false;
    if (a < 0x80 && b < 0x80 && upper(a) != upper(b)) return false;
  }
  return true;
}

// Writes the steps of a term whose value joins the rest as join.
void EmitTerm(const Term& term, bool negate, Join join, bool quiet, Writer& writer) {
  if (term.kind == Term::kNamed) {
    // Only a key test can start a nested check, which sees where the code
    // words' run would stand (the position behind the named fact), and which
    // must open its frame above every value of the run on the work stack. A
    // key that cannot come back to this module, tested where the run holds
    // no value on the work stack, needs neither.
    if (term.fact == SV_KEY && !quiet)
      writer.Emit({NamedStep(term.fact, negate, join), term.index, term.last.next});
    else
      writer.Emit({NamedStep(term.fact == SV_KEY ? RUN_QUIET_KEY : term.fact, negate, join), term.index});
    return;
  }
  const int32_t fact = term.fact;
  if (term.kind == Term::kRaw) {
    writer.Emit({PlainStep(fact, negate ? K_ZERO : K_RAW, join)});
    return;
  }
  const Values values = negate ? Outside(term.values) : term.values;
  if (values.shape != Values::kRange)  // decided by the constant alone: the fact is only read
    writer.Emit({ConstantStep(join), values.shape == Values::kAll ? 1 : 0});
  else
    writer.Emit({PlainStep(fact, K_RANGE, join), values.first, static_cast<int32_t>(values.width)});
}

// Writes the run form and gives its length in words, or -1 for a program
// that gets none.
int32_t Lower(const KeyProgram* quillet, Writer& writer) {
  int32_t depth = 0;  // values on the stack
  for (Instruction a = At(quillet, 0); !a.end;) {
    const Term term = TermAt(quillet, a);
    if (term.kind != Term::kNone) {
      // A name that is not on the string stack now may be later: rare
      // enough (only a hand-made program has one) to leave to the code words.
      if (term.kind == Term::kNamed && StringAt(term.index) == nullptr) return -1;
      // The NOT and the AND or OR that may follow the term.
      Instruction next = At(quillet, term.last.next);
      const bool negate = next.word == OP_NOT;
      if (negate) next = At(quillet, next.next);
      Join join = depth == 0 ? J_FIRST : J_PUSH;
      bool closes = false;
      if (depth >= 1 && (next.word == OP_AND || next.word == OP_OR)) {
        join = next.word == OP_AND ? J_AND : J_OR;
        next = At(quillet, next.next);
        // An AND or OR right behind it takes the value below from the work stack.
        if (depth >= 2 && (next.word == OP_AND || next.word == OP_OR)) {
          join = static_cast<Join>(J_AND_CLOSE_AND + (join == J_OR ? 2 : 0) + (next.word == OP_OR ? 1 : 0));
          next = At(quillet, next.next);
          closes = true;
        }
      }
      const bool quiet =
          term.kind == Term::kNamed && depth <= 1 && join != J_PUSH && !MayComeBack(StringAt(term.index));
      EmitTerm(term, negate, join, quiet, writer);
      if (join == J_FIRST || join == J_PUSH) ++depth;
      if (closes) --depth;
      a = next;
      continue;
    }
    const OpcodeInfo* row = FindOpcode(a.word);
    if (row != nullptr) {
      // A named fact without its index just before it takes a value the
      // program computed: rare enough to leave to the code words.
      if (IsNamedFact(a.word) || depth < row->pops) return -1;
      if (IsPush(a.word))
        writer.Emit({ConstantStep(depth == 0 ? J_FIRST : J_PUSH), a.operand});
      else
        writer.Emit({kFamilies.first[a.word]});
      depth += row->pushes - row->pops;
    }
    a = At(quillet, a.next);  // a word that is no opcode does nothing, and is left out
  }
  if (depth != 1) return -1;
  writer.Emit({kFamilies.first[RUN_END]});
  return writer.length;
}

inline int32_t InRange(int32_t value, const int32_t* range) {
  return Truth(static_cast<uint32_t>(value) - static_cast<uint32_t>(range[0]) <= static_cast<uint32_t>(range[1]));
}

}  // namespace

AskedName Asked;

void PrepareRunForm(KeyProgram* quillet) {
  quillet->runWords = 0;
  Writer counter{nullptr, 0};
  const int32_t length = Lower(quillet, counter);
  if (length <= 0 || length > PROGRAM_LIMIT) return;
  // The block grows to hold both, where its spare words do not suffice.
  const int32_t needed = int32_t{quillet->count} + length;
  if (needed > quillet->capacity) {
    void* grown = HostResize(quillet->code, static_cast<size_t>(needed) * sizeof(int32_t));
    if (grown == nullptr) {
      // Nothing is lost: the Quillet runs by its code words.
      HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_RUN_FORM_NO_MEMORY), quillet->name));
      return;
    }
    quillet->code = static_cast<int32_t*>(grown);
    quillet->capacity = static_cast<int16_t>(needed);
  }
  Writer writer{quillet->code + quillet->count, 0};
  Lower(quillet, writer);
  quillet->runWords = static_cast<int16_t>(length);
  quillet->runAfter = quillet->count;
}

// The steps, one label each, in step order; each ends by jumping to the next
// step's label. The values below the top one are on the work stack from the
// frame's first entry (sp is the place behind the last of them). Each row of
// the two lists gives its family's labels and code by its role, so the
// table and the code follow the lists; a label is STEP_ and the row's name,
// with the kind and the join in a family of several steps.
//
// The outermost check's own bookkeeping (kOutermost) is done here too, where
// it costs no call of its own: what CheckQuillet and RunKeyProgram do for the
// outermost check of a Quillet that may run.
//
// The run form's dispatch loop stays one function: split, its state would leave the registers.
template <bool kOutermost>
// NOLINTNEXTLINE(readability-function-size)
int16_t RunSteps(KeyProgram* quillet, int16_t user, int16_t floor, [[maybe_unused]] const char* key) {
  [[maybe_unused]] OutermostCheck check;  // the outermost check's record
  if constexpr (kOutermost) {
    // The Quillet of the key, found here so that the check has one frame of
    // its own besides the host's.
    const size_t length = std::strlen(key);
    quillet = LastUsualQuillet(key, length);
    if (quillet == nullptr) [[unlikely]] {
      quillet = FindUsualQuillet(key, length);
      if (quillet == nullptr) return CheckOtherKey(user, key);
    }
    StartOutermostCheck(check);
    Model.CurrentKey = quillet;
    Work.WorkTop = -1;
    Work.chain[0] = quillet;
    Work.depth = 1;
  }
  int32_t* const stack = Work.stack;
  int32_t* sp = stack + (floor + 1);
  const int32_t* ip = quillet->code + quillet->count;
  int32_t top = 0;

#define RUN_NEXT()      \
  do {                  \
    goto* kLabels[*ip]; \
  } while (false)
#define RUN_JOIN_0(t) top = (t)
#define RUN_JOIN_1(t) (*sp++ = top, top = (t))
#define RUN_JOIN_2(t) top = Truth(top != 0 && (t) != 0)
#define RUN_JOIN_3(t) top = Truth(top != 0 || (t) != 0)
#define RUN_JOIN_4(t) (RUN_JOIN_2(t), top = Truth(*--sp != 0 && top != 0))
#define RUN_JOIN_5(t) (RUN_JOIN_2(t), top = Truth(*--sp != 0 || top != 0))
#define RUN_JOIN_6(t) (RUN_JOIN_3(t), top = Truth(*--sp != 0 && top != 0))
#define RUN_JOIN_7(t) (RUN_JOIN_3(t), top = Truth(*--sp != 0 || top != 0))
#define RUN_LABEL_J(label, j) &&label##_##j,
// clang-format off
#define RUN_LABELS_JOINS(label) \
  RUN_LABEL_J(label, 0) RUN_LABEL_J(label, 1) RUN_LABEL_J(label, 2) RUN_LABEL_J(label, 3) \
  RUN_LABEL_J(label, 4) RUN_LABEL_J(label, 5) RUN_LABEL_J(label, 6) RUN_LABEL_J(label, 7)
// clang-format on
#define RUN_LABELS_PUSH(name)
#define RUN_LABELS_OPERATOR(name) &&STEP_##name,
#define RUN_LABELS_FACT(name) \
  RUN_LABELS_JOINS(STEP_##name##_RANGE) RUN_LABELS_JOINS(STEP_##name##_RAW) RUN_LABELS_JOINS(STEP_##name##_ZERO)
#define RUN_LABELS_NAMED_FACT(name) RUN_LABELS_JOINS(STEP_##name##_YES) RUN_LABELS_JOINS(STEP_##name##_NOT)
#define RUN_LABELS_CONSTANT(name) RUN_LABELS_JOINS(STEP_##name)
#define RUN_LABELS_END(name) &&STEP_##name,
#define RUN_OPCODE_LABELS(name, number, pops, pushes, operands, role, ...) RUN_LABELS_##role(name)
#define RUN_ONLY_LABELS(name, number, role, reads, description) RUN_LABELS_##role(name)
  // The labels' addresses: a GNU extension, which cppcheck cannot parse.
  // clang-format off
  static const void* const kLabels[] = {
      // cppcheck-suppress syntaxError
      QUILLETS_OPCODES(RUN_OPCODE_LABELS) QUILLETS_RUN_FORM_ONLY(RUN_ONLY_LABELS)};
  // clang-format on
  static_assert(sizeof kLabels / sizeof kLabels[0] == kSteps, "a label for every step");
  RUN_NEXT();

  // A plain fact: in a range, as it is, or 0. A constant.
#define RUN_STEP(label, value, words, j) \
  label##_##j : {                        \
    const int32_t value_ = (value);      \
    RUN_JOIN_##j(value_);                \
    ip += (words);                       \
    RUN_NEXT();                          \
  }
// clang-format off
#define RUN_STEPS_JOINS(label, value, words) \
  RUN_STEP(label, value, words, 0) RUN_STEP(label, value, words, 1) \
  RUN_STEP(label, value, words, 2) RUN_STEP(label, value, words, 3) \
  RUN_STEP(label, value, words, 4) RUN_STEP(label, value, words, 5) \
  RUN_STEP(label, value, words, 6) RUN_STEP(label, value, words, 7)
// clang-format on
#define RUN_STEPS_FACT(name, pops, reads)                                                 \
  RUN_STEPS_JOINS(STEP_##name##_RANGE, InRange(facts::PlainFact(reads, user), ip + 1), 3) \
  RUN_STEPS_JOINS(STEP_##name##_RAW, facts::PlainFact(reads, user), 1)                    \
  RUN_STEPS_JOINS(STEP_##name##_ZERO, Truth(facts::PlainFact(reads, user) == 0), 1)
#define RUN_STEPS_CONSTANT(name, pops, reads) RUN_STEPS_JOINS(STEP_##name, ip[1], 2)

  // A named fact with its name; a key test first leaves the run where the
  // code words' run would stand, for a nested check: the values on the
  // stack (the top one stored over the popped index) and the position.
#define RUN_VIEW_0() (Work.WorkTop = static_cast<int16_t>(sp - stack - 1), quillet->pc = static_cast<int16_t>(ip[2]))
#define RUN_VIEW_1() \
  (*sp = top, Work.WorkTop = static_cast<int16_t>(sp - stack), quillet->pc = static_cast<int16_t>(ip[2]))
#define RUN_VIEW_2() RUN_VIEW_1()
#define RUN_VIEW_3() RUN_VIEW_1()
#define RUN_VIEW_4() RUN_VIEW_1()
#define RUN_VIEW_5() RUN_VIEW_1()
#define RUN_VIEW_6() RUN_VIEW_1()
#define RUN_VIEW_7() RUN_VIEW_1()
#define RUN_NAMED_STEP(F, reads, label, negate, j)                            \
  label##_##j : {                                                             \
    if constexpr (LeavesView(F)) RUN_VIEW_##j();                              \
    const char* const name_ = Model.strings[ip[1]];                           \
    if constexpr (LeavesView(F)) Asked = AskedName{name_, ip[1]};             \
    const int32_t value_ = facts::NamedFact((reads), name_, user) ^ (negate); \
    RUN_JOIN_##j(value_);                                                     \
    ip += LeavesView(F) ? 3 : 2;                                              \
    RUN_NEXT();                                                               \
  }
// clang-format off
#define RUN_NAMED_STEPS(name, reads, label, negate) \
  RUN_NAMED_STEP(name, reads, label, negate, 0) RUN_NAMED_STEP(name, reads, label, negate, 1) \
  RUN_NAMED_STEP(name, reads, label, negate, 2) RUN_NAMED_STEP(name, reads, label, negate, 3) \
  RUN_NAMED_STEP(name, reads, label, negate, 4) RUN_NAMED_STEP(name, reads, label, negate, 5) \
  RUN_NAMED_STEP(name, reads, label, negate, 6) RUN_NAMED_STEP(name, reads, label, negate, 7)
// clang-format on
#define RUN_STEPS_NAMED_FACT(name, pops, reads) \
  RUN_NAMED_STEPS(name, reads, STEP_##name##_YES, 0) RUN_NAMED_STEPS(name, reads, STEP_##name##_NOT, 1)

  // An operator on the values the program pushed: the last of them is the
  // top value, the others come off the work stack.
#define RUN_OPERATOR_1(name)          \
  STEP_##name : {                     \
    top = Operate((name), top, 0, 0); \
    ++ip;                             \
    RUN_NEXT();                       \
  }
#define RUN_OPERATOR_2(name)           \
  STEP_##name : {                      \
    const int32_t a_ = *--sp;          \
    top = Operate((name), a_, top, 0); \
    ++ip;                              \
    RUN_NEXT();                        \
  }
#define RUN_OPERATOR_3(name)            \
  STEP_##name : {                       \
    const int32_t b_ = *--sp;           \
    const int32_t a_ = *--sp;           \
    top = Operate((name), a_, b_, top); \
    ++ip;                               \
    RUN_NEXT();                         \
  }
#define RUN_STEPS_OPERATOR(name, pops, reads) RUN_OPERATOR_##pops(name)
#define RUN_STEPS_PUSH(name, pops, reads)

  // The end: the top value is the answer.
#define RUN_STEPS_END(name, pops, reads)           \
  STEP_##name : {                                  \
    quillet->pc = quillet->count;                  \
    Work.WorkTop = floor;                          \
    if constexpr (kOutermost) {                    \
      Work.depth = 0;                              \
      if (check.failed != 0) return 0;             \
    }                                              \
    return static_cast<int16_t>(top != 0 ? 1 : 0); \
  }

#define RUN_OPCODE_STEPS(name, number, pops, pushes, operands, role, ...) RUN_STEPS_##role(name, pops, name)
#define RUN_ONLY_STEPS(name, number, role, reads, description) RUN_STEPS_##role(name, 0, reads)
  QUILLETS_OPCODES(RUN_OPCODE_STEPS)
  QUILLETS_RUN_FORM_ONLY(RUN_ONLY_STEPS)
}

int16_t RunForm(KeyProgram* quillet, int16_t user, int16_t floor) {
  return RunSteps<false>(quillet, user, floor, nullptr);
}
int16_t CheckUsualKey(int16_t user, const char* key) { return RunSteps<true>(nullptr, user, -1, key); }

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
#include <cstdint>
#include <initializer_list>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "evaluator/facts.h"
#include "evaluator/internal.h"
#include "host/host.h"

namespace {

// ---- The steps ----------------------------------------------------------------

// How a step's value joins the rest: it is the first value of the run; it is
// pushed over the value before (which goes to the work stack); or it is
// joined to the top value by AND or OR.
enum Join : int32_t { J_FIRST = 0, J_PUSH = 1, J_AND = 2, J_OR = 3, kJoins = 4 };

// What a plain fact's step does with the fact: tests it against a range
// (the words behind the number: its first value and its width, so a value v
// is in it when (uint32)(v - first) <= width; a range may wrap around), takes
// it as it is, or tests it for 0.
enum Kind : int32_t { K_RANGE = 0, K_RAW = 1, K_ZERO = 2, kKinds = 3 };

// The plain facts in step order.
#define RUN_PLAIN_FACTS(X)                                                                      \
  X(SV_AGE) X(SV_MALE) X(SV_FEMALE) X(SV_CREDITS) X(SV_BAUD) X(SV_DAYS) X(SV_CHANNEL)         \
  X(SV_CHGROUP) X(SV_NOW) X(SV_TIME) X(SV_HOUR) X(SV_MINUTE) X(SV_TODAY) X(SV_YEAR) X(SV_MONTH) \
  X(SV_DATE) X(SV_DAY) X(SV_ANSI) X(SV_CSGUI) X(SV_EXEMPT) X(SV_TERMINAL) X(SV_AA) X(SV_CS)
#define RUN_NAMED_FACTS(X) X(SV_CLASS) X(SV_KEY) X(SV_PAGENAME) X(SV_PPAGENAME) X(QUIET_KEY)

constexpr int32_t kPlainFacts = 23;
// The named facts' steps: one set for each, and one more for a key test that
// leaves the run as it stands (below).
constexpr int32_t kNamedFacts = 5;
constexpr int32_t kQuietKey = SV_PPAGENAME + 1;

// Step numbers: the plain facts' steps, the named facts', a constant's, the
// operators that stand alone, and the end.
constexpr int32_t kPlainSteps = 0;                                        // fact, kind, join
constexpr int32_t kNamedSteps = kPlainSteps + kPlainFacts * kKinds * kJoins;  // fact, NOT, join
constexpr int32_t kConstantSteps = kNamedSteps + kNamedFacts * 2 * kJoins;    // join
constexpr int32_t kOperatorSteps = kConstantSteps + kJoins;  // OP_EQ .. OP_INSIDE, in number order
constexpr int32_t kEndStep = kOperatorSteps + (OP_INSIDE - OP_EQ + 1);
constexpr int32_t kSteps = kEndStep + 1;

int32_t PlainFactIndex(int32_t word) {
  if (word >= SV_AGE && word <= SV_DAY) return word - SV_AGE;
  if (word >= SV_ANSI && word <= SV_CS) return (SV_DAY - SV_AGE + 1) + (word - SV_ANSI);
  return -1;
}
constexpr int32_t PlainStep(int32_t index, Kind kind, Join join) {
  return kPlainSteps + (index * kKinds + kind) * kJoins + join;
}
constexpr int32_t NamedStep(int32_t word, bool negate, Join join) {
  return kNamedSteps + ((word - SV_CLASS) * 2 + (negate ? 1 : 0)) * kJoins + join;
}

// ---- Lowering -------------------------------------------------------------------

// One instruction of the code words: an opcode with its operand, if any.
struct Instruction {
  bool end;         // the run ends here: at the program's end, or a push cut short
  int32_t word;     // the opcode, or any other word (one that does nothing)
  int32_t operand;  // of OP_PUSHNUM and OP_PUSHSTR
  int16_t next;     // the position behind it
};

Instruction At(const KeyProgram* key, int32_t at) {
  const Instruction end{true, 0, 0, key->count};
  if (at >= key->count) return end;
  const int32_t word = key->code[at];
  if (word == OP_PUSHNUM || word == OP_PUSHSTR) {
    if (at + 1 >= key->count) return end;  // cut between opcode and operand
    return {false, word, key->code[at + 1], static_cast<int16_t>(at + 2)};
  }
  return {false, word, 0, static_cast<int16_t>(at + 1)};
}

bool IsPush(int32_t word) { return word == OP_PUSHNUM || word == OP_PUSHSTR; }
bool IsNamedFact(int32_t word) { return word >= SV_CLASS && word <= SV_PPAGENAME; }
// The operators a fact's comparison with a constant may use: the
// comparisons, OR and AND.
bool IsTestOperator(int32_t word) { return word >= OP_EQ && word <= OP_AND && word != OP_NOT; }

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
  return {Values::kRange, static_cast<int32_t>(lower),
          static_cast<uint32_t>(upper) - static_cast<uint32_t>(lower)};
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

Term TermAt(const KeyProgram* key, const Instruction& a) {
  const Instruction b = At(key, a.next);
  if (IsPush(a.word) && IsNamedFact(b.word)) return {Term::kNamed, b.word, {}, a.operand, b};
  if (PlainFactIndex(a.word) < 0) return {Term::kNone, 0, {}, 0, a};
  const Instruction c = At(key, b.next);
  if (IsPush(b.word) && IsTestOperator(c.word))
    return {Term::kPlain, a.word, TestValues(c.word, b.operand), 0, c};
  const Instruction d = At(key, c.next);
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
      writer.Emit({NamedStep(term.fact == SV_KEY ? kQuietKey : term.fact, negate, join), term.index});
    return;
  }
  const int32_t fact = PlainFactIndex(term.fact);
  if (term.kind == Term::kRaw) {
    writer.Emit({PlainStep(fact, negate ? K_ZERO : K_RAW, join)});
    return;
  }
  const Values values = negate ? Outside(term.values) : term.values;
  if (values.shape != Values::kRange)  // decided by the constant alone: the fact is only read
    writer.Emit({kConstantSteps + join, values.shape == Values::kAll ? 1 : 0});
  else
    writer.Emit({PlainStep(fact, K_RANGE, join), values.first, static_cast<int32_t>(values.width)});
}

// Writes the run form and gives its length in words, or -1 for a program
// that gets none.
int32_t Lower(const KeyProgram* key, Writer& writer) {
  int32_t depth = 0;  // values on the stack
  for (Instruction a = At(key, 0); !a.end;) {
    const Term term = TermAt(key, a);
    if (term.kind != Term::kNone) {
      // A name that is not on the string stack now may be later: rare
      // enough (only a hand-made program has one) to leave to the code words.
      if (term.kind == Term::kNamed && StringAt(term.index) == nullptr) return -1;
      // The NOT and the AND or OR that may follow the term.
      Instruction next = At(key, term.last.next);
      const bool negate = next.word == OP_NOT;
      if (negate) next = At(key, next.next);
      Join join = depth == 0 ? J_FIRST : J_PUSH;
      if (depth >= 1 && (next.word == OP_AND || next.word == OP_OR)) {
        join = next.word == OP_AND ? J_AND : J_OR;
        next = At(key, next.next);
      }
      const bool quiet = term.kind == Term::kNamed && depth <= 1 && join != J_PUSH &&
                         !MayComeBack(StringAt(term.index));
      EmitTerm(term, negate, join, quiet, writer);
      if (join == J_FIRST || join == J_PUSH) ++depth;
      a = next;
      continue;
    }
    const OpcodeInfo* row = FindOpcode(a.word);
    if (row != nullptr) {
      // A named fact without its index just before it takes a value the
      // program computed: rare enough to leave to the code words.
      if (IsNamedFact(a.word) || depth < row->pops) return -1;
      if (IsPush(a.word))
        writer.Emit({kConstantSteps + (depth == 0 ? J_FIRST : J_PUSH), a.operand});
      else
        writer.Emit({kOperatorSteps + (a.word - OP_EQ)});
      depth += row->pushes - row->pops;
    }
    a = At(key, a.next);  // a word that is no opcode does nothing, and is left out
  }
  if (depth != 1) return -1;
  writer.Emit({kEndStep});
  return writer.length;
}

inline int32_t InRange(int32_t value, const int32_t* range) {
  return Truth(static_cast<uint32_t>(value) - static_cast<uint32_t>(range[0]) <=
               static_cast<uint32_t>(range[1]));
}

}  // namespace

AskedName Asked;

void PrepareRunForm(KeyProgram* key) {
  key->runWords = 0;
  Writer counter{nullptr, 0};
  const int32_t length = Lower(key, counter);
  if (length <= 0 || length > PROGRAM_LIMIT) return;
  // The block grows to hold both, where its spare words do not suffice.
  const int32_t needed = int32_t{key->count} + length;
  if (needed > key->capacity) {
    void* grown = HostResize(key->code, static_cast<size_t>(needed) * sizeof(int32_t));
    if (grown == nullptr) {
      // Nothing is lost: the Quillet runs by its code words.
      HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_RUN_FORM_NO_MEMORY), key->name));
      return;
    }
    key->code = static_cast<int32_t*>(grown);
    key->capacity = static_cast<int16_t>(needed);
  }
  Writer writer{key->code + key->count, 0};
  Lower(key, writer);
  key->runWords = static_cast<int16_t>(length);
  key->runAfter = key->count;
}

// The steps, one label each, in step order; each ends by jumping to the next
// step's label. The values below the top one are on the work stack from the
// frame's first entry (sp is the place behind the last of them).
//
// The outermost check's own bookkeeping (kOutermost) is done here too, where
// it costs no call of its own: what CheckQuillet and RunKeyProgram do for the
// outermost check of a Quillet that may run.
template <bool kOutermost>
int16_t RunSteps(KeyProgram* key, int16_t user) {
  if constexpr (kOutermost) {
    StartOutermostCheck();
    Model.CurrentKey = key;
    Work.floor = -1;
    Work.WorkTop = -1;
    Work.chain[0] = key;
    Work.depth = 1;
  }
  int32_t* const stack = Work.stack;
  int32_t* sp = stack + (Work.floor + 1);
  const int32_t* ip = key->code + key->count;
  int32_t top = 0;

#define RUN_NEXT() \
  do {             \
    goto* kLabels[*ip]; \
  } while (false)
#define RUN_JOIN_0(t) top = (t)
#define RUN_JOIN_1(t) (*sp++ = top, top = (t))
#define RUN_JOIN_2(t) top = Truth(top != 0 && (t) != 0)
#define RUN_JOIN_3(t) top = Truth(top != 0 || (t) != 0)
#define RUN_LABEL_J(name, j) &&name##_##j,
#define RUN_LABELS_4(name) RUN_LABEL_J(name, 0) RUN_LABEL_J(name, 1) RUN_LABEL_J(name, 2) RUN_LABEL_J(name, 3)
#define RUN_PLAIN_LABELS(F) RUN_LABELS_4(F##_RANGE) RUN_LABELS_4(F##_RAW) RUN_LABELS_4(F##_ZERO)
#define RUN_NAMED_LABELS(F) RUN_LABELS_4(F##_YES) RUN_LABELS_4(F##_NOT)
  // The labels' addresses: a GNU extension, which cppcheck cannot parse.
  static const void* const kLabels[kSteps] = {
      // cppcheck-suppress syntaxError
      RUN_PLAIN_FACTS(RUN_PLAIN_LABELS) RUN_NAMED_FACTS(RUN_NAMED_LABELS) RUN_LABELS_4(CONSTANT)
      &&OPERATOR_EQ, &&OPERATOR_NE, &&OPERATOR_GT, &&OPERATOR_GE, &&OPERATOR_LT, &&OPERATOR_LE,
      &&OPERATOR_NOT, &&OPERATOR_OR, &&OPERATOR_AND, &&OPERATOR_INSIDE, &&END,
  };
  RUN_NEXT();

  // A plain fact: in a range, as it is, or 0.
#define RUN_STEP(label, value, words, j) \
  label##_##j : {                        \
    const int32_t value_ = (value);      \
    RUN_JOIN_##j(value_);                \
    ip += (words);                       \
    RUN_NEXT();                          \
  }
#define RUN_STEPS_4(label, value, words) \
  RUN_STEP(label, value, words, 0)       \
  RUN_STEP(label, value, words, 1) RUN_STEP(label, value, words, 2) RUN_STEP(label, value, words, 3)
#define RUN_PLAIN_STEPS(F)                                            \
  RUN_STEPS_4(F##_RANGE, InRange(facts::PlainFact(F, user), ip + 1), 3) \
  RUN_STEPS_4(F##_RAW, facts::PlainFact(F, user), 1)                  \
  RUN_STEPS_4(F##_ZERO, Truth(facts::PlainFact(F, user) == 0), 1)
  RUN_PLAIN_FACTS(RUN_PLAIN_STEPS)

  // A named fact with its name; a key test first leaves the run where the
  // code words' run would stand, for a nested check: the values on the
  // stack (the top one stored over the popped index) and the position.
#define RUN_VIEW_0() (Work.WorkTop = static_cast<int16_t>(sp - stack - 1), key->pc = static_cast<int16_t>(ip[2]))
#define RUN_VIEW_1() (*sp = top, Work.WorkTop = static_cast<int16_t>(sp - stack), key->pc = static_cast<int16_t>(ip[2]))
#define RUN_VIEW_2() RUN_VIEW_1()
#define RUN_VIEW_3() RUN_VIEW_1()
#define QUIET_KEY kQuietKey
#define RUN_NAMED_STEP(F, label, negate, j)                                                  \
  label##_##j : {                                                                             \
    if constexpr ((F) == SV_KEY) RUN_VIEW_##j();                                                \
    const char* const name_ = Model.strings[ip[1]];                                            \
    if constexpr ((F) == SV_KEY) Asked = AskedName{name_, ip[1]};                               \
    const int32_t value_ = facts::NamedFact((F) == kQuietKey ? SV_KEY : (F), name_, user) ^ (negate); \
    RUN_JOIN_##j(value_);                                                                     \
    ip += (F) == SV_KEY ? 3 : 2;                                                                \
    RUN_NEXT();                                                                               \
  }
#define RUN_NAMED_STEPS(F)                                                               \
  RUN_NAMED_STEP(F, F##_YES, 0, 0) RUN_NAMED_STEP(F, F##_YES, 0, 1) RUN_NAMED_STEP(F, F##_YES, 0, 2) \
  RUN_NAMED_STEP(F, F##_YES, 0, 3) RUN_NAMED_STEP(F, F##_NOT, 1, 0) RUN_NAMED_STEP(F, F##_NOT, 1, 1) \
  RUN_NAMED_STEP(F, F##_NOT, 1, 2) RUN_NAMED_STEP(F, F##_NOT, 1, 3)
  RUN_NAMED_FACTS(RUN_NAMED_STEPS)

  RUN_STEPS_4(CONSTANT, ip[1], 2)

  // The operators that stand alone: the right operand is the top value.
#define RUN_OPERATOR(name)               \
  OPERATOR_##name : {                    \
    const int32_t left = *--sp;          \
    top = Apply(OP_##name, left, top);   \
    ++ip;                                \
    RUN_NEXT();                          \
  }
  RUN_OPERATOR(EQ)
  RUN_OPERATOR(NE)
  RUN_OPERATOR(GT)
  RUN_OPERATOR(GE)
  RUN_OPERATOR(LT)
  RUN_OPERATOR(LE)
  RUN_OPERATOR(OR)
  RUN_OPERATOR(AND)
OPERATOR_NOT:
  top = Truth(top == 0);
  ++ip;
  RUN_NEXT();
OPERATOR_INSIDE : {
  const int32_t lower = *--sp;
  const int32_t value = *--sp;
  top = Inside(value, lower, top);
  ++ip;
  RUN_NEXT();
}
END:
  key->pc = key->count;
  Work.WorkTop = Work.floor;
  if constexpr (kOutermost) {
    Work.depth = 0;
    if (Work.failed != 0) return 0;
  }
  return static_cast<int16_t>(top != 0 ? 1 : 0);
}

int16_t RunForm(KeyProgram* key, int16_t user) { return RunSteps<false>(key, user); }
int16_t CheckOutermostByRunForm(KeyProgram* key, int16_t user) { return RunSteps<true>(key, user); }

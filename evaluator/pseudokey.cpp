// Key checks: _QL_PSUEDOKEY, the run loop and the work stack.
//
// Each check runs in a frame of the one work stack: Work.floor is the WorkTop
// of an empty stack in the running check (-1 for the outermost). A check that
// a system variable starts while another runs (a Quillet testing another
// Quillet's key) opens its frame above the outer check's live entries and
// restores the outer WorkTop, floor and CurrentKey when it returns; the outer
// program's pc is never touched, because a program already on the chain of
// running checks is refused rather than run again.
#include <cstdint>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "host/host.h"

WorkStackState Work;

namespace {

constexpr const char* kError = "VE_VO ERROR!";
constexpr const char* kTrace = "qldebug";

// The key name after the prefix. The prefix's characters are skipped without
// being looked at, except that a name shorter than the prefix gives the empty
// rest instead of a read past its end.
const char* KeyNameRest(const char* key) {
  const int16_t length = Settings.KeyPrefixLength;
  for (int16_t i = 0; i < length; ++i)
    if (key[i] == '\0') return key + i;
  return length > 0 ? key + length : key;
}

// Leaves CurrentKey at the program whose name equals rest ignoring case, the
// first of the registry's walk, or none. The search goes through the name
// index, so its cost does not grow with the number of Quillets.
KeyProgram* FindByName(const char* rest) {
  Model.CurrentKey = FindKeyProgram(rest);
  return Model.CurrentKey;
}

// The system variables that take no name: SV_AGE .. SV_DAY, SV_ANSI .. SV_CS.
bool IsPlainVariable(int32_t word) {
  return (word >= SV_AGE && word <= SV_DAY) || (word >= SV_ANSI && word <= SV_CS);
}

// Whether the program may run in a frame whose empty WorkTop is floor; writes
// the one audit entry of a refusal. A frame needs room for count entries above
// floor (no code word adds more than one), inside both the block and the range
// of the 16-bit WorkTop; so WorkPush needs no bound check.
bool MayRun(const KeyProgram* key, int16_t floor) {
  for (int16_t i = 0; i < Work.depth; ++i) {
    if (Work.chain[i] == key) {
      HostAudit(kError, HostFormat("%s refers to itself", key->name));
      return false;
    }
  }
  if (Work.depth >= NEST_LIMIT) {
    HostAudit(kError, HostFormat("%s nested too deeply", key->name));
    return false;
  }
  const int32_t top = int32_t{floor} + key->count;  // highest WorkTop the run can reach
  if (key->count > Work.MaxCodeCount || top + 1 > Work.slots || top > INT16_MAX) {
    HostAudit(kError, HostFormat("%s is too long for the work stack", key->name));
    return false;
  }
  return true;
}

// The two-operand operators of the run loop, on left and right, as truth
// tables: a comparison is true for some of "less", "equal" and "greater"
// (bits 0, 1, 2), AND and OR for some of the four pairs of truths (bit
// 2 * left + right). No branch on the operator: a table jump shared by every
// operator is predicted far worse than none at all.
constexpr uint8_t kTruth[OP_AND - OP_EQ + 1] = {
    0b010,   // OP_EQ
    0b101,   // OP_NE
    0b100,   // OP_GT
    0b110,   // OP_GE
    0b001,   // OP_LT
    0b011,   // OP_LE
    0,       // OP_NOT: one operand, never here
    0b1110,  // OP_OR
    0b1000,  // OP_AND
};

int32_t Binary(int32_t word, int32_t left, int32_t right) {
  const int32_t comparison = (left > right ? 2 : 0) + (left == right ? 1 : 0);
  const int32_t truths = (left != 0 ? 2 : 0) + (right != 0 ? 1 : 0);
  const int32_t index = word >= OP_OR ? truths : comparison;
  return (kTruth[word - OP_EQ] >> index) & 1;
}

bool IsBinary(int32_t word) { return word >= OP_EQ && word <= OP_AND && word != OP_NOT; }
bool IsNamedVariable(int32_t word) { return word >= SV_CLASS && word <= SV_PPAGENAME; }

// The run loop without the debug trace: the work stack's top and the run
// position live in locals, and the operators whose operands are all on the
// stack are carried out here. Every other word goes to ExecuteCodeWord, with
// WorkTop and pc stored back first, so that it sees exactly the state the
// plain loop would give it; a missing operand therefore takes the same path
// as ever, with its report and its -99.
//
// The globals the loop needs are read into locals before it starts: a store
// to the stack could otherwise be taken to change them, and they would be
// read again for every word. The words are told apart by tests, most common
// first: a table jump shared by every word is predicted far worse than a
// branch per kind of word.
void RunWithoutTrace(KeyProgram* key, int16_t user) {
  const int32_t floor = Work.floor;
  int32_t* const stack = Work.stack;
  // Nothing a word does changes the running program: a nested check runs
  // another one, and no load runs inside a check.
  const int32_t* const code = key->code;
  const int32_t count = key->count;
  int32_t top = floor;  // index of the top entry; floor when empty
  int32_t pc = 0;
  while (pc < count) {
    const int32_t word = code[pc++];
    if (word == OP_PUSHNUM || word == OP_PUSHSTR) {
      if (pc >= count) break;  // cut between an opcode and its operand: stop
      stack[++top] = code[pc++];
      continue;
    }
    if (IsPlainVariable(word)) {
      // These read host facts alone: the stack and the run position are not
      // theirs to see.
      stack[++top] = SystemVariableValue(word, user);
      continue;
    }
    if (IsBinary(word)) {
      if (top - floor >= 2) {
        --top;
        stack[top] = Binary(word, stack[top], stack[top + 1]);
        continue;
      }
    } else if (word == OP_NOT) {
      if (top - floor >= 1) {
        stack[top] = stack[top] == 0 ? 1 : 0;
        continue;
      }
    } else if (word == OP_INSIDE) {  // value lower upper -- lower <= value <= upper
      if (top - floor >= 3) {
        top -= 2;
        const int32_t value = stack[top];
        stack[top] = stack[top + 1] <= value && value <= stack[top + 2] ? 1 : 0;
        continue;
      }
    } else if (IsNamedVariable(word)) {
      // The index is popped here; SV_KEY may start a nested check, which
      // opens its frame above the stack's top as Work records it.
      if (top - floor >= 1) {
        const int32_t index = stack[top--];
        key->pc = static_cast<int16_t>(pc);
        Work.WorkTop = static_cast<int16_t>(top);
        const int32_t value = NamedVariableValue(word, index, user);
        top = Work.WorkTop;
        stack[++top] = value;
        continue;
      }
    }
    key->pc = static_cast<int16_t>(pc);
    Work.WorkTop = static_cast<int16_t>(top);
    ExecuteCodeWord(word, user);
    top = Work.WorkTop;
    pc = key->pc;
  }
  key->pc = static_cast<int16_t>(pc);
  Work.WorkTop = static_cast<int16_t>(top);
}

// The answer of a finished run: the value on top, or 0 for an empty stack;
// what is left is reported. The usual end, one value alone in the frame, is
// answered at once: the pops could report nothing there.
inline int16_t RunAnswer(const char* rest) {
  if (Work.WorkTop == Work.floor + 1) {
    const int32_t result = Work.stack[Work.WorkTop];
    Work.WorkTop = Work.floor;
    return result != 0 ? 1 : 0;
  }
  const bool empty = Work.WorkTop <= Work.floor;
  int32_t result = 0;
  WorkPop(&result);
  // Only one further value is looked at; a leftover -99 goes unseen.
  if (WorkPop(nullptr) != EMPTY_STACK)
    HostAudit(kError, HostFormat("%s not completely used", rest));
  if (empty) return 0;
  return result != 0 ? 1 : 0;
}

// Runs the program once from its first word in the frame above Work.floor and
// gives the answer; rest is the key name after the prefix.
int16_t RunKeyProgram(KeyProgram* key, int16_t user, const char* rest) {
  Work.WorkTop = Work.floor;
  key->pc = 0;
  if (!Settings.DebugTrace) {
    RunWithoutTrace(key, user);
    return RunAnswer(rest);
  }
  HostAudit(HostFormat("QL RUN %s", key->name), kTrace);
  while (key->pc < key->count) {
    const int32_t word = key->code[key->pc++];
    if (word == OP_PUSHNUM || word == OP_PUSHSTR) {
      // Operands are values, never opcodes. A program cut between an opcode
      // and its operand (only a hand-made one can be) stops there.
      if (key->pc >= key->count) break;
      WorkPush(key->code[key->pc++]);
    } else {
      ExecuteCodeWord(word, user);
    }
  }
  return RunAnswer(rest);
}

}  // namespace

void ResetEvaluator() {
  Work = WorkStackState{};
  Work.WorkTop = -1;
  Work.floor = -1;
}

int32_t WorkStackSlots(int16_t maxCodeCount) { return int32_t{maxCodeCount} * NEST_LIMIT; }

void WorkPush(int32_t value) {
  if (Settings.DebugTrace) HostAudit(HostFormat("QL push=%s", HostNumberText(value)), kTrace);
  Work.stack[++Work.WorkTop] = value;
}

int32_t WorkPop(int32_t* destination) {
  int32_t value = EMPTY_STACK;
  if (Work.WorkTop > Work.floor) {
    value = Work.stack[Work.WorkTop--];
  } else if (destination != nullptr) {
    const char* name = Model.CurrentKey != nullptr ? Model.CurrentKey->name : "";
    HostAudit(kError, HostFormat("%s attempt to pop from empty stack", name));
  }
  if (destination != nullptr) *destination = value;
  return value;
}

extern "C" __attribute__((visibility("default"))) int16_t _QL_PSUEDOKEY(int16_t user,
                                                                         const char* key) {
  if (key == nullptr) key = "";
  if (Settings.DebugTrace) HostAudit(HostFormat("lock=|%s|", key), kTrace);

  const bool nested = Work.depth > 0;
  KeyProgram* const outerKey = Model.CurrentKey;
  const int16_t outerTop = Work.WorkTop;
  const int16_t outerFloor = Work.floor;

  const char* rest = KeyNameRest(key);
  KeyProgram* program = FindByName(rest);
  int16_t answer = 0;
  if (program == nullptr) {
    HostAudit(kError, HostFormat("what is %s", key));
  } else {
    const int16_t floor = nested ? Work.WorkTop : int16_t{-1};
    if (MayRun(program, floor)) {
      Work.floor = floor;
      Work.chain[Work.depth++] = program;
      answer = RunKeyProgram(program, user, rest);
      Work.chain[--Work.depth] = nullptr;
    }
  }

  // The outermost check leaves CurrentKey at the program it ran (or none);
  // a nested one hands the outer run back exactly as it found it.
  if (nested) {
    Model.CurrentKey = outerKey;
    Work.WorkTop = outerTop;
    Work.floor = outerFloor;
  }
  return answer;
}

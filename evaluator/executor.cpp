// The run loop: one switch over the code words, a case for every row of the
// opcode list (compiler/opcodes.h) by its role; the operators compute with
// operators.h. Values are signed 32-bit; results are 1 or 0; a
// missing operand is reported and counts as -99.
//
// The work stack's top, the run position and the program live in locals for
// the whole run: a store to the stack could otherwise be taken to change the
// globals they come from, and they would be read again for every word. They
// are written back before a named variable runs (SV_KEY may start a nested
// check, which opens its frame above WorkTop and reads the outer pc) and when
// the run ends.
//
// The debug trace is tested once per word, at the fetch: it writes the word's
// "QL cmd" line, and the "QL push" line of the value the word before pushed,
// which is then on top. No audit entry can come between a push and the next
// fetch, so the lines come out in the order the words do their work.
//
// The first error ends a run of the code words at the word that met it (a pop
// from the empty stack, a named variable whose nested check failed), so the
// trace shows the steps up to the error and nothing after it. Checks without
// the trace run the program's run form (runform.cpp) where it has one.
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "evaluator/internal.h"
#include "host/host.h"

namespace {

// The run's view of the work stack: the first entry of this check's frame,
// and the place behind the top entry; the frame is empty where they meet.
struct Frame {
  int32_t* base;
  int32_t* sp;
};

inline void Push(Frame& frame, int32_t value) { *frame.sp++ = value; }

inline int32_t Pop(Frame& frame) {
  if (frame.sp > frame.base) [[likely]]
    return *--frame.sp;
  return EmptyStackPop();
}

inline int16_t TopIndex(const Frame& frame) { return static_cast<int16_t>(frame.sp - Work.stack - 1); }

// The switch has a case for every row of the opcode list, its work chosen by
// the row's role.
//
// A push: operands are values, never opcodes. A program cut between an
// opcode and its operand (only a hand-made one can be) stops there, at its end.
#define RUN_LOOP_PUSH(name, pops) \
  if (ip >= end) {                \
    pushed = 0;                   \
    continue;                     \
  }                               \
  Push(frame, *ip++);
// An operator: its operands come off in the reverse of the order the program
// pushed them (the right one first). OR takes both: no short-circuit.
#define RUN_LOOP_OPERATOR(name, pops) RUN_OPERATOR_##pops(name)
#define RUN_OPERATOR_1(name) Push(frame, Operate((name), Pop(frame), 0, 0));
#define RUN_OPERATOR_2(name)                 \
  {                                          \
    const int32_t b_ = Pop(frame);           \
    const int32_t a_ = Pop(frame);           \
    Push(frame, Operate((name), a_, b_, 0)); \
  }
#define RUN_OPERATOR_3(name)                  \
  {                                           \
    const int32_t c_ = Pop(frame);            \
    const int32_t b_ = Pop(frame);            \
    const int32_t a_ = Pop(frame);            \
    Push(frame, Operate((name), a_, b_, c_)); \
  }
// A plain fact reads host facts alone: the stack and the run position are
// not its to see.
#define RUN_LOOP_FACT(name, pops) Push(frame, PlainVariableValue((name), user));
// A named fact (i -- the test on the name at string index i) may start a
// nested check (SV_KEY), which sees the run where it stands and hands
// WorkTop back as it found it. Without a name to test the run ends here.
#define RUN_LOOP_NAMED_FACT(name, pops)                   \
  {                                                       \
    const int32_t index = Pop(frame);                     \
    if (check.failed != 0) break;                         \
    quillet->pc = static_cast<int16_t>(ip - code);        \
    Work.WorkTop = TopIndex(frame);                       \
    Push(frame, NamedVariableValue((name), index, user)); \
  }
#define RUN_LOOP_CASE(name, number, pops, pushes, operands, role, ...) \
  case name: RUN_LOOP_##role(name, pops) break;

// The trace of the value the word pushed: its line and the tools' event.
void TracePush(int32_t word, int32_t value) {
  HostAudit(HostFormat(Message(MSG_TRACE_PUSH), HostNumberText(value)), TRACE_DETAIL);
  TraceEvent(QlToolsEvent{.kind = QL_EVENT_PUSHED, .word = word, .value = value});
}

// The trace at the fetch of word, the code word at index at: the push of the
// word before, when it pushed (pushed is that word, else 0), then the word
// itself unless it is a push whose operand the push line shows; the tools are
// given every word, and the end of a check the word before made, with the
// answer it pushed.
[[gnu::cold, gnu::noinline]] void TraceFetch(int32_t pushed, int32_t top, int32_t word, int32_t at) {
  TraceNestedEnds(top);
  if (pushed != 0) TracePush(pushed, top);
  if (word != OP_PUSHNUM && word != OP_PUSHSTR)
    HostAudit(HostFormat(Message(MSG_TRACE_COMMAND), HostNumberText(word)), TRACE_DETAIL);
  TraceEvent(QlToolsEvent{.kind = QL_EVENT_WORD, .at = at, .word = word});
}

// The trace at the end of the run: the push of the last word, unless the run
// failed, after the end of any check the word made.
[[gnu::cold, gnu::noinline]] void TraceRunEnds(int32_t pushed, int32_t top, bool failed) {
  TraceNestedEnds(failed ? 0 : top);
  if (pushed != 0 && !failed) TracePush(pushed, top);
}

}  // namespace

// Kept out of line: inlined into the key check, its loop took the registers
// that the nested checks' way through the check needs, and each nested check
// cost about five instructions more.
[[gnu::noinline]] void RunCodeWords(KeyProgram* quillet, int16_t user, int16_t floor) {
  const OutermostCheck& check = *Work.check;
  const bool trace = Settings.DebugTrace != 0;
  const int32_t* const code = quillet->code;
  const int32_t* const end = code + quillet->count;
  const int32_t* ip = code;
  Frame frame{Work.stack + (floor + 1), Work.stack + (Work.WorkTop + 1)};
  int32_t pushed = 0;  // the last word, while the trace has yet to show its push; else 0
  while (ip < end) {
    const int32_t word = *ip++;
    if (trace) [[unlikely]]
      TraceFetch(pushed, pushed != 0 ? frame.sp[-1] : 0, word, static_cast<int32_t>(ip - code - 1));
    switch (word) {
      QUILLETS_OPCODES(RUN_LOOP_CASE)
      default:  // no such instruction (20, 21, 57, ...): ignored, nothing reported
        pushed = 0;
        continue;
    }
    pushed = word;
    if (check.failed != 0) break;  // the first error ends the run here
  }
  if (trace) [[unlikely]]
    TraceRunEnds(pushed, pushed != 0 ? frame.sp[-1] : 0, check.failed != 0);
  quillet->pc = static_cast<int16_t>(ip - code);
  Work.WorkTop = TopIndex(frame);
}

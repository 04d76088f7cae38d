// The key evaluator: answers key checks by running a KeyProgram on the work
// stack. _QL_PSUEDOKEY -> run loop (operators) -> system variables -> host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"  // MACRO_BUFFER_SIZE, the opcodes
#include "host/tools_view.h"    // QlToolsEventHook

struct KeyProgram;

constexpr int32_t EMPTY_STACK = -99;  // what a pop from an empty stack yields
constexpr int NEST_LIMIT = 16;        // key checks running inside one another
// The work one outermost key check may do, over all its nested checks, in
// code words run and bytes of key names handed to the host (RunCost): a few
// milliseconds of the slowest words or names, far above what any board's
// rules need (a Quillet runs at most once in one check).
constexpr int32_t CHECK_BUDGET = 1000000;

// What one run of a program's code words costs against CHECK_BUDGET: one for
// each word, and one for each byte of the name each key test hands the host,
// whose key check compares the name with the user's keys (or hashes it), so
// that its work grows with the name. textLength(index) gives the length of the
// string-stack text at index, or a negative value where there is none (the
// test then asks nothing). A key test of an index the program computed is
// counted as the longest name a macro file holds. Past CHECK_BUDGET the cost
// is CHECK_BUDGET + 1: such a run is refused whatever it costs.
template <typename TextLength>
int32_t RunCost(const int32_t* code, int32_t count, TextLength textLength) {
  int64_t cost = count;
  int64_t pushed = -1;  // the length of the text the word before pushed the index of; -1 for none
  for (int32_t i = 0; i < count && cost <= CHECK_BUDGET; ++i) {
    const int32_t word = code[i];
    if (word == OP_PUSHNUM || word == OP_PUSHSTR) {
      const int64_t length = i + 1 < count ? static_cast<int64_t>(textLength(code[i + 1])) : 0;
      pushed = length > 0 ? length : 0;
      ++i;
      continue;
    }
    if (word == SV_KEY) cost += pushed >= 0 ? pushed : MACRO_BUFFER_SIZE - 1;
    pushed = -1;
  }
  return cost <= CHECK_BUDGET ? static_cast<int32_t>(cost) : CHECK_BUDGET + 1;
}

// What one outermost key check shares with the checks nested in it: a record
// on the C stack of the outermost check, which the nested ones reach through
// Work.check. A nested check's own state (its frame's floor, the outer run it
// hands back) lives in its own frame of the C stack.
struct OutermostCheck {
  int16_t failed;  // nonzero once the check has failed: it answers 0
  int32_t spent;   // the cost of its runs so far (RunCost); 0 before the first nested run
};

// Module-wide evaluation state: the work stack block, shared by every check
// (each runs in a frame of it), and the chain of checks running. The
// capitalised fields keep the design's names; the others, the evaluator's
// own, are in lower camel case.
struct WorkStackState {
  int32_t* stack;                        // the work stack block, null until the first program
  int32_t slots;                         // entries the block really holds
  int16_t WorkTop;                       // index of the top entry; the running frame's floor when empty
  int16_t MaxCodeCount;                  // longest program loaded: the capacity one run may use
  int16_t depth;                         // key checks running now
  uint32_t checks;                       // outermost checks started: the number of the running one
  OutermostCheck* check;                 // the running outermost check's record; stale when none runs
  struct KeyProgram* chain[NEST_LIMIT];  // the programs running, outermost first
};
extern WorkStackState Work;
// Clears every field, and the answers the registry's Quillets remember; the
// registry must be live or already reset.
void ResetEvaluator();

// Forgets everything key checks keep by a string-stack text's index or
// address (the name a run form's key test last asked for, the Quillets that
// asked names found) and every answer remembered; called where no check runs,
// whenever the texts have moved.
void ForgetStringIndices();

// Hands the events of every check the debug trace traces to hook, with
// context (the tools' view, host/tools_view.h); null: to none.
void SetCheckEvents(QlToolsEventHook hook, void* context);

// Slots the work stack block needs for runs of programs of up to maxCodeCount
// words, nested checks included.
int32_t WorkStackSlots(int16_t maxCodeCount);

// Makes the program's run form, its code words lowered for the key checks
// that run without the debug trace. A program whose run would report
// something (a pop from the empty stack, values left over) gets none, and
// every check runs its code words.
void PrepareRunForm(KeyProgram* quillet);

// Raises the work stack to hold runs of programs of up to count words; it
// never shrinks. A failed resize keeps the old block and capacity, after an
// audit entry, and gives false, so a run never uses more than the block
// holds.
bool GrowWorkStack(int16_t count);

// Readies a compiled Quillet for key checks: the work stack grown to its
// length (the Quillet is marked faulty when it cannot be), then its run form
// made. The shell hands every Quillet a load compiled here.
void PrepareForChecks(KeyProgram* quillet);

extern "C" int16_t _QL_PSUEDOKEY(int16_t user, const char* key);

// What the evaluator's own files share: the work stack's two operations, the
// run loop, the run form and the system variables. Other folders use evaluator/evaluator.h.
#pragma once

#include <cstdint>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "evaluator/operators.h"  // Truth, Apply, Inside

// Pops a value off the whole work stack (the outermost check's frame); with a
// destination an empty stack is reported in the running check and yields
// -99. The run loops pop in their own frames.
int32_t WorkPop(int32_t* destination);
// An error of the running check: its audit entry, and the outermost check
// (Work.check) fails; only its first error is written.
void ReportCheckError(const char* detail);
// The report of a pop from the empty stack, by CurrentKey; yields -99.
int32_t EmptyStackPop();

// Whether the program has a run form for its code words as they are now: the
// evaluator's guard, checked at every check. The compiler drops the run form
// (runWords 0) when it appends a word, since a reload can bring the count
// back to the one the run form was made from.
inline bool HasRunForm(const KeyProgram* quillet) {
  return quillet->runWords > 0 && quillet->runAfter == quillet->count;
}
// RunCost of the program's code words, over the string stack as it stands.
int32_t ProgramCost(const KeyProgram* quillet);
// What a run of the program costs against the check's budget: kept since it
// was readied for checks, else counted now, in fewer steps than a run of its
// code words takes.
inline int32_t RunCostOf(const KeyProgram* quillet) {
  return quillet->runCost > 0 ? quillet->runCost : ProgramCost(quillet);
}
// Runs the program's run form (which it has) in the frame above floor, for a
// check without the debug trace, and gives the answer; leaves the program's
// pc at its end and WorkTop at the floor, as a run of its code words that
// ends with one value does.
int16_t RunForm(KeyProgram* quillet, int16_t user, int16_t floor);
// The whole outermost check of a Quillet that compiled, has a run form and
// fits the work stack, without the trace: the check started, the Quillet on
// the chain, its run form run and the answer given.
int16_t CheckOutermostByRunForm(KeyProgram* quillet, int16_t user);
// Starts an outermost check whose record is check (pseudokey.cpp).
void StartOutermostCheck(OutermostCheck& check);

// The name a run form's key test last handed the host (a text of the string
// stack), with its index there; forgotten whenever the stack's texts move,
// since the text may then be released and its index hold another. A nested
// check whose key is that very text may take its Quillet from a record kept
// by the index (pseudokey.cpp).
struct AskedName {
  const char* name;
  int32_t index;
};
extern AskedName Asked;

// Runs the program's code words from its first, on the work stack as it stands
// (WorkTop, in the frame above floor), in the outermost check Work.check,
// and leaves WorkTop and the program's pc where the run ended, which is
// behind the first error it met. The loop of every traced check and of
// programs without a run form; the debug trace is tested once per word.
void RunCodeWords(KeyProgram* quillet, int16_t user, int16_t floor);

// The value a system variable without a name (SV_AGE .. SV_DAY, SV_ANSI ..
// SV_CS) pushes for a user: a host fact alone.
int32_t PlainVariableValue(int32_t word, int16_t user);
// The value a named one (SV_CLASS .. SV_PPAGENAME) pushes for the string-stack
// index that the run loop popped for it. SV_KEY may run a nested key check,
// which opens its frame above WorkTop.
int32_t NamedVariableValue(int32_t word, int32_t index, int16_t user);
// Forgets what the system variables keep between checks (the last age).
void ResetVariables();

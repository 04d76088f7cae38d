// What the evaluator's own files share: the work stack's two operations, the
// run loop and the system variables. Other folders use evaluator/evaluator.h.
#pragma once

#include <cstdint>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"

// Pops a value; with a destination an empty stack is reported and yields -99.
int32_t WorkPop(int32_t* destination);
// An error of the running check: its audit entry, and the check fails.
void ReportCheckError(const char* detail);
// The report of a pop from the empty stack in the running check; yields -99.
int32_t EmptyStackPop();

// The words of a run form that are no code words (every opcode is below
// OPCODE_LIMIT). Each is one term of a rule and the words a compiler emits
// for it: a fact, compared with a constant, in a range, or a named fact with
// its name; then, optionally, a NOT, and an AND or OR that joins its value
// to the value below it. The word after each is its "how" (below).
enum RunWord : int32_t {
  RUN_FACT = 100,   // RUN_FACT, how                -- fact
  RUN_TEST = 101,   // RUN_TEST, how, c             -- fact op c
  RUN_RANGE = 102,  // RUN_RANGE, how, lower, upper -- lower <= fact <= upper
  RUN_NAMED = 103,  // RUN_NAMED, how, i            -- the named fact's test of string i
};

// A term's "how": the fact in bits 0-7; the join in bits 8-9 (none: the
// value is pushed); NOT of the value before the join in bit 10; and in bits
// 16-31 the comparison of a RUN_TEST, or for a RUN_NAMED the position of the
// code words' run behind the named fact (a nested check sees it).
enum RunJoin : int32_t { JOIN_NONE = 0, JOIN_AND = 1, JOIN_OR = 2 };
constexpr int32_t RunHow(int32_t fact, RunJoin join, bool negate, int32_t extra) {
  return fact | join << 8 | (negate ? 1 << 10 : 0) | extra << 16;
}
constexpr int32_t HowFact(int32_t how) { return how & 0xFF; }
constexpr RunJoin HowJoin(int32_t how) { return static_cast<RunJoin>((how >> 8) & 3); }
constexpr bool HowNegates(int32_t how) { return (how & 1 << 10) != 0; }
constexpr int32_t HowExtra(int32_t how) { return how >> 16; }

// Runs the program's code words from its first, on the work stack as it stands
// (WorkTop, in the frame above floor), and leaves WorkTop and the program's pc
// where the run ended, which is behind the first error it met. The one run
// loop of the module; the debug trace is tested once per word of the code
// words, and never in the run form.
void RunCodeWords(KeyProgram* key, int16_t user);

// The value a system variable (SV_AGE .. SV_PPAGENAME) pushes for a user. The
// named ones (SV_CLASS .. SV_PPAGENAME) take the string-stack index that the
// run loop popped for them; the others ignore it. SV_KEY may run a nested key
// check, which opens its frame above WorkTop.
int32_t SystemVariableValue(int32_t word, int32_t index, int16_t user);
// The named ones alone (SV_CLASS .. SV_PPAGENAME), as the run loop calls them.
int32_t NamedVariableValue(int32_t word, int32_t index, int16_t user);
// Forgets what the system variables keep between checks (the last age).
void ResetVariables();

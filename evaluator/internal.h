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

// Runs the program's code words from its first, on the work stack as it stands
// (WorkTop, in the frame above floor), and leaves WorkTop and the program's pc
// where the run ended. The one run loop of the module; the debug trace is
// tested once per word.
void RunCodeWords(KeyProgram* key, int16_t user);

// The value a system variable (SV_AGE .. SV_PPAGENAME) pushes for a user. The
// named ones (SV_CLASS .. SV_PPAGENAME) take the string-stack index that the
// run loop popped for them; the others ignore it. SV_KEY may run a nested key
// check, which opens its frame above WorkTop.
int32_t SystemVariableValue(int32_t word, int32_t index, int16_t user);

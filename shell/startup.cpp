// Module start-up and the sysop command.
#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "shell/shell.h"

extern "C" __attribute__((visibility("default"))) void _INIT__QL() {}
extern "C" __attribute__((visibility("default"))) int16_t _QL_GLOBAL() { return 0; }

void ResetModule() {
  ResetProgramModel();
  ResetSettings();
  ResetEvaluator();
}

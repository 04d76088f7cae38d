// Key checks: _QL_PSUEDOKEY, the run loop and the work stack.
#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "host/host.h"

WorkStackState Work;

void ResetEvaluator() {
  Work = WorkStackState{};
  Work.WorkTop = -1;
  Work.floor = -1;
}

int32_t WorkStackSlots(int16_t maxCodeCount) { return int32_t{maxCodeCount} * NEST_LIMIT; }

void WorkPush(int32_t) {}
int32_t WorkPop(int32_t*) { return EMPTY_STACK; }
void ExecuteCodeWord(int32_t, int16_t) {}

extern "C" __attribute__((visibility("default"))) int16_t _QL_PSUEDOKEY(int16_t, const char*) {
  return 0;
}

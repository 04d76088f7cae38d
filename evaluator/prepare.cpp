// A compiled Quillet readied for key checks: the work stack as large as the
// longest program needs, and the program's run form.
#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "evaluator/evaluator.h"
#include "evaluator/internal.h"
#include "host/host.h"

bool GrowWorkStack(int16_t count) {
  if (count <= Work.MaxCodeCount) return true;
  const int32_t slots = WorkStackSlots(count);
  void* block = HostResize(Work.stack, static_cast<size_t>(slots) * sizeof(int32_t));
  if (block == nullptr) {
    HostAudit(ERROR_SUMMARY, Message(MSG_WORK_STACK_NO_MEMORY));
    return false;
  }
  Work.stack = static_cast<int32_t*>(block);
  Work.slots = slots;
  Work.MaxCodeCount = count;
  return true;
}

void PrepareForChecks(KeyProgram* quillet) {
  // A Quillet the work stack cannot hold is marked faulty: its checks lock.
  if (!GrowWorkStack(quillet->count)) MarkQuilletFaulty(quillet, MSG_WORK_STACK_NO_MEMORY);
  quillet->runCost = ProgramCost(quillet);
  PrepareRunForm(quillet);
}

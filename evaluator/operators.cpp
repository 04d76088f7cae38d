// The instruction executor: the comparisons, NOT, OR, AND and the range test,
// and the dispatch of system variables. Values are signed 32-bit; results are
// 1 or 0; a missing operand is reported by WorkPop and counts as -99.
#include <cstdint>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "host/host.h"

namespace {

struct Operands {
  int32_t left;
  int32_t right;
};

// The right operand was pushed last, so it is popped first.
Operands PopOperands() {
  Operands o{};
  WorkPop(&o.right);
  WorkPop(&o.left);
  return o;
}

void PushTruth(bool holds) { WorkPush(holds ? 1 : 0); }

}  // namespace

void ExecuteCodeWord(int32_t word, int16_t user) {
  if (Settings.DebugTrace) HostAudit(HostFormat("QL cmd=%s", HostNumberText(word)), "qldebug");
  switch (word) {
    case OP_EQ: {
      const Operands o = PopOperands();
      PushTruth(o.left == o.right);
      break;
    }
    case OP_NE: {
      const Operands o = PopOperands();
      PushTruth(o.left != o.right);
      break;
    }
    case OP_GT: {
      const Operands o = PopOperands();
      PushTruth(o.left > o.right);
      break;
    }
    case OP_GE: {
      const Operands o = PopOperands();
      PushTruth(o.left >= o.right);
      break;
    }
    case OP_LT: {
      const Operands o = PopOperands();
      PushTruth(o.left < o.right);
      break;
    }
    case OP_LE: {
      const Operands o = PopOperands();
      PushTruth(o.left <= o.right);
      break;
    }
    case OP_NOT: {
      int32_t value = 0;
      WorkPop(&value);
      PushTruth(value == 0);
      break;
    }
    case OP_OR: {  // both operands are always taken: no short-circuit
      const Operands o = PopOperands();
      PushTruth(o.left != 0 || o.right != 0);
      break;
    }
    case OP_AND: {
      const Operands o = PopOperands();
      PushTruth(o.left != 0 && o.right != 0);
      break;
    }
    case OP_INSIDE: {  // value lower upper -- lower <= value <= upper
      int32_t upper = 0;
      int32_t lower = 0;
      int32_t value = 0;
      WorkPop(&upper);
      WorkPop(&lower);
      WorkPop(&value);
      PushTruth(lower <= value && value <= upper);
      break;
    }
    case SV_AGE:
    case SV_MALE:
    case SV_FEMALE:
    case SV_CREDITS:
    case SV_BAUD:
    case SV_DAYS:
    case SV_CHANNEL:
    case SV_CHGROUP:
    case SV_NOW:
    case SV_TIME:
    case SV_HOUR:
    case SV_MINUTE:
    case SV_TODAY:
    case SV_YEAR:
    case SV_MONTH:
    case SV_DATE:
    case SV_DAY:
    case SV_ANSI:
    case SV_CSGUI:
    case SV_EXEMPT:
    case SV_TERMINAL:
    case SV_AA:
    case SV_CS:
    case SV_CLASS:
    case SV_KEY:
    case SV_PAGENAME:
    case SV_PPAGENAME:
      ExecuteSystemVariable(word, user);
      break;
    default:  // no such instruction (20, 21, 57, ...): ignored, nothing reported
      break;
  }
}

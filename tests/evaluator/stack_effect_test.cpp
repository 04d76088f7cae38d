// The opcode list's stack effects are data that tools read (the workbench's
// lint walks them), so they must be what the executor does: every opcode
// takes exactly its pops from the work stack, leaves its pushes, and touches
// nothing below.
#include <string>
#include <vector>

#include "tests/evaluator/eval_test.h"

namespace {

using StackEffectTest = EvalTest;

TEST_F(StackEffectTest, EveryOpcodeDoesWhatItsRowSays) {
  const int32_t name = StringStackAdd("VIP");  // a string index for the named facts
  constexpr int32_t kBelow = 7;                // an entry under the operands
  for (const OpcodeInfo& op : kOpcodes) {
    SCOPED_TRACE(op.name);
    HostClearRecords();
    std::vector<int32_t> after;
    if (op.operands == 0) {
      std::vector<int32_t> values(static_cast<size_t>(op.pops) + 1, name);
      values.front() = kBelow;
      after = Execute(values, op.code);
    } else {
      // A program of the opcode and its operand words, run on kBelow alone.
      KeyProgram* program = NewKeyProgram("OPERANDS");
      AppendCodeWord(op.code);
      for (int i = 0; i < op.operands; ++i) AppendCodeWord(name);
      EnsureWorkStack(program->count);
      Work.WorkTop = -1;
      Work.stack[++Work.WorkTop] = kBelow;
      check_ = OutermostCheck{};
      Work.check = &check_;
      RunCodeWords(program, user_, -1);
      after = Stack();
    }
    ASSERT_EQ(after.size(), 1u + static_cast<size_t>(op.pushes));
    EXPECT_EQ(after.front(), kBelow);
    EXPECT_TRUE(AuditLines().empty()) << ::testing::PrintToString(AuditLines());
  }
}

}  // namespace

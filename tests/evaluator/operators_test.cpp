// The executor's operators: signed comparisons, logic, the range test, the
// -99 that stands in for a missing operand, and code words it ignores.
#include <climits>
#include <string>
#include <vector>

#include "compiler/internal.h"  // the scanner's TOK_LPAREN, TOK_RPAREN: words no opcode has
#include "tests/evaluator/eval_test.h"

namespace {

struct OperatorCase {
  std::vector<int32_t> stack;  // values on the stack before, bottom first
  int32_t word;
  std::vector<int32_t> after;  // the stack afterwards
  int emptyPops;               // pops from the empty stack; the first alone is reported
};

void PrintTo(const OperatorCase& c, std::ostream* os) {
  for (int32_t v : c.stack) *os << v << ' ';
  const char* name = OpcodeName(c.word);
  *os << (name != nullptr ? name : std::to_string(c.word));
}

// The first word from w on, stepping by step, that the opcode list has no row for.
constexpr int32_t FreeWord(int32_t w, int32_t step) {
  while (IsOpcode(w)) w += step;
  return w;
}

const OperatorCase kOperatorCases[] = {
    // Right operand popped first: a b OP tests a OP b.
    {{5, 3}, OP_GT, {1}, 0},
    {{3, 5}, OP_GT, {0}, 0},
    // Comparisons are signed 32-bit.
    {{-1, 0}, OP_LT, {1}, 0},
    {{0, -1}, OP_LT, {0}, 0},
    {{INT32_MIN, 0}, OP_LT, {1}, 0},
    {{INT32_MAX, INT32_MIN}, OP_GT, {1}, 0},
    {{INT32_MIN, INT32_MAX}, OP_GE, {0}, 0},
    // Every relation on equal, smaller and greater left operands.
    {{7, 7}, OP_EQ, {1}, 0},
    {{7, 8}, OP_EQ, {0}, 0},
    {{7, 7}, OP_NE, {0}, 0},
    {{7, 8}, OP_NE, {1}, 0},
    {{7, 7}, OP_GT, {0}, 0},
    {{8, 7}, OP_GT, {1}, 0},
    {{7, 7}, OP_GE, {1}, 0},
    {{7, 8}, OP_GE, {0}, 0},
    {{8, 7}, OP_GE, {1}, 0},
    {{7, 7}, OP_LT, {0}, 0},
    {{7, 8}, OP_LT, {1}, 0},
    {{7, 7}, OP_LE, {1}, 0},
    {{7, 8}, OP_LE, {1}, 0},
    {{8, 7}, OP_LE, {0}, 0},
    // Logic: any nonzero value is true; the result is 1 or 0.
    {{0, -5}, OP_OR, {1}, 0},
    {{0, 0}, OP_OR, {0}, 0},
    {{3, 0}, OP_OR, {1}, 0},
    {{2, 3}, OP_AND, {1}, 0},
    {{2, 0}, OP_AND, {0}, 0},
    {{0, 2}, OP_AND, {0}, 0},
    {{-1, INT32_MIN}, OP_AND, {1}, 0},
    {{0}, OP_NOT, {1}, 0},
    {{1}, OP_NOT, {0}, 0},
    {{-99}, OP_NOT, {0}, 0},
    {{40}, OP_NOT, {0}, 0},
    // Range test: value, lower, upper; both bounds included.
    {{18, 18, 25}, OP_INSIDE, {1}, 0},
    {{25, 18, 25}, OP_INSIDE, {1}, 0},
    {{17, 18, 25}, OP_INSIDE, {0}, 0},
    {{26, 18, 25}, OP_INSIDE, {0}, 0},
    {{20, 25, 18}, OP_INSIDE, {0}, 0},
    {{-5, -10, -1}, OP_INSIDE, {1}, 0},
    {{-1, 0, INT32_MAX}, OP_INSIDE, {0}, 0},
    // Entries below the operands stay.
    {{9, 5, 3}, OP_GT, {9, 1}, 0},
    {{4, 18, 18, 25}, OP_INSIDE, {4, 1}, 0},
    // A missing operand is reported once and counts as -99.
    {{}, OP_NOT, {0}, 1},
    {{-99}, OP_EQ, {1}, 1},
    {{}, OP_EQ, {1}, 2},
    {{4}, OP_GT, {0}, 1},
    {{4}, OP_LT, {1}, 1},
    {{}, OP_OR, {1}, 2},
    {{5}, OP_INSIDE, {1}, 2},  // -99 <= -99 <= 5
    {{}, OP_INSIDE, {1}, 3},
    // Words with no instruction change nothing.
    {{1, 2}, TOK_LPAREN, {1, 2}, 0},
    {{1, 2}, TOK_RPAREN, {1, 2}, 0},
    // Gaps of the list: among the facts, after them, before the name tests.
    {{1, 2}, FreeWord(SV_AGE, 1), {1, 2}, 0},
    {{1, 2}, FreeWord(SV_CS, 1), {1, 2}, 0},
    {{1, 2}, FreeWord(SV_CLASS, -1), {1, 2}, 0},
    {{1, 2}, OPCODE_LIMIT, {1, 2}, 0},
    {{1, 2}, 9, {1, 2}, 0},
    {{1, 2}, 0, {1, 2}, 0},
    {{1, 2}, -16, {1, 2}, 0},
    {{1, 2}, 0x10000 + OP_EQ, {1, 2}, 0},
};

class OperatorTest : public EvalTest, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(OperatorTest, LeavesItsResult) {
  const OperatorCase& c = GetParam();
  EXPECT_EQ(Execute(c.stack, c.word), c.after);
  EXPECT_EQ(Audit(), std::vector<std::string>(c.emptyPops > 0 ? 1 : 0, Error("TEST attempt to pop from empty stack")));
}

// A check of a program that pushes the values and ends with the word answers
// as the word's result says when nothing was reported, else 0, and reports
// the first error alone: the word's, else the end's, with the trace off and on.
TEST_P(OperatorTest, KeyCheckAnswersAsTheExecutor) {
  const OperatorCase& c = GetParam();
  std::vector<int32_t> code;
  for (int32_t v : c.stack) code.insert(code.end(), {OP_PUSHNUM, v});
  code.push_back(c.word);
  EnsureWorkStack(static_cast<int16_t>(code.size()));
  KeyProgram* program = AddProgram("OPS", {});
  Model.CurrentKey = program;
  for (int32_t word : code) AppendCodeWord(word);
  const bool clean = c.emptyPops == 0 && c.after.size() == 1;
  const int expected = clean && c.after.back() != 0 ? 1 : 0;
  std::vector<std::string> reports;
  if (c.emptyPops > 0 || c.after.empty())
    reports.push_back(Error("OPS attempt to pop from empty stack"));
  else if (c.after.size() > 1)
    reports.push_back(Error("OPS not completely used"));
  for (int16_t trace : {0, 1}) {
    SCOPED_TRACE(trace);
    HostClearRecords();
    Settings.DebugTrace = trace;
    const std::string key = std::string(prefix_) + "OPS";
    EXPECT_EQ(Check(key.c_str()), expected);
    std::vector<std::string> errors;
    for (const std::string& entry : Audit())
      if (entry.rfind("VE_VO ERROR!|", 0) == 0) errors.push_back(entry);
    EXPECT_EQ(errors, reports);
  }
}

INSTANTIATE_TEST_SUITE_P(Words, OperatorTest, ::testing::ValuesIn(kOperatorCases));

TEST_F(EvalTest, EveryWordIsTracedEvenWithoutAnInstruction) {
  Execute({5, 3}, 57);
  Settings.DebugTrace = 1;
  RunWord(user_, 57);
  RunWord(user_, OP_GT);
  EXPECT_EQ(Audit(), (std::vector<std::string>{"QL cmd=57|qldebug", "QL cmd=12|qldebug", "QL push=1|qldebug"}));
}

}  // namespace

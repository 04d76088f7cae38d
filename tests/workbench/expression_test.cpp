// Code words read back into expressions, straight through the workbench's
// library: the infix text and terms of sound programs, and what a broken one
// leaves (missing operands, words that are no opcode, a cut operand).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/expression.h"
#include "app/workbench/explain.h"
#include "compiler/opcodes.h"

namespace {

using workbench::Expression;

struct Case {
  const char* what;
  std::vector<int32_t> code;
  std::vector<std::string> strings;
  std::string infix;               // RenderAll
  std::vector<std::string> terms;  // each of TermNodes, rendered
  std::vector<size_t> underflows = {}, strays = {};
  int missing = 0;
};

TEST(ExpressionTest, CodeWordsReadBackAsInfixAndTerms) {
  const std::vector<Case> cases = {
      {"a comparison", {SV_AGE, OP_PUSHNUM, 18, OP_GE}, {}, "$AGE >= 18", {"$AGE >= 18"}},
      {"AND of a comparison and a name test",
       {SV_AGE, OP_PUSHNUM, 18, OP_GE, OP_PUSHSTR, 0, SV_CLASS, OP_AND},
       {"SYSOP"},
       "($AGE >= 18) AND $CLASS_SYSOP",
       {"$AGE >= 18", "$CLASS_SYSOP"}},
      {"OR under NOT, each operand a term",
       {OP_PUSHSTR, 0, SV_KEY, OP_PUSHSTR, 1, SV_KEY, OP_OR, OP_NOT},
       {"QL_A", "QL_B"},
       "NOT ($KEY_QL_A OR $KEY_QL_B)",
       {"$KEY_QL_A", "$KEY_QL_B"}},
      {"a range", {SV_HOUR, OP_PUSHNUM, 9, OP_PUSHNUM, 17, OP_INSIDE}, {}, "$HOUR .. 9 17", {"$HOUR .. 9 17"}},
      {"two values left", {OP_PUSHNUM, 1, OP_PUSHNUM, 2}, {}, "[1]  [2]", {"1", "2"}},
      {"no code", {}, {}, "(nothing)", {}},
      {"a string index past the stack", {OP_PUSHSTR, 5, SV_KEY}, {}, "$KEY_#5", {"$KEY_#5"}},
      {"operands missing", {OP_AND}, {}, "? AND ?", {"?", "?"}, {0}, {}, 2},
      {"a word that is no opcode", {999, SV_AGE}, {}, "$AGE", {"$AGE"}, {}, {0}},
      {"cut between an opcode and its operand", {SV_AGE, OP_PUSHNUM}, {}, "$AGE", {"$AGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Expression e = workbench::Rebuild(c.code);
    EXPECT_EQ(workbench::RenderAll(e, c.strings), c.infix);
    std::vector<std::string> terms;
    for (int node : workbench::TermNodes(e)) terms.push_back(workbench::Render(e, node, c.strings));
    EXPECT_EQ(terms, c.terms);
    EXPECT_EQ(e.underflows, c.underflows);
    EXPECT_EQ(e.strays, c.strays);
    EXPECT_EQ(e.missing, c.missing);
  }
}

// Each node knows the code word it came from: why and lint place a term in
// the code by it.
TEST(ExpressionTest, NodesKeepTheirCodeWordIndex) {
  const Expression e = workbench::Rebuild({SV_AGE, OP_PUSHNUM, 18, OP_GE, 999, OP_NOT});
  ASSERT_EQ(e.roots.size(), 1u);
  const workbench::Node& top = e.nodes[static_cast<size_t>(e.roots[0])];
  EXPECT_EQ(top.word, OP_NOT);
  EXPECT_EQ(top.at, 5u);
  const workbench::Node& compare = e.nodes[static_cast<size_t>(top.kids[0])];
  EXPECT_EQ(compare.at, 3u);
  EXPECT_EQ(e.nodes[static_cast<size_t>(compare.kids[1])].at, 1u);  // the literal's opcode
  EXPECT_EQ(e.nodes[static_cast<size_t>(compare.kids[1])].operand, 18);
}

}  // namespace

// The infix form: precedence, operand classes, names, and every error with
// the character number it reports.
#include <string>
#include <vector>

#include "tests/compiler/compile_test.h"

namespace {

// Compiles infix condition texts to code words and compares the outcome with written expectations
// or with the RPN form of the same condition. Each table row passes through one parameterised test
// that checks the result, the code listing, the string stack and the audit log together. The tests
// after it cover echoed errors, the state of the text buffer, deep nesting and agreement with RPN.
// A compile appends to the key's code, so tests that compile repeatedly set the key's count back
// to 0 when they need a fresh listing, and clear the host records before counting entries.
struct InfixCase {
  const char* text;
  // An operator is written after its right operand, so an error in that operand loses the
  // operator: "$AGE > > 5" leaves only SV_AGE.
  const char* program;               // listing of the code words, partial after an error
  // 0 for success, -2 for a missing close parenthesis, -1 for every other error in the table.
  int16_t result;                    // CompileInfix's result
  const char* error;                 // detail of the one audit entry, or null
  // Names pushed before an error stay: "$KEY_A-B" fails at the '-' but leaves "A".
  std::vector<std::string> strings;  // string stack afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfixCase; failures then show the text being compiled.
void PrintTo(const InfixCase& c, std::ostream* os) { *os << "«" << c.text << "»"; }

const InfixCase kInfixCases[] = {
    {"", "", 0, nullptr, {}},
    {" \r\n\t ", "", 0, nullptr, {}},
    {"$AGE > 18", "SV_AGE OP_PUSHNUM 18 OP_GT", 0, nullptr, {}},
    {"$age gt 18", "SV_AGE OP_PUSHNUM 18 OP_GT", 0, nullptr, {}},
    {"$Age>18", "SV_AGE OP_PUSHNUM 18 OP_GT", 0, nullptr, {}},
    // Precedence: OR, AND, range, equality, order, NOT, parentheses.
    {"$AGE >= 18 AND $MALE", "SV_AGE OP_PUSHNUM 18 OP_GE SV_MALE OP_AND", 0, nullptr, {}},
    {"$MALE AND $AGE > 18 OR $EXEMPT", "SV_MALE SV_AGE OP_PUSHNUM 18 OP_GT OP_AND SV_EXEMPT OP_OR", 0, nullptr, {}},
    {"$EXEMPT OR $MALE AND $FEMALE", "SV_EXEMPT SV_MALE SV_FEMALE OP_AND OP_OR", 0, nullptr, {}},
    {"($EXEMPT OR $MALE) AND $FEMALE", "SV_EXEMPT SV_MALE OP_OR SV_FEMALE OP_AND", 0, nullptr, {}},
    {"$MALE = $AGE > 18", "SV_MALE SV_AGE OP_PUSHNUM 18 OP_GT OP_EQ", 0, nullptr, {}},
    {"$AGE > 18 = $MALE", "SV_AGE OP_PUSHNUM 18 OP_GT SV_MALE OP_EQ", 0, nullptr, {}},
    {"$MALE = $FEMALE = 0", "SV_MALE SV_FEMALE OP_EQ OP_PUSHNUM 0 OP_EQ", 0, nullptr, {}},
    {"NOT $AGE > 18", "SV_AGE OP_NOT OP_PUSHNUM 18 OP_GT", 0, nullptr, {}},
    {"NOT ($MALE OR $EXEMPT)", "SV_MALE SV_EXEMPT OP_OR OP_NOT", 0, nullptr, {}},
    {"NOT (NOT $MALE)", "SV_MALE OP_NOT OP_NOT", 0, nullptr, {}},
    {"!$MALE", "SV_MALE OP_NOT", 0, nullptr, {}},
    {"((($MALE)))", "SV_MALE", 0, nullptr, {}},
    // The range form: value, "..", lower, upper; numeric operands only.
    {"$AGE .. 18 30", "SV_AGE OP_PUSHNUM 18 OP_PUSHNUM 30 OP_INSIDE", 0, nullptr, {}},
    {"5 .. $AGE $CREDITS", "OP_PUSHNUM 5 SV_AGE SV_CREDITS OP_INSIDE", 0, nullptr, {}},
    {"$AGE..18 30 AND $MALE", "SV_AGE OP_PUSHNUM 18 OP_PUSHNUM 30 OP_INSIDE SV_MALE OP_AND", 0, nullptr, {}},
    {"$MALE OR $HOUR .. 9 17", "SV_MALE SV_HOUR OP_PUSHNUM 9 OP_PUSHNUM 17 OP_INSIDE OP_OR", 0, nullptr, {}},
    // Every operator keyword and symbol.
    {"$AGE == 1 EQ 2 = 3 != 4 NE 5",
     "SV_AGE OP_PUSHNUM 1 OP_EQ OP_PUSHNUM 2 OP_EQ OP_PUSHNUM 3 OP_EQ OP_PUSHNUM 4 OP_NE "
     "OP_PUSHNUM 5 OP_NE",
     0,
     nullptr,
     {}},
    {"$AGE > 1 gt 2 >= 3 ge 4 < 5 lt 6 <= 7 le 8",
     "SV_AGE OP_PUSHNUM 1 OP_GT OP_PUSHNUM 2 OP_GT OP_PUSHNUM 3 OP_GE OP_PUSHNUM 4 OP_GE "
     "OP_PUSHNUM 5 OP_LT OP_PUSHNUM 6 OP_LT OP_PUSHNUM 7 OP_LE OP_PUSHNUM 8 OP_LE",
     0,
     nullptr,
     {}},
    {"$MALE or $FEMALE || $ANSI | $CSGUI", "SV_MALE SV_FEMALE OP_OR SV_ANSI OP_OR SV_CSGUI OP_OR", 0, nullptr, {}},
    {"$MALE and $FEMALE && $ANSI & $CSGUI", "SV_MALE SV_FEMALE OP_AND SV_ANSI OP_AND SV_CSGUI OP_AND", 0, nullptr, {}},
    // Every variable: plain operands, and numeric ones in a chain.
    {"$TERMINAL | $AA | $CS | $EXEMPT", "SV_TERMINAL SV_AA OP_OR SV_CS OP_OR SV_EXEMPT OP_OR", 0, nullptr, {}},
    {"$CREDITS=$BAUD=$DAYS=$CHANNEL=$CHGROUP=$NOW=$TIME",
     "SV_CREDITS SV_BAUD OP_EQ SV_DAYS OP_EQ SV_CHANNEL OP_EQ SV_CHGROUP OP_EQ SV_NOW OP_EQ "
     "SV_TIME OP_EQ",
     0,
     nullptr,
     {}},
    {"$HOUR=$MINUTE=$TODAY=$YEAR=$MONTH=$DATE=$DAY",
     "SV_HOUR SV_MINUTE OP_EQ SV_TODAY OP_EQ SV_YEAR OP_EQ SV_MONTH OP_EQ SV_DATE OP_EQ SV_DAY "
     "OP_EQ",
     0,
     nullptr,
     {}},
    // Numbers.
    {"010 = 0x0a", "OP_PUSHNUM 10 OP_PUSHNUM 10 OP_EQ", 0, nullptr, {}},
    {"-5 < $AGE", "OP_PUSHNUM -5 SV_AGE OP_LT", 0, nullptr, {}},
    {"$CREDITS > 99999999999", "SV_CREDITS OP_PUSHNUM 2147483647 OP_GT", 0, nullptr, {}},
    // Named operands: upper case, letters, digits and = # _ ?.
    {"$KEY_SYSOP OR $CLASS_VIP", "OP_PUSHSTR 0 SV_KEY OP_PUSHSTR 1 SV_CLASS OP_OR", 0, nullptr, {"SYSOP", "VIP"}},
    {"$key_sysop", "OP_PUSHSTR 0 SV_KEY", 0, nullptr, {"SYSOP"}},
    {"$KEY_ SYSOP", "OP_PUSHSTR 0 SV_KEY", 0, nullptr, {"SYSOP"}},
    {"$HASKEY_A=#_?9|$PAGENAME_MAIN|$PPAGENAME_X|$PARENTPAGENAME_Y",
     "OP_PUSHSTR 0 SV_KEY OP_PUSHSTR 1 SV_PAGENAME OP_OR OP_PUSHSTR 2 SV_PPAGENAME OP_OR "
     "OP_PUSHSTR 3 SV_PPAGENAME OP_OR",
     0,
     nullptr,
     {"A=#_?9", "MAIN", "X", "Y"}},
    {"$CLASS_", "OP_PUSHSTR 0 SV_CLASS", 0, nullptr, {""}},
    {"$KEY_A AND NOT $KEY_B", "OP_PUSHSTR 0 SV_KEY OP_PUSHSTR 1 SV_KEY OP_NOT OP_AND", 0, nullptr, {"A", "B"}},
    // A text that ends mid-expression compiles what it has.
    {"$AGE >", "SV_AGE OP_GT", 0, nullptr, {}},
    {"$AGE .. 18", "SV_AGE OP_PUSHNUM 18 OP_INSIDE", 0, nullptr, {}},
    {"$AGE ..", "SV_AGE OP_INSIDE", 0, nullptr, {}},
    {"NOT", "OP_NOT", 0, nullptr, {}},
    {"$MALE AND", "SV_MALE OP_AND", 0, nullptr, {}},
    // Errors: the first one stops the compile; what came before stays.
    {"NOT NOT $MALE", "", -1, "Syntax error at character 9", {}},
    {"$AGE > > 5", "SV_AGE", -1, "Syntax error at character 10", {}},
    {"()", "", -1, "Syntax error at character 3", {}},
    {"$KEY_A-B", "OP_PUSHSTR 0 SV_KEY", -1, "Syntax error at character 7", {"A"}},
    {"$AGES > 1", "SV_AGE", -1, "Syntax error at character 5", {}},
    {"$AGE .. 18 $MALE", "SV_AGE OP_PUSHNUM 18", -1, "Syntax error at character 17", {}},
    {"$AGE .. NOT", "SV_AGE", -1, "Syntax error at character 12", {}},
    {"SYSOP", "", -1, "Syntax error at character 1", {}},
    {"- 5", "", -1, "Syntax error at character 1", {}},
    {"  +5", "", -1, "Syntax error at character 3", {}},
    {"$PARENT-PAGENAME_X", "", -1, "Syntax error at character 1", {}},
    {"$MALE AND -0x10", "SV_MALE OP_PUSHNUM 0", -1, "Syntax error at character 13", {}},
    {"($AGE > 18", "SV_AGE OP_PUSHNUM 18 OP_GT", -2, "Missing close parenthesis at character 11", {}},
    {"($AGE > 18 $MALE", "SV_AGE OP_PUSHNUM 18 OP_GT", -2, "Missing close parenthesis at character 17", {}},
    {"$AGE > 18 AND (", "SV_AGE OP_PUSHNUM 18 OP_GT", -2, "Missing close parenthesis at character 16", {}},
    {"$AGE > 18)", "SV_AGE OP_PUSHNUM 18 OP_GT", -1, "UNKNOWN ERROR", {}},
    {"$MALE $FEMALE", "SV_MALE", -1, "UNKNOWN ERROR", {}},
    {"$MALE .. 1 2", "SV_MALE", -1, "UNKNOWN ERROR", {}},
    {"NOT $AGE .. 1 2", "SV_AGE OP_NOT", -1, "UNKNOWN ERROR", {}},
};

// Rows with names count string indices from 0, so each row needs an empty string stack at its
// start.
class InfixTest : public CompileTest, public ::testing::WithParamInterface<InfixCase> {};

TEST_P(InfixTest, Compiles) {
  const InfixCase& c = GetParam();
  // EXPECT lets the checks below run after a wrong result, so one failure shows the listing and
  // the audit lines as well.
  EXPECT_EQ(CompileText(c.text), c.result);
  EXPECT_EQ(Program(), c.program);
  EXPECT_EQ(Strings(), c.strings);
  std::vector<std::string> audit;
  if (c.error != nullptr) audit.push_back(std::string("VE_VO ERROR!|") + c.error);
  // Comparing the whole log also catches a second entry, or one for a text that should compile.
  EXPECT_EQ(AuditLines(), audit);
  EXPECT_TRUE(Console().empty());
  EXPECT_TRUE(HostSendLog().empty());
}

// Rows are numbered from 0 in the test names, so "$AGE > 18" runs as Texts/InfixTest.Compiles/2; a
// row inserted earlier renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(Texts, InfixTest, ::testing::ValuesIn(kInfixCases));

using InfixDriverTest = CompileTest;

// While the sysop command runs, each error is also printed for the sysop.
TEST_F(InfixDriverTest, EchoesErrorsToTheSysop) {
  const struct {
    const char* text;
    // The echo has its own wording: "$MALE $FEMALE" is audited as "UNKNOWN ERROR" but echoed as
    // "<UNKNOWN>". An empty line also means that no audit entry is expected.
    const char* line;
  } cases[] = {
      {"NOT NOT $MALE", "VE_VO ERROR!  Syntax error at character 9\r"},
      {"($AGE > 18", "VE_VO ERROR!  Missing close parenthesis at character 11\r"},
      {"$MALE $FEMALE", "VE_VO ERROR!  <UNKNOWN>\r"},
      {"$MALE", ""},
  };
  Settings.SysopEcho = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HostClearRecords();
    Infix(c.text);
    // The send gives one log entry even when nothing was printed, which is why "$MALE" expects one
    // entry with empty text.
    HostSend(0);
    ASSERT_EQ(HostSendLog().size(), 1u);
    EXPECT_EQ(HostSendLog()[0].text, c.line);
    EXPECT_EQ(HostAuditLog().size(), c.line[0] != '\0' ? 1u : 0u);
  }
}

// A name is cut out of the text for the string stack and the text restored.
TEST_F(InfixDriverTest, LeavesTheTextUpperCasedAndWhole) {
  Infix("$key_a or $class_b");
  // The comparison ends at the first null byte, so a terminator left behind the first name would
  // show as "$KEY_A".
  EXPECT_STREQ(buffer_.data(), "$KEY_A OR $CLASS_B");
}

// Nesting as deep as the text allows, also under the sanitizers.
TEST_F(InfixDriverTest, NestsAsDeepAsTheTextAllows) {
  const std::string closed = std::string(1020, '(') + "$MALE" + std::string(1020, ')');
  ASSERT_LE(closed.size(), 2047u);
  EXPECT_EQ(Infix(closed), 0);
  EXPECT_EQ(Program(), "SV_MALE");

  key_->count = 0;
  HostClearRecords();
  EXPECT_EQ(Infix(std::string(2047, '(')), -2);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"VE_VO ERROR!|Missing close parenthesis at character 2048"});

  key_->count = 0;
  HostClearRecords();
  std::string nots;
  while (nots.size() + 5 <= 2047) nots += "NOT (";
  EXPECT_EQ(Infix(nots), -2);
  EXPECT_EQ(Program(), "");
}

// The RPN and the infix form of the same expression compile alike; the RPN
// names come after the infix ones on the string stack, in lower case.
TEST_F(InfixDriverTest, BothFormsCompileAlike) {
  const struct {
    // Names must come in the same order in both forms, because the index check below adds one
    // fixed offset.
    const char* infix;
    const char* rpn;
  } pairs[] = {
      {"$AGE >= 18 AND $MALE", "$RPN $age 18 >= $male and"},
      {"NOT ($MALE OR $EXEMPT)", "$RPN $male $exempt or not"},
      {"$AGE .. 18 30", "$RPN $age 18 30 inside"},
      {"$KEY_SYSOP OR $CLASS_VIP = 0", "$RPN $key_sysop $class_vip 0 = ||"},
      {"$DAYS != 0x10", "$RPN $days 0x10 ne"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.infix);
    key_->count = 0;
    // The string stack keeps growing from pair to pair, so the names of one compile are counted by
    // difference.
    const int32_t before = Model.StringCount;
    ASSERT_EQ(CompileText(p.infix), 0);
    // The second compile writes over the same code array, so the infix words are copied first.
    const std::vector<int32_t> infix(key_->code, key_->code + key_->count);
    const int32_t names = Model.StringCount - before;
    key_->count = 0;
    ASSERT_EQ(CompileText(p.rpn), 0);
    // Equal lengths keep every infix[i] below within the copied words.
    ASSERT_EQ(key_->count, static_cast<int16_t>(infix.size())) << Program();
    for (int i = 0; i < key_->count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(key_->code[i], infix[i]);
      if (infix[i] == OP_PUSHNUM) {
        // Steps onto the operand, so that a number is never taken for an opcode.
        ++i;
        EXPECT_EQ(key_->code[i], infix[i]);
      } else if (infix[i] == OP_PUSHSTR) {
        ++i;
        // RPN pushes the same names again above the infix ones: with two names, infix indices 0
        // and 1 become 2 and 3.
        EXPECT_EQ(key_->code[i], infix[i] + names);
        // Case is ignored because infix stores "SYSOP" and RPN "sysop".
        EXPECT_TRUE(HostSameText(StringAt(key_->code[i]), StringAt(infix[i])));
      }
    }
  }
}

}  // namespace

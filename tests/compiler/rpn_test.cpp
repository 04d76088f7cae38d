// The RPN form: token by token into code words, with a console line for each
// rejected token and for each bare word taken as a key name.
#include <string>
#include <vector>

#include "tests/compiler/compile_test.h"

namespace {

struct RpnCase {
  const char* tokens;                // the text behind "$RPN "
  const char* program;               // listing of the code words
  std::vector<std::string> strings;  // string stack afterwards
  std::vector<std::string> console;  // console lines, in order
};

void PrintTo(const RpnCase& c, std::ostream* os) { *os << "«" << c.tokens << "»"; }

const RpnCase kRpnCases[] = {
    // Variables: every name, whole-name match, any letter case.
    {"$age $male $female $credits $days $exempt $ansi $csgui $channel $chgroup",
     "SV_AGE SV_MALE SV_FEMALE SV_CREDITS SV_DAYS SV_EXEMPT SV_ANSI SV_CSGUI SV_CHANNEL SV_CHGROUP",
     {},
     {}},
    {"$now $time $hour $minute $today $year $month $date $day $baud",
     "SV_NOW SV_NOW SV_HOUR SV_MINUTE SV_TODAY SV_YEAR SV_MONTH SV_DATE SV_DAY SV_BAUD",
     {},
     {}},
    {"$AGE 18 >", "SV_AGE OP_PUSHNUM 18 OP_GT", {}, {}},
    {"$Age 18 GT", "SV_AGE OP_PUSHNUM 18 OP_GT", {}, {}},
    {"$terminal", "", {}, {"ERROR!:   Skipping invalid system variable:  $terminal\n"}},
    {"$AA $cs $ages $",
     "",
     {},
     {"ERROR!:   Skipping invalid system variable:  $aa\n", "ERROR!:   Skipping invalid system variable:  $cs\n",
      "ERROR!:   Skipping invalid system variable:  $ages\n", "ERROR!:   Skipping invalid system variable:  $\n"}},
    // Named variables: every prefix; the rest of the token, lower-cased, is the name.
    {"$KEY_Sysop", "OP_PUSHSTR 0 SV_KEY", {"sysop"}, {}},
    {"$class_", "OP_PUSHSTR 0 SV_CLASS", {""}, {}},
    {"$class_a $key_b $haskey_c $pagename_d $ppagename_e $parentpagename_f $Parent-PageName_G",
     "OP_PUSHSTR 0 SV_CLASS OP_PUSHSTR 1 SV_KEY OP_PUSHSTR 2 SV_KEY OP_PUSHSTR 3 SV_PAGENAME "
     "OP_PUSHSTR 4 SV_PPAGENAME OP_PUSHSTR 5 SV_PPAGENAME OP_PUSHSTR 6 SV_PPAGENAME",
     {"a", "b", "c", "d", "e", "f", "g"},
     {}},
    {"$key_a(b),c$", "OP_PUSHSTR 0 SV_KEY", {"a(b),c$"}, {}},
    // Operators: every word and symbol, in any case.
    {"> >= < <= = == != ! && & || | ..",
     "OP_GT OP_GE OP_LT OP_LE OP_EQ OP_EQ OP_NE OP_NOT OP_AND OP_AND OP_OR OP_OR OP_INSIDE",
     {},
     {}},
    {"gt ge lt le eq equal ne not and or inside",
     "OP_GT OP_GE OP_LT OP_LE OP_EQ OP_EQ OP_NE OP_NOT OP_AND OP_OR OP_INSIDE",
     {},
     {}},
    {"GT Ge EQUAL Not AND oR INSIDE", "OP_GT OP_GE OP_EQ OP_NOT OP_AND OP_OR OP_INSIDE", {}, {}},
    // Hexadecimal literals: only the character behind "0x" is tested; 32 bits wrap.
    {"0x1F 0X1f 0x1g 0x", "OP_PUSHNUM 31 OP_PUSHNUM 31 OP_PUSHNUM 1 OP_PUSHNUM 0", {}, {}},
    {"0xffffffff 0x7FFFFFFF 0x80000000 0x123456789",
     "OP_PUSHNUM -1 OP_PUSHNUM 2147483647 OP_PUSHNUM -2147483648 OP_PUSHNUM 591751049",
     {},
     {}},
    {"0xg1", "", {}, {"ERROR!:   Skipping invalid hexadecimal integer:  0xg1\n"}},
    // Decimal literals: only the character behind '-' is tested; 32 bits wrap.
    {"-12 12abc - 007 -0x10", "OP_PUSHNUM -12 OP_PUSHNUM 12 OP_PUSHNUM 0 OP_PUSHNUM 7 OP_PUSHNUM 0", {}, {}},
    {"2147483647 2147483648 -2147483648 4294967297",
     "OP_PUSHNUM 2147483647 OP_PUSHNUM -2147483648 OP_PUSHNUM -2147483648 OP_PUSHNUM 1",
     {},
     {}},
    {"1 2 10", "OP_PUSHNUM 1 OP_PUSHNUM 2 OP_PUSHNUM 10", {}, {}},
    {"-x --5",
     "",
     {},
     {"ERROR!:   Skipping invalid decimal integer:  -x\n", "ERROR!:   Skipping invalid decimal integer:  --5\n"}},
    // Bare words: three characters or more are key names, shorter ones rejected.
    {"abc SYSOP",
     "OP_PUSHSTR 0 SV_KEY OP_PUSHSTR 1 SV_KEY",
     {"abc", "sysop"},
     {"Warning:  Processing as a key:  abc\n", "Warning:  Processing as a key:  sysop\n"}},
    {"ab ( ) x",
     "",
     {},
     {"ERROR!:   Skipping unknown token: ab\n", "ERROR!:   Skipping unknown token: (\n",
      "ERROR!:   Skipping unknown token: )\n", "ERROR!:   Skipping unknown token: x\n"}},
    // Delimiters: exactly space, form feed, tab, line feed and carriage return.
    {"$age\t18\f\r\n>  ", "SV_AGE OP_PUSHNUM 18 OP_GT", {}, {}},
    {"18,30 18\v30", "OP_PUSHNUM 18 OP_PUSHNUM 18", {}, {}},
    // A rejected token is skipped and the compile goes on.
    {"$age ab 18 >", "SV_AGE OP_PUSHNUM 18 OP_GT", {}, {"ERROR!:   Skipping unknown token: ab\n"}},
    {"", "", {}, {}},
    {"   \n", "", {}, {}},
};

class RpnTest : public CompileTest, public ::testing::WithParamInterface<RpnCase> {};

TEST_P(RpnTest, CompilesTokens) {
  const RpnCase& c = GetParam();
  EXPECT_EQ(CompileText(std::string("$RPN ") + c.tokens), 0);
  EXPECT_EQ(Program(), c.program);
  EXPECT_EQ(Strings(), c.strings);
  EXPECT_EQ(Console(), c.console);
  EXPECT_TRUE(HostAuditLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Tokens, RpnTest, ::testing::ValuesIn(kRpnCases));

using RpnTextTest = CompileTest;

// The first token is the header, dropped whatever follows "$RPN" in it.
TEST_F(RpnTextTest, DropsTheWholeHeaderToken) {
  const struct {
    const char* text;
    const char* program;
  } cases[] = {
      {"$RPN", ""},
      {"$RPN$AGE 18 >", "OP_PUSHNUM 18 OP_GT"},
      {"$RPNX $AGE 18 GE", "SV_AGE OP_PUSHNUM 18 OP_GE"},
      {"$RPN\n$age\n18\n>\n", "SV_AGE OP_PUSHNUM 18 OP_GT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    key_->count = 0;
    EXPECT_EQ(CompileText(c.text), 0);
    EXPECT_EQ(Program(), c.program);
  }
  EXPECT_TRUE(Console().empty());
}

// Each token is lower-cased in place, so the text afterwards shows it.
TEST_F(RpnTextTest, LowerCasesTokensInPlace) {
  CompileText("$RPN $KEY_Sysop GT");
  EXPECT_STREQ(buffer_.data() + 5, "$key_sysop");
}

// The same text compiled twice adds its names twice.
TEST_F(RpnTextTest, EqualNamesGetNewEntries) {
  CompileText("$RPN $key_vip");
  CompileText("$RPN $key_vip");
  EXPECT_EQ(Program(), "OP_PUSHSTR 0 SV_KEY OP_PUSHSTR 1 SV_KEY");
  EXPECT_EQ(Strings(), (std::vector<std::string>{"vip", "vip"}));
}

}  // namespace

// fmt and convert through the built program: canonical texts of both forms,
// the refusals, --check and --write, and the round trips over rules made at
// random.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/program_board.h"

namespace fs = std::filesystem;

namespace {

class FmtTest : public e2e::ProgramTest {
 protected:
  // fmt of a text on standard input.
  RunResult Fmt(const std::string& text) { return Run({"fmt"}, text); }
};

struct Case {
  const char* text;
  const char* canonical;
};

TEST_F(FmtTest, InfixIsWrittenInTheReferenceSpellingWithParenthesesWhereNeeded) {
  const Case cases[] = {
      {"$age>=18", "$AGE >= 18\n"},
      {"$AGE gt 18 && $female", "$AGE > 18 AND $FEMALE\n"},
      {"  ( ( $MALE ) ) || $key_ sysop", "$MALE OR $KEY_SYSOP\n"},
      {"$HASKEY_VIP | $PARENTPAGENAME_FORUMS", "$KEY_VIP OR $PPAGENAME_FORUMS\n"},
      {"$MALE AND $AGE > 18 OR $EXEMPT", "($MALE AND $AGE > 18) OR $EXEMPT\n"},
      {"$MALE OR $AGE > 18 AND $EXEMPT", "$MALE OR ($AGE > 18 AND $EXEMPT)\n"},
      {"$MALE AND ($FEMALE AND $EXEMPT)", "$MALE AND ($FEMALE AND $EXEMPT)\n"},
      {"($MALE AND $FEMALE) AND $EXEMPT", "$MALE AND $FEMALE AND $EXEMPT\n"},
      {"NOT ($MALE OR $EXEMPT)", "NOT ($MALE OR $EXEMPT)\n"},
      {"NOT (NOT $MALE)", "NOT (NOT $MALE)\n"},
      {"(NOT $AGE) > 18", "NOT $AGE > 18\n"},
      {"$MALE = ($FEMALE = 0)", "$MALE = ($FEMALE = 0)\n"},
      {"($AGE .. 18 30) = 1", "($AGE .. 18 30) = 1\n"},
      {"$DAY..1 5&$NOW ..0x384 1700", "$DAY .. 1 5 AND $NOW .. 900 1700\n"},
      {"$CREDITS >= 0x10 OR $CREDITS < -2147483648", "$CREDITS >= 16 OR $CREDITS < -2147483648\n"},
      {"($CLASS_) OR $MALE", "($CLASS_) OR $MALE\n"},  // unparenthesised, the name would be OR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RunResult r = Fmt(c.text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.canonical);
    EXPECT_EQ(Fmt(r.out).out, r.out) << "fmt of its own output changes it";
  }
}

TEST_F(FmtTest, ALongRuleIsBrokenBeforeEachTopLevelAndOr) {
  std::string rule, expected;
  for (int k = 0; k < 12; ++k) {
    rule += (k == 0 ? "" : " | ") + std::string("($credits>") + std::to_string(k) + " & $male)";
    expected += (k == 0 ? "" : "  OR ") + std::string("($CREDITS > ") + std::to_string(k) + " AND $MALE)\n";
  }
  EXPECT_EQ(Fmt(rule).out, expected);
  EXPECT_EQ(Fmt("$AGE > 1 AND $MALE\n").out, "$AGE > 1 AND $MALE\n");
}

TEST_F(FmtTest, RpnIsTheHeaderAndTheWordsOneSpaceApart) {
  const Case cases[] = {
      {"$RPN\n$Age 18 GE\n", "$RPN $age 18 >=\n"},
      {"$RPN $baud 9600 ge\n\t$days 30 1000 inside and $EXEMPT or",
       "$RPN $baud 9600 >= $days 30 1000 .. and $exempt or\n"},
      {"$RPN sysop $haskey_vip || $time 0x10 equal &&", "$RPN $key_sysop $key_vip or $now 16 = and\n"},
      {"$RPN $parent-pagename_forums", "$RPN $ppagename_forums\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RunResult r = Fmt(c.text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.canonical);
  }
}

TEST_F(FmtTest, RefusesWithLintsFirstErrorOrWhenTheRuleWouldChange) {
  for (const char* text : {"$AGE => 18 AND $KEY_VIPP\n", "$RPN $age 18 ge $femal and\n"}) {
    SCOPED_TRACE(text);
    const fs::path file = board / "keys/bad.mac";
    WriteFile(file, text);
    const std::string lint = Lines(Run({"lint", file.string()}).out).at(0);
    ASSERT_NE(lint.find(": error: "), std::string::npos) << lint;
    const RunResult r = Run({"fmt", file.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quillets: fmt: " + lint + "\n");
  }
  RunResult r;
  // Written canonically, this rule no longer fits the 2047 characters the module reads.
  std::string rule = "$AGE>1";
  while (rule.size() < 2030) rule += "&$AGE>1";
  r = Fmt(rule);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("would change the rule (word "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("past the 2047 the module reads"), std::string::npos) << r.err;
}

TEST_F(FmtTest, CheckPrintsADiffAndWriteReplacesOnlyWhatChangesKeepingTheMode) {
  const fs::path night = board / "keys/night.mac", adult = board / "keys/adult.mac";
  WriteFile(night, "$HOUR >= 22 || $HOUR < 6\n");
  ASSERT_EQ(chmod(night.c_str(), 0640), 0);
  RunResult r = Run({"fmt", "--check", night.string(), adult.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "--- " + night.string() + "\n+++ " + night.string() + " (formatted)\n@@ -1,1 +1,1 @@\n" +
                       "-$HOUR >= 22 || $HOUR < 6\n+$HOUR >= 22 OR $HOUR < 6\n" + "--- " + adult.string() + "\n+++ " +
                       adult.string() + " (formatted)\n@@ -1,1 +1,1 @@\n" +
                       "-$AGE >= 18\n\\ No newline at end of file\n+$AGE >= 18\n");
  EXPECT_EQ(ReadAll(night), "$HOUR >= 22 || $HOUR < 6\n");

  WriteFile(adult, "$AGE >= 18\n");
  struct stat before {};
  stat(adult.c_str(), &before);
  r = Run({"fmt", "--write", night.string(), adult.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, night.string() + ": formatted\n");
  EXPECT_EQ(ReadAll(night), "$HOUR >= 22 OR $HOUR < 6\n");
  struct stat after {};
  stat(night.c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  stat(adult.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a file already canonical is left alone";
  EXPECT_EQ(Run({"fmt", "--check", night.string(), adult.string()}).status, 0);
}

TEST_F(FmtTest, ConvertWritesTheOtherFormOrRefusesWithTheWordWithoutTranslation) {
  const Case toRpn[] = {
      {"$AGE >= 18 AND ($KEY_VIP OR $CLASS_SYSOP)", "$RPN $age 18 >= $key_vip $class_sysop or and\n"},
      {"$TIME .. 900 1700", "$RPN $time 900 1700 ..\n"},  // RPN's $time is $NOW: the same value
  };
  for (const Case& c : toRpn) {
    SCOPED_TRACE(c.text);
    WriteFile(board / "keys/rule.mac", c.text);
    const RunResult r = Run({"convert", "--to", "rpn", (board / "keys/rule.mac").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.canonical);
  }
  WriteFile(board / "keys/rule.mac", "$RPN $baud 9600 ge $days 30 1000 inside and $exempt or sysop and");
  RunResult r = Run({"convert", "--to", "infix", "--write", (board / "keys/rule.mac").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(board / "keys/rule.mac"), "(($BAUD >= 9600 AND $DAYS .. 30 1000) OR $EXEMPT) AND $KEY_SYSOP\n");

  const Case refused[] = {
      {"$TERMINAL OR $MALE", "$TERMINAL (SV_TERMINAL) has no RPN spelling"},
      {"$RPN $male 0 1 inside", "the infix range form takes only those"},
      {"$RPN $key_a.b", "an infix name holds only letters, digits, =, #, _ and ?"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    WriteFile(board / "keys/rule.mac", c.text);
    r = Run({"convert", "--to", std::string(c.text).rfind("$RPN", 0) == 0 ? "infix" : "rpn",
             (board / "keys/rule.mac").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.canonical), std::string::npos) << r.err;
  }
}

}  // namespace

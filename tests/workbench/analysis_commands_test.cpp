// analyze, when, diff and lint's analysis on the example board and on rules
// made for each case: the built program, JSON parsed back, each example's
// answer checked as the module gave it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/board.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The example board, copied, with rules of the test beside its own.
class AnalysisCommandsTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fs::remove_all(board);
    fs::copy(fs::path(QUILLETS_SOURCE_DIR) / "examples/bbs", board, fs::copy_options::recursive);
  }

  // The verdict of a rule written as the Quillet NAME.
  json Verdict(const std::string& name, const std::string& text) {
    WriteFile(board / ("keys/" + name + ".mac"), text);
    const json out = Json({"analyze", "QL_" + name});
    return out["quillets"].at(0);
  }
};

// Every Quillet of the example board gets a verdict, and each of its
// examples answered through the module as the analysis said.
TEST_F(AnalysisCommandsTest, ExampleBoardHasAVerdictPerQuilletWithCheckedExamples) {
  const json out = Json({"analyze"});
  ASSERT_EQ(out["quillets"].size(), 13u);
  for (const json& q : out["quillets"]) {
    SCOPED_TRACE(q["name"].get<std::string>());
    EXPECT_EQ(q["verdict"], "can pass and can lock");
    ASSERT_EQ(q["examples"].size(), 2u);
    for (const json& e : q["examples"]) EXPECT_EQ(e["module"], e["expected"]);
    EXPECT_TRUE(q["replayed"].get<bool>());
    EXPECT_TRUE(q["dead_terms"].empty());
  }
}

TEST_F(AnalysisCommandsTest, VerdictsOfRulesThatCannotGoBothWays) {
  const json late = Verdict("late", "$TIME >= 2300 AND $TIME < 500\n");
  EXPECT_EQ(late["verdict"], "never passes");
  ASSERT_EQ(late["examples"].size(), 1u);
  EXPECT_EQ(late["examples"][0]["module"], "LOCK");
  const json always = Verdict("always", "$HOUR >= 0\n");
  EXPECT_EQ(always["verdict"], "always passes");
  EXPECT_EQ(always["examples"][0]["module"], "PASS");
  const json dead = Verdict("dead", "$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)\n");
  EXPECT_EQ(dead["verdict"], "can pass and can lock");
  ASSERT_EQ(dead["dead_terms"].size(), 1u);
  EXPECT_EQ(dead["dead_terms"][0]["term"], "$AGE >= 21 AND $KEY_VIP");
  EXPECT_EQ(dead["dead_terms"][0]["line"], 1);
  EXPECT_EQ(dead["dead_terms"][0]["column"], 16);
  // A file is loaded as /qlload would, and a name that is nothing is an error.
  const RunResult file = Run({"analyze", "keys/late.mac"});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_NE(file.out.find("QL_LATE (keys/late.mac): never passes"), std::string::npos) << file.out;
  e2e::ExpectHostError(Run({"analyze", "QL_NOSUCH"}), "neither a macro file nor a Quillet's key");
}

// lint says the same as warnings, with the cause in words; --werror makes them count.
TEST_F(AnalysisCommandsTest, LintWarnsOfRulesThatNeverOrAlwaysPassAndOfDeadTerms) {
  // The example board's own rules give no such warning.
  EXPECT_NE(Run({"lint"}).out.find("0 errors, 0 warnings in 13 files"), std::string::npos);
  WriteFile(board / "keys/late.mac", "$TIME >= 2300 AND $TIME < 500\n");
  WriteFile(board / "keys/dead.mac", "$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)\n");
  const RunResult lint = Run({"lint", "keys/late.mac", "keys/dead.mac"});
  EXPECT_EQ(lint.status, 0);
  EXPECT_NE(lint.out.find("keys/late.mac:1:1: warning: never passes: no moment has `$TIME >= 2300` and "
                          "`$TIME < 500`; a window across midnight needs OR"),
            std::string::npos)
      << lint.out;
  EXPECT_NE(lint.out.find("keys/dead.mac:1:16: warning: the term `$AGE >= 21 AND $KEY_VIP` is dead"), std::string::npos)
      << lint.out;
  EXPECT_EQ(Run({"lint", "--werror", "keys/late.mac"}).status, 1);
}

// when Alice QL_NIGHT: NIGHT's hours on every day, and the next change.
TEST_F(AnalysisCommandsTest, WhenGivesTheHoursOfTheWeekAndTheNextChange) {
  const RunResult when = Run({"when", "Alice", "QL_NIGHT"});
  ASSERT_EQ(when.status, 0) << when.err;
  EXPECT_NE(when.out.find("00:00\u201305:59, 22:00\u201323:59"), std::string::npos) << when.out;
  EXPECT_NE(when.out.find("next change: 1995-03-15 22:00 (Wed), to PASS"), std::string::npos) << when.out;
  // Over a week without a birthday, by weekday too.
  const RunResult office = Run({"when", "Frank", "QL_OFFICE"});
  EXPECT_NE(office.out.find("by weekday: Mon\u2013Fri 09:00\u201317:00; Sat\u2013Sun locked all day\n"), std::string::npos)
      << office.out;
  // Bob turns 18 on the 16th: the change is his birthday.
  const json bob = Json({"when", "Bob", "ADULT", "--from", "1995-03-14", "--to", "1995-03-17"});
  ASSERT_EQ(bob["days"].size(), 4u);
  EXPECT_TRUE(bob["days"][1]["passes"].empty());
  EXPECT_EQ(bob["days"][2]["passes"], json::parse(R"([["00:00", "23:59"]])"));
  EXPECT_EQ(bob["days"][2]["age"], 18);
  EXPECT_EQ(bob["next_change"]["moment"], "1995-03-16 00:00 (Thu)");
  EXPECT_TRUE(bob["replayed"].get<bool>());
  e2e::ExpectHostError(Run({"when", "Bob", "ADULT", "--from", "1995-02-30"}), "no day");
  e2e::ExpectHostError(Run({"when", "Bob", "ADULT", "--from", "1995-03-17", "--to", "1995-03-16"}), "before");
}

TEST_F(AnalysisCommandsTest, DiffOfTwoFormsIsEquivalentAndOfAChangeSaysWhoGainsOrLoses) {
  WriteFile(root / "adult.mac", "$RPN $age 18 ge\n");
  const RunResult same = Run({"diff", "keys/adult.mac", (root / "adult.mac").string()});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_NE(same.out.find("equivalent"), std::string::npos) << same.out;

  WriteFile(root / "old.mac", "$AGE >= 18 AND $KEY_VIP\n");
  WriteFile(root / "new.mac", "$AGE >= 18\n");
  const RunResult differ = Run({"diff", (root / "old.mac").string(), (root / "new.mac").string()});
  EXPECT_EQ(differ.status, 1) << differ.err;
  EXPECT_NE(differ.out.find("NEW also admits users with age 18 or more, without key VIP\n"), std::string::npos)
      << differ.out;
  EXPECT_NE(differ.out.find("the module answers PASS with NEW, LOCK with OLD"), std::string::npos) << differ.out;
  EXPECT_EQ(differ.out.find("no longer"), std::string::npos) << differ.out;

  // A key and a candidate on standard input; the Quillets that test it change with it.
  const RunResult stricter = Run({"diff", "QL_ADULT", "-"}, "$AGE >= 21\n");
  EXPECT_EQ(stricter.status, 1) << stricter.err;
  EXPECT_NE(stricter.out.find("NEW no longer admits users with age 18 to 20"), std::string::npos) << stricter.out;
  EXPECT_NE(stricter.out.find("QL_LOUNGE tests QL_ADULT and changes with it"), std::string::npos) << stricter.out;
  e2e::ExpectHostError(Run({"diff", "QL_NOSUCH", "-"}, "$AGE\n"), "neither a macro file");
}

}  // namespace

namespace {

// A Quillet that tests the compared one and whose change the search cannot
// settle within its bounds is never taken for unchanged: diff then makes no
// claim of equivalence (exit 2), and beside a difference it is named.
TEST_F(AnalysisCommandsTest, DiffNeverCallsADependentItCannotSettleUnchanged) {
  WriteFile(board / "keys/hard.mac", "$KEY_QL_ADULT AND $TODAY = $CREDITS AND $NOW = $DAYS AND $CREDITS < 0\n");
  const RunResult same = Run({"diff", "QL_ADULT", "-"}, "NOT ($AGE < 18)\n");
  e2e::ExpectHostError(same, "cannot compare: whether QL_HARD changes with QL_ADULT is unknown: the search passed");
  EXPECT_EQ(same.out.find("equivalent"), std::string::npos) << same.out;

  WriteFile(root / "adult.mac", "$AGE >= 21\n");
  const RunResult stricter = Run({"diff", "QL_ADULT", (root / "adult.mac").string()});
  EXPECT_EQ(stricter.status, 1) << stricter.err;
  EXPECT_NE(stricter.out.find("QL_HARD: whether it changes with QL_ADULT is unknown: the search passed"),
            std::string::npos)
      << stricter.out;
  const json out = Json({"diff", "QL_ADULT", (root / "adult.mac").string()}, 1);
  EXPECT_FALSE(out["equivalent"].get<bool>());
  EXPECT_EQ(out["unknown_dependents"].at(0)["key"], "QL_HARD");
}

}  // namespace

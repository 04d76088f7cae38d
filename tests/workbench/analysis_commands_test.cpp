// analyze, when, diff and lint's analysis on the example board and on rules
// made for each case: the built program, JSON parsed back, each example's
// answer checked as the module gave it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "tests/support/messages.h"
#include "tests/support/program_board.h"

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

// A rule that locks for everyone because of an error says which kind of
// error: a load that did not compile, or a check that always meets one (a
// cycle, a key of the prefix that names no Quillet), lint saying which.
TEST_F(AnalysisCommandsTest, RulesThatLockByAnErrorSayWhy) {
  const std::string compiled = "its last load did not compile, so every check of it locks";
  const std::string meets = "every check of it meets an error (quillets lint says which), so it locks";
  struct Case {
    std::string name, text, reason;
  };
  const Case cases[] = {
      {"broken", "$AGE => 18\n", compiled},
      {"cycle", "$MALE OR $KEY_QL_CYCLE\n", meets},
      {"missing", "$KEY_QL_NOSUCH OR $AGE >= 18\n", meets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json v = Verdict(c.name, c.text);
    EXPECT_EQ(v["verdict"], "never passes");
    EXPECT_EQ(v["reason"], c.reason);
    ASSERT_EQ(v["examples"].size(), 1u);
    EXPECT_EQ(v["examples"][0]["module"], "LOCK");
    EXPECT_TRUE(v["dead_terms"].empty());
  }
  const RunResult text = Run({"analyze", "QL_MISSING"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("QL_MISSING (keys/missing.mac): never passes: " + meets + "\n  locks e.g. ", 0), 0u)
      << text.out;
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
  EXPECT_NE(office.out.find("by weekday: Mon\u2013Fri 09:00\u201317:00; Sat\u2013Sun locked all day\n"),
            std::string::npos)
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

// A birthday splits the week only where the rule, or a Quillet it tests,
// reads the age: Bob turns 18 on Thursday 1995-03-16.
TEST_F(AnalysisCommandsTest, WhenSplitsAWeekAtABirthdayOnlyForARuleThatReadsTheAge) {
  const RunResult night = Run({"when", "Bob", "NIGHT"});  // hours only
  ASSERT_EQ(night.status, 0) << night.err;
  EXPECT_EQ(night.out,
            "QL_NIGHT for Bob, 1995-03-15 to 1995-03-21:\n"
            "  Wed 1995-03-15 \u2013 Tue 1995-03-21  00:00\u201305:59, 22:00\u201323:59\n"
            "by weekday: Mon\u2013Sun 00:00\u201305:59, 22:00\u201323:59\n"
            "now, 1995-03-15 14:30 (Wed): LOCK\n"
            "next change: 1995-03-15 22:00 (Wed), to PASS\n");
  EXPECT_EQ(Json({"when", "Bob", "NIGHT"})["weekdays"].size(), 1u);
  // LATE reads the age only through ADULT: the split stays, the summary goes.
  WriteFile(board / "keys/late.mac", "$KEY_QL_ADULT AND $HOUR >= 22\n");
  const RunResult late = Run({"when", "Bob", "LATE"});
  EXPECT_NE(
      late.out.find("  Wed 1995-03-15  locked all day\n"
                    "  Thu 1995-03-16 \u2013 Tue 1995-03-21  22:00\u201323:59  (birthday: age 18 from this day)\n"),
      std::string::npos)
      << late.out;
  EXPECT_EQ(late.out.find("by weekday"), std::string::npos) << late.out;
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

// diff as a gate: --fail-on decides which differences give exit 1 (widen:
// NEW admits someone at some moment whom OLD does not, in the Quillet or in
// one that tests it); a side that does not compile is exit 2 with lint's
// first error, its example still shown; a board file that is no macro file
// is refused with lint's words.
TEST_F(AnalysisCommandsTest, DiffExitStatusAsAGate) {
  // NOTADULT widens where ADULT narrows: a narrowing of ADULT widens it.
  WriteFile(board / "keys/notadult.mac", "NOT $KEY_QL_ADULT AND $AGE > 10\n");
  WriteFile(root / "same.mac", "$RPN $age 18 ge\n");
  WriteFile(root / "wider.mac", "$AGE >= 16\n");
  WriteFile(root / "narrower.mac", "$AGE >= 21\n");
  WriteFile(root / "shifted.mac", "$AGE .. 16 60\n");
  WriteFile(root / "broken.mac", "$AGE => 18\n");
  WriteFile(root / "empty-stack.mac", "$AGE >=\n");
  struct Case {
    std::string candidate;
    int any, widen, narrow;  // the exit status with each --fail-on
  };
  const Case cases[] = {
      {"same.mac", 0, 0, 0},     {"wider.mac", 1, 1, 1},  // NOTADULT narrows with it
      {"narrower.mac", 1, 1, 1}, {"shifted.mac", 1, 1, 1}, {"broken.mac", 2, 2, 2}, {"empty-stack.mac", 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    const std::string path = (root / c.candidate).string();
    EXPECT_EQ(Run({"diff", "ADULT", path}).status, c.any);  // the default is any
    EXPECT_EQ(Run({"diff", "ADULT", path, "--fail-on", "any"}).status, c.any);
    EXPECT_EQ(Run({"diff", "ADULT", path, "--fail-on", "widen"}).status, c.widen);
    EXPECT_EQ(Run({"diff", "ADULT", path, "--fail-on", "NARROW"}).status, c.narrow);
  }
  // Without a Quillet that tests it, a rule's own direction decides.
  const std::string teen = (root / "teen.mac").string();
  WriteFile(teen, "$AGE .. 13 17\n");
  EXPECT_EQ(Run({"diff", "TEEN", teen, "--fail-on", "widen"}).status, 0);
  EXPECT_EQ(Run({"diff", "TEEN", teen, "--fail-on", "narrow"}).status, 1);
  WriteFile(teen, "$AGE .. 12 19\n");
  EXPECT_EQ(Run({"diff", "TEEN", teen, "--fail-on", "widen"}).status, 1);
  EXPECT_EQ(Run({"diff", "TEEN", teen, "--fail-on", "narrow"}).status, 0);

  // The side that does not compile: lint's first error, at the operator, and
  // what it would do; the difference and its example still on standard output.
  const RunResult broken = Run({"diff", "ADULT", (root / "broken.mac").string()});
  EXPECT_EQ(broken.err.rfind("quillets: NEW " + (root / "broken.mac").string() +
                                 " does not compile: it would lock every user\n" + (root / "broken.mac").string() +
                                 ":1:6: error: ",
                             0),
            0u)
      << broken.err;
  EXPECT_NE(broken.err.find("(did you mean >=?)\n  $AGE => 18\n       ^\n"), std::string::npos) << broken.err;
  EXPECT_NE(broken.out.find("NEW no longer admits"), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("  e.g. "), std::string::npos) << broken.out;

  // The board's other files, as either side, as the candidate of preview.
  for (const auto& [file, kind] : std::vector<std::pair<std::string, std::string>>{
           {"users.json", "this is the user database, not a macro file"},
           {"keys/bbs.test", "this is an expectation file (run it with quillets test), not a macro file"},
           {"VE_VO.MCV", "this is the module's options file VE_VO.MCV, not a macro file"}}) {
    SCOPED_TRACE(file);
    e2e::ExpectHostError(Run({"diff", "keys/adult.mac", file}),
                         "NEW " + file + ": " + kind + "; give diff a macro file");
    e2e::ExpectHostError(Run({"diff", file, "keys/adult.mac"}), "OLD " + file + ": " + kind);
    e2e::ExpectHostError(Run({"preview", "ADULT", file}), "the candidate " + file + ": " + kind);
  }
  e2e::ExpectHostError(Run({"diff", "ADULT", "-", "--fail-on", "wide"}), "--fail-on wide: give widen, narrow or any");
}

}  // namespace

namespace {

// A Quillet that tests the compared one and whose change the search cannot
// settle within its bounds is never taken for unchanged: diff then makes no
// claim of equivalence (exit 2), and beside a difference it is named.
// diff and preview load a candidate from a scratch copy of their own; the
// module's message names the path it opened, and the sysop is shown the
// candidate they gave in its place (a file, or standard input).
TEST_F(AnalysisCommandsTest, DiffAndPreviewNameTheCandidateGivenNotTheirScratchCopy) {
  const std::string text(
      "$AGE >= 2\0"
      "1\n",
      12);
  const std::string path = (root / "zero.mac").string();
  WriteFile(path, text);
  struct Case {
    std::vector<std::string> args;
    std::string input, shown;
  };
  const Case cases[] = {
      {{"diff", "ADULT", path}, "", path},
      {{"diff", "ADULT", "-"}, text, "(standard input)"},
      {{"preview", "ADULT", path}, "", path},
      {{"preview", "ADULT", "-"}, text, "(standard input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const RunResult r = Run(c.args, c.input);
    EXPECT_NE(r.err.find(Filled(MSG_ZERO_BYTE, {c.shown, "10"})), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("quillets-" + c.args[0] + "-"), std::string::npos) << r.err;
  }
}

TEST_F(AnalysisCommandsTest, DiffNeverCallsADependentItCannotSettleUnchanged) {
  // Five facts compared with each other: past the combinations of values the search takes.
  WriteFile(board / "keys/hard.mac",
            "$KEY_QL_ADULT AND $AGE = $CREDITS AND $CREDITS = $DAYS AND $DAYS = $BAUD AND $BAUD = $CHANNEL\n");
  const RunResult same = Run({"diff", "QL_ADULT", "-"}, "NOT ($AGE < 18)\n");
  e2e::ExpectHostError(same, "cannot compare: whether QL_HARD changes with QL_ADULT is unknown: compares 5 facts");
  EXPECT_EQ(same.out.find("equivalent"), std::string::npos) << same.out;

  WriteFile(root / "adult.mac", "$AGE >= 21\n");
  const RunResult stricter = Run({"diff", "QL_ADULT", (root / "adult.mac").string()});
  EXPECT_EQ(stricter.status, 1) << stricter.err;
  EXPECT_NE(stricter.out.find("QL_HARD: whether it changes with QL_ADULT is unknown: compares 5 facts"),
            std::string::npos)
      << stricter.out;
  const json out = Json({"diff", "QL_ADULT", (root / "adult.mac").string()}, 1);
  EXPECT_FALSE(out["equivalent"].get<bool>());
  EXPECT_EQ(out["unknown_dependents"].at(0)["key"], "QL_HARD");
}

}  // namespace

namespace {

// when's search for the next change is bounded as a question is: a rule
// whose every day answers alike but differently made is searched to the end
// only when that is cheap, and past the bound says where it stopped instead
// of claiming no change.
TEST_F(AnalysisCommandsTest, WhenStopsItsSearchForTheNextChangeAtTheBound) {
  WriteFile(board / "keys/never.mac", "$NOW != $TODAY\n");  // 150315 and its like are no time of day
  const RunResult cheap = Run({"when", "Bob", "QL_NEVER"});
  EXPECT_EQ(cheap.status, 0) << cheap.err;
  EXPECT_NE(cheap.out.find("no change up to 2107-12-31 23:59"), std::string::npos) << cheap.out;

  WriteFile(board / "keys/costly.mac", "$NOW != $YEAR OR $MINUTE != $DATE OR $HOUR != $MONTH OR $MINUTE != $DAY\n");
  const RunResult costly = Run({"when", "Bob", "QL_COSTLY"});
  EXPECT_EQ(costly.status, 0) << costly.err;
  EXPECT_NE(costly.out.find("next change: unknown: none up to "), std::string::npos) << costly.out;
  EXPECT_NE(costly.out.find("where the search stopped: it passed 200000000 units of work"), std::string::npos);
  EXPECT_EQ(costly.out.find("no change up to"), std::string::npos) << costly.out;
  const json out = Json({"when", "Bob", "QL_COSTLY"});
  EXPECT_TRUE(out["next_change"].is_null());
  EXPECT_TRUE(out["next_change_unknown"]["searched_to"].is_string());
}

// A rule that compares more facts with each other than a question may
// combine: analyze says unknown with the bound, and diff cannot compare it.
// The text of analyze places each dead term at FILE:LINE:COLUMN, and so does
// the report; a file it cannot load, or one that names no Quillet, is refused.
TEST_F(AnalysisCommandsTest, AnalyzeSaysUnknownWithItsBoundAndPlacesDeadTerms) {
  WriteFile(board / "keys/chain.mac",
            "$CREDITS = $DAYS AND $DAYS = $BAUD AND $BAUD = $CHANNEL AND $CHANNEL = $CHGROUP AND $CHGROUP = $AGE "
            "AND $AGE = $TODAY\n");
  WriteFile(board / "keys/dead.mac", "$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)\n");
  const char* bound = "compares 6 facts with each other over more than 20000 combinations of values";
  const RunResult chain = Run({"analyze", "QL_CHAIN"});
  EXPECT_EQ(chain.status, 0) << chain.err;
  EXPECT_EQ(chain.out, "QL_CHAIN (keys/chain.mac): unknown: " + std::string(bound) + "\n");
  EXPECT_EQ(Verdict("chain", ReadAll(board / "keys/chain.mac"))["reason"], bound);
  e2e::ExpectHostError(Run({"diff", "QL_CHAIN", "keys/adult.mac"}), "cannot compare: " + std::string(bound));
  const RunResult dead = Run({"analyze", "QL_DEAD"});
  EXPECT_NE(dead.out.find("\n  keys/dead.mac:1:16: the term `$AGE >= 21 AND $KEY_VIP` is dead: with it replaced by 0 "
                          "every user gets the same answer at every moment\n"),
            std::string::npos)
      << dead.out;
  // The report's analysis places it the same way.
  const RunResult report = Run({"report"});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.out.find("keys/dead.mac:1:16: the term `$AGE &gt;= 21 AND $KEY_VIP` is dead"), std::string::npos);
  WriteFile(root / "two words.mac", "$AGE\n");
  e2e::ExpectHostError(Run({"analyze", (root / "two words.mac").string()}), "takes no path with blanks");
  // The host takes a backslash for a separator: this file is one the module cannot open.
  WriteFile(root / "back\\slash.mac", "$AGE\n");
  e2e::ExpectHostError(Run({"analyze", (root / "back\\slash.mac").string()}), "was not loaded: ");
  // A file whose name, as the host reads it, leaves no Quillet's name.
  WriteFile(root / "rule:", "$AGE\n");
  e2e::ExpectHostError(Run({"diff", (root / "rule:").string(), "keys/adult.mac"}), "names no macro file");
}

// A rule whose verdict is settled but one of whose dead-term questions meets
// its bound: the verdict and examples stand, and analyze says the terms were
// not all tried, with the bound, in place of claiming it has none.
TEST_F(AnalysisCommandsTest, AnalyzeSaysWhenNotEveryTermWasTriedForBeingDead) {
  const std::string said = "not every term was tried for being dead: the search passed 200000000 units of work";
  const json v = Verdict("costly", "($TODAY > $CREDITS AND $NOW > $DAYS) OR ($CREDITS > $DAYS AND $MALE)\n");
  EXPECT_EQ(v["verdict"], "can pass and can lock");
  ASSERT_EQ(v["examples"].size(), 2u);
  EXPECT_TRUE(v["replayed"].get<bool>());
  EXPECT_TRUE(v["dead_terms"].empty());
  EXPECT_EQ(v["dead_terms_unknown"], said);
  const RunResult text = Run({"analyze", "QL_COSTLY"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("QL_COSTLY (keys/costly.mac): can pass and can lock\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("LOCK\n  " + said + "\n"), std::string::npos) << text.out;
}

// lint's causes of a rule that never or always passes: one term of the top
// AND that holds for no user at any moment, two terms of the top OR that
// together always hold.
TEST_F(AnalysisCommandsTest, LintNamesTheTermsThatDecideNeverAndAlways) {
  WriteFile(board / "keys/never.mac", "NOT ($AGE >= $HOUR OR $AGE < $HOUR) AND $MALE\n");
  WriteFile(board / "keys/always.mac", "$AGE >= 18 OR $AGE < 18\n");
  const RunResult lint = Run({"lint", "keys/never.mac", "keys/always.mac"});
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_NE(lint.out.find("keys/never.mac:1:6: warning: never passes: no user at any moment has "
                          "`NOT (($AGE >= $HOUR) OR ($AGE < $HOUR))`"),
            std::string::npos)
      << lint.out;
  EXPECT_NE(lint.out.find("keys/always.mac:1:1: warning: always passes: `$AGE >= 18` or `$AGE < 18` holds for "
                          "every user at every moment"),
            std::string::npos)
      << lint.out;
}

// lint of every file asks the analysis once for each rule many files hold:
// what it says of each file is what lint of that file alone says, placed in
// that file's own text, whatever its spelling, and with nested checks.
TEST_F(AnalysisCommandsTest, LintOfEveryFileSaysOfEachRuleWhatLintOfItsFileAloneSays) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"never1", "$AGE >= 30 AND $AGE < 20\n"},
      {"never2", "\n  $AGE>=30   AND   $AGE<20\n"},
      {"never3", "$RPN $age 30 ge $age 20 lt and\n"},
      {"dead1", "$AGE >= 18 OR ($AGE >= 21 AND $KEY_VIP)\n"},
      {"dead2", "\n(($AGE >= 18)) OR ( $AGE >= 21 AND $KEY_VIP )\n"},
      {"dead3", "$RPN $age 18 ge $age 21 ge $key_VIP and or\n"},
      {"always1", "$AGE >= 18 OR $AGE < 18\n"},
      {"always2", "   $AGE >= 18 OR $AGE < 18\n"},
      {"nested1", "$KEY_QL_DEAD1 AND $AGE < 18\n"},
      {"nested2", "$KEY_QL_DEAD1 AND $AGE < 18\n"},
      {"nested3", "$KEY_QL_DEAD2 AND $AGE < 18\n"},
  };
  for (const auto& [name, text] : files) WriteFile(board / ("keys/" + name + ".mac"), text);
  auto linesOf = [](const std::string& out, const std::string& path) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
      const size_t end = std::min(out.find('\n', at), out.size());
      const std::string line = out.substr(at, end - at);
      if (line.rfind(path + ":", 0) == 0) lines.push_back(line);
      at = end + 1;
    }
    return lines;
  };
  const RunResult all = Run({"lint"});
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string path = "keys/" + name + ".mac";
    const RunResult alone = Run({"lint", path});
    const std::vector<std::string> lines = linesOf(alone.out, path);
    EXPECT_EQ(linesOf(all.out, path), lines) << all.out;
    const std::string kind = name.substr(0, name.size() - 1);
    const std::string said = kind == "dead" ? "is dead" : kind == "always" ? "always passes" : "never passes";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(said) != std::string::npos;
    })) << alone.out;
  }
}

// A rule of a row of the opcode list in a form, with the word spelled as
// given: the fact beside $MALE, the name test of SYSOP, the operator over
// operands of what it takes, by its arity. Empty where the form cannot write
// one of its words.
std::string RowRule(const OpcodeInfo& row, const std::string& word, bool rpn) {
  auto w = [&](const char* text) { return rpn ? LowerCased(text) : std::string(text); };
  switch (row.role) {
    case ROLE_FACT: return rpn ? word + " " + w("$MALE") + " " + w("OR") : word + " OR $MALE";
    case ROLE_NAMED_FACT: return word + w("SYSOP");
    case ROLE_PUSH: return "";
    case ROLE_OPERATOR: break;
  }
  const bool numbers = row.takes == TAKES_NUMBERS;
  const std::vector<std::string> operands = row.pops == 1   ? std::vector<std::string>{w("$MALE")}
                                            : row.pops == 3 ? std::vector<std::string>{w("$CREDITS"), "10", "1000"}
                                            : numbers       ? std::vector<std::string>{w("$CREDITS"), "100"}
                                                            : std::vector<std::string>{w("$MALE"), w("$ANSI")};
  if (rpn) {
    std::string text;
    for (const std::string& o : operands) text += o + " ";
    return text + word;
  }
  if (row.pops == 1) return word + " " + operands[0];
  std::string text = operands[0] + " " + word;
  for (size_t k = 1; k < operands.size(); ++k) text += " " + operands[k];
  return text;
}

// why names every fact, name test and operator row, in each form: the
// compiled text of a rule of the row writes the row's word as the workbench
// spells it, the row's term is among why's terms, and why answers as check.
TEST_F(AnalysisCommandsTest, WhyNamesEveryRowInBothForms) {
  struct Key {
    std::string key, compiled;  // the compiled text why must show
    const char* written;        // the row's word as the workbench spells it
    bool joins;                 // an operator of truths, whose operands are why's terms
  };
  std::vector<Key> keys;
  for (const OpcodeInfo& row : kOpcodes) {
    if (row.role == ROLE_PUSH) continue;
    const char* written = InfixSpelling(row.code);
    ASSERT_NE(written, nullptr) << row.name << " has no infix spelling for why to write";
    for (const bool rpn : {false, true}) {
      const char* spelling = nullptr;
      for (const SpellingInfo& s : kSpellings)
        if (spelling == nullptr && s.code == row.code && (s.forms & (rpn ? SPELLING_RPN : SPELLING_INFIX)) != 0)
          spelling = s.text;
      if (spelling == nullptr) continue;
      const std::string name = std::string(rpn ? "r" : "i") + std::to_string(row.code);
      WriteFile(board / ("keys/" + name + ".mac"),
                (rpn ? "$RPN " : "") + RowRule(row, rpn ? LowerCased(spelling) : spelling, rpn) + "\n");
      // The name as the module holds it: RPN keeps the case it was written in.
      const std::string compiled =
          rpn && row.role == ROLE_NAMED_FACT ? std::string(written) + "sysop" : RowRule(row, written, false);
      keys.push_back(Key{"QL_" + UpperCased(name), compiled, written, row.takes == TAKES_TRUTHS});
    }
  }
  std::vector<std::string> checkArgs = {"check", "Sysop"};
  for (const Key& key : keys) checkArgs.push_back(key.key);
  const RunResult check = Run(checkArgs);
  ASSERT_EQ(check.status, 0) << check.err;
  const std::vector<std::string> answers = Lines(check.out);
  ASSERT_EQ(answers.size(), keys.size()) << check.out;
  for (size_t i = 0; i < keys.size(); ++i) {
    const Key& k = keys[i];
    SCOPED_TRACE(k.key + ": " + k.compiled);
    const json why = Json({"why", "Sysop", k.key});
    EXPECT_EQ(why["compiled"], k.compiled);
    EXPECT_EQ(k.key + " " + why["answer"].get<std::string>(), answers[i]);
    if (k.joins) continue;
    bool named = false;
    for (const json& term : why["terms"])
      named = named || term["term"].get<std::string>().find(k.written) != std::string::npos;
    EXPECT_TRUE(named) << why["terms"].dump();
  }
}

}  // namespace

// End-to-end tests of the workbench: the built program and module on a host
// directory made for each test, with a fixed clock and the audit trail in a
// file of the test. JSON output is parsed back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/workbench/module_view.h"
#include "compiler/messages.h"
#include "tests/support/program_board.h"
#include "tests/support/messages.h"

namespace fs = std::filesystem;

namespace {

// The own words of an RPN compiler's console row, as the workbench quotes
// them ("Skipping invalid system variable").
std::string ConsoleWords(MessageId id) {
  // The message is filled with the dummy word "x" because ReadConsoleToken splits a finished row.
  // Only the fixed words are returned, so a test can append the word its own macro file really
  // holds, such as "$femal".
  workbench::ConsoleToken token;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns a string.
  EXPECT_TRUE(workbench::ReadConsoleToken(Filled(id, {"x"}), &token));
  return token.words;
}

}  // namespace
using nlohmann::json;

namespace {

using e2e::kNow;  // a Wednesday; Bob is 17

// The birthdates lie around the test clock, 1995-03-15 14:30: Sysop is 35, Alice turns 18 that
// very day, and Bob turns 18 one day later. So $AGE >= 18 passes Alice, locks Bob, and flips for
// Bob at 1995-03-16 00:00. The credits of 500, 40 and 250 stay below the 1000 that CLUB asks for.
// Many expectations below are worked out from these values, so a change here must be carried
// through them.
const char* const kUsers = R"({
  "users": [
    { "name": "Sysop", "class": "SYSOP", "sex": "M", "birthdate": "03/15/60",
      "credits": 500, "keys": ["SYSOP", "VIP"] },
    { "name": "Bob", "class": "USER", "sex": "M", "birthdate": "03/16/77", "credits": 40 },
    { "name": "Alice", "class": "USER", "sex": "F", "birthdate": "03/15/77", "credits": 250,
      "keys": ["VIP"] }
  ]
})";

// The end-to-end board with users of its own: Sysop holds SYSOP and VIP
// with few credits, Alice holds VIP, Bob is 17.
class WorkbenchTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so that the users and macro files written after it are the ones
    // the board ends up with.
    ProgramTest::SetUp();
    WriteFile(board / "users.json", kUsers);
    // With this file gone, ADULT and CLUB are the only Quillets on the board. The tests that count
    // files, Quillets or coverage build on exactly these two.
    fs::remove(board / "keys/bank.mac");
    WriteFile(board / "keys/adult.mac", "$AGE >= 18\n");
    // Sysop passes CLUB through his SYSOP key. Bob fails at ADULT, and would still fail once he is
    // 18, with 40 credits and no SYSOP key. Alice is 18 but has neither the key nor the credits.
    WriteFile(board / "keys/club.mac", "$KEY_QL_ADULT AND ($KEY_SYSOP OR $CREDITS >= 1000)\n");
  }
};

// ---- Start-up and load problems --------------------------------------------

TEST_F(WorkbenchTest, StartupProblemsNameFileQuilletLineAndColumn) {
  WriteFile(board / "keys/broken.mac", "$AGE >= 18 AND\n  $CREDITS => 10\n");
  WriteFile(board / "keys/odd.mac", "$RPN\n$age 18 ge $femal and\n");
  RunResult loud = Run({"check", "Bob", "QL_ADULT"});
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(loud.out, "QL_ADULT LOCK\n");
  EXPECT_EQ(loud.err, "quillets: keys/broken.mac (BROKEN): " + Filled(MSG_SYNTAX_ERROR, {"30"}) +
                          " (line 2, column 15) at \"=>\" (did you mean >=?): this Quillet locks every user\n"
                          "quillets: keys/odd.mac (ODD): " +
                          ConsoleWords(MSG_RPN_BAD_VARIABLE) +
                          " \"$femal\" (line 2, column 12) (did you mean $female?): this Quillet locks every user\n"
                          "quillets: 2 problems in the macro files; the module's entries are in the audit trail " +
                          (root / "audit.log").string() + "\n");
  const std::string loudAudit = ReadAll(root / "audit.log");

  // --quiet silences the lines; what the module writes stays the same.
  fs::remove(root / "audit.log");
  RunResult quiet = Run({"--quiet", "check", "Bob", "QL_ADULT"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(ReadAll(root / "audit.log"), loudAudit);

  // A clean board says nothing.
  fs::remove(board / "keys/broken.mac");
  fs::remove(board / "keys/odd.mac");
  EXPECT_EQ(Run({"check", "Bob", "QL_ADULT"}).err, "");
}

TEST_F(WorkbenchTest, ConsoleReloadReportsItsProblems) {
  const std::string pointer = "quillets: 1 problem in the macro files; the module's entries are in the audit trail " +
                              (root / "audit.log").string() + "\n";
  // A clean reload and a list report nothing; a file that is not there is
  // a problem.
  RunResult result =
      Run({"console", "--user", "Sysop"}, "/qlload keys/adult.mac\n/qlload list\n/qlload keys/none.mac\n");
  EXPECT_EQ(result.status, 0);
  // The module's own words for the failed open, as its catalogue has them.
  EXPECT_EQ(result.err, "quillets: keys/none.mac: " + Filled(MSG_OPEN_FAILED, {"keys/none.mac"}) +
                            ": no Quillet is loaded from it\n" + pointer);
  // The broken file is reported at start-up and again after its reload.
  WriteFile(board / "keys/adult.mac", "($AGE >= 18\n");
  result = Run({"console", "--user", "Sysop"}, "/qlload keys/adult.mac\n");
  const std::string line = "quillets: keys/adult.mac (ADULT): " + Filled(MSG_MISSING_CLOSE, {"13"}) +
                           " (line 2, column 1): this Quillet locks every user\n";
  EXPECT_EQ(result.err, line + pointer + line + pointer);
}

// Rules that must lock: check locks them, and lint, why and the start-up
// problem lines (for faults of the load) all say why, in the same words.
TEST_F(WorkbenchTest, EveryToolTellsTheSameLock) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // under keys/
    const char* key;
    std::string lint;     // in lint's output
    std::string why;      // in why's explanation
    std::string startup;  // the start-up problem line's message, "" for none
  };
  std::vector<std::pair<std::string, std::string>> chain;
  for (int i = 1; i < 16; ++i)
    chain.emplace_back("c" + std::to_string(i) + ".mac",
                       i < 15 ? "$KEY_QL_C" + std::to_string(i + 1) : std::string("$KEY_QL_X"));
  chain.emplace_back("x.mac", "$MALE");
  auto withChain = [&](const std::string& t) {
    auto files = chain;
    files.emplace_back("t.mac", t);
    return files;
  };
  const std::string zeroByte = Filled(MSG_ZERO_BYTE, {"keys/z.mac", "6"});
  const Row rows[] = {
      {"a leftover -99",
       {{"r.mac", "$RPN 5 -99 1"}},
       "QL_R",
       "keys/r.mac:1:8: error: the program leaves 3 values",
       "values were left over under the answer",
       ""},
      {"a zero byte",
       {{"z.mac", std::string("$MALE\0 AND $AGE >= 99\n", 22)}},
       "QL_Z",
       "keys/z.mac:1:6: error: " + zeroByte,
       zeroByte + " (line 1, column 6)",
       "keys/z.mac (Z): " + zeroByte + " (line 1, column 6): this Quillet locks every user"},
      {"a remembered answer first", withChain("$KEY_QL_X AND $KEY_QL_C1"), "QL_T",
       "keys/t.mac:1:6: error: a check of T nests 17 deep", "the check of X was refused: checks nest", ""},
      {"a remembered answer last", withChain("$KEY_QL_C1 AND $KEY_QL_X"), "QL_T",
       "keys/t.mac:1:6: error: a check of T nests 17 deep", "the check of X was refused: checks nest", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& [name, text] : row.files) WriteFile(board / "keys" / name, text);
    const RunResult check = Run({"check", "Sysop", row.key});
    EXPECT_EQ(check.out, std::string(row.key) + " LOCK\n");
    if (row.startup.empty())
      EXPECT_EQ(check.err, "");
    else
      EXPECT_NE(check.err.find("quillets: " + row.startup + "\n"), std::string::npos) << check.err;
    const RunResult lint = Run({"lint"});
    EXPECT_EQ(lint.status, 1);
    EXPECT_NE(lint.out.find(row.lint), std::string::npos) << lint.out;
    const RunResult why = Run({"why", "Sysop", row.key});
    EXPECT_NE(why.out.find(row.why), std::string::npos) << why.out;
    EXPECT_NE(why.out.find(std::string(row.key) + " LOCK"), std::string::npos) << why.out;
    for (const auto& file : row.files) fs::remove(board / "keys" / file.first);
  }
}

// The workbench leaves the board's audit trail alone unless --audit names
// one; the host's own commands write as a host does.
TEST_F(WorkbenchTest, WorkbenchCommandsLeaveTheAuditTrailAlone) {
  WriteFile(board / "keys/board.test", "ADULT Sysop PASS\n");
  WriteFile(root / "candidate.mac", "$AGE >= 21");
  const fs::path audit = board / "audit.log";
  auto run = [&](std::vector<std::string> args, const std::string& input = "") {
    std::vector<std::string> full{"--dir", board.string(), "--now", "2026-12-24 12:00"};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full, input, root, root);
  };
  EXPECT_EQ(run({"check", "Bob", "QL_ADULT"}).status, 0);
  const std::string written = ReadAll(audit);
  EXPECT_NE(written.find(Message(MSG_LOADS_COMPLETE)), std::string::npos);
  const std::vector<std::vector<std::string>> commands{{"lint"},
                                                       {"why", "Bob", "CLUB"},
                                                       {"test"},
                                                       {"preview", "keys/adult.mac", (root / "candidate.mac").string()},
                                                       {"keywords"},
                                                       {"--quiet", "test", "--format", "json"},
                                                       {"week", "QL_ADULT"},
                                                       {"analyze"},
                                                       {"when", "Bob", "ADULT"},
                                                       {"report", "--out", (root / "board.html").string()}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const RunResult result = run(command);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadAll(audit), written);
  }
  // Given --audit, the start-up's entries go there.
  EXPECT_EQ(run({"why", "Bob", "CLUB", "--audit", (root / "why.log").string()}).status, 0);
  EXPECT_NE(ReadAll(root / "why.log").find(Message(MSG_LOADS_COMPLETE)), std::string::npos);
  EXPECT_EQ(ReadAll(audit), written);
  // The host's commands append.
  EXPECT_EQ(run({"matrix"}).status, 0);
  EXPECT_EQ(ReadAll(audit).size(), 2 * written.size());
  // The help texts say which is which.
  EXPECT_NE(run({"lint", "--help"}).out.find("Writes nothing to the board's audit trail"), std::string::npos);
  EXPECT_NE(run({"check", "--help"}).out.find("Writes the board's audit trail"), std::string::npos);
  EXPECT_NE(run({"week", "--help"}).out.find("Writes nothing to the board's audit trail"), std::string::npos);
}

// A workbench command writes none of the module's start-up console lines
// unless --console names a console: its problem lines say it, and --quiet
// silences those.
TEST_F(WorkbenchTest, WorkbenchCommandsLeaveTheConsoleAlone) {
  WriteFile(board / "keys/odd.mac", "$RPN $age 18 ge $femal and");
  // Only --audit is given here, not --console, so the test sees what a command does with console
  // lines by default. No --now is needed, because nothing checked below depends on Bob's age.
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> full{"--dir", board.string(), "--audit", (root / "audit.log").string()};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full, "", root, root);
  };
  EXPECT_EQ(run({"--quiet", "why", "Bob", "ADULT"}).err, "");
  const RunResult loud = run({"why", "Bob", "ADULT"});
  // rfind with position 0 can match only at the very start, so this asks whether the line begins
  // with "quillets: ". A raw console line of the module would not.
  for (const std::string& line : Lines(loud.err)) EXPECT_EQ(line.rfind("quillets: ", 0), 0u) << loud.err;
  // One line for the problem in odd.mac and one that points to the audit trail.
  EXPECT_EQ(Lines(loud.err).size(), 2u) << loud.err;
  EXPECT_EQ(run({"--quiet", "why", "Bob", "ADULT", "--console", (root / "console.log").string()}).err, "");
  // --quiet drops the workbench's own problem lines but not what goes to a console the caller
  // named: the module's message is in the file although stderr stayed empty.
  EXPECT_NE(ReadAll(root / "console.log").find(Filled(MSG_RPN_BAD_VARIABLE, {"$femal"})), std::string::npos);
  // The host's own commands write the console as a host does.
  EXPECT_NE(run({"--quiet", "check", "Bob", "QL_ADULT"}).err.find(Filled(MSG_RPN_BAD_VARIABLE, {"$femal"})),
            std::string::npos);
}

// ---- why ------------------------------------------------------------------------

TEST_F(WorkbenchTest, WhyExplainsTermsAndNestedQuillets) {
  RunResult result = Run({"why", "Bob", "CLUB"});
  // Why succeeds when it can explain the answer, so a LOCK still exits with 0.
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // ASSERT ends the test here, because the next checks index into lines and would read past the
  // end of a shorter output.
  ASSERT_GE(lines.size(), 8u) << result.out;
  EXPECT_EQ(lines[0], "QL_CLUB LOCK");  // as check answers
  EXPECT_EQ(lines[1], "  Quillet CLUB, file keys/club.mac");
  // The compiled form is not the source text: it puts parentheses around $CREDITS >= 1000 that the
  // file does not have, so it shows how the operators were really grouped.
  EXPECT_EQ(lines[3], "  compiled: $KEY_QL_ADULT AND ($KEY_SYSOP OR ($CREDITS >= 1000))");
  // A term that tests another Quillet is followed by that Quillet's own explanation, indented
  // below it, so the 17 that locks Bob can be traced down from CLUB through ADULT.
  EXPECT_NE(result.out.find("  * $KEY_QL_ADULT → 0\n      QL_ADULT LOCK\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("        * $AGE >= 18 → 0   ($AGE = 17)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("$CREDITS >= 1000 → 0   ($CREDITS = 40)"), std::string::npos) << result.out;

  json why = Json({"why", "Sysop", "QL_CLUB"});
  EXPECT_EQ(why["answer"], "PASS");
  EXPECT_EQ(why["user"], "Sysop");
  EXPECT_EQ(why["moment"], kNow);
  EXPECT_EQ(why["file"], "keys/club.mac");
  // The terms are in text order: ADULT, the SYSOP key, the credits. The indexes below rely on that
  // order.
  ASSERT_EQ(why["terms"].size(), 3u);
  EXPECT_EQ(why["terms"][0]["term"], "$KEY_QL_ADULT");
  // The path goes from CLUB's first term into the nested check of ADULT, to its only term and the
  // fact behind it. Sysop was born on 03/15/60 and so is 35 on the day of the test clock.
  EXPECT_EQ(why["terms"][0]["nested"][0]["terms"][0]["facts"][0], "$AGE = 35");
  // OR with 1: only the term that was 1 decided it.
  EXPECT_EQ(why["terms"][1]["value"], 1);
  // Sysop holds the key, so the OR is 1 through it; his 500 credits make the last term 0, and it
  // is marked as not deciding.
  EXPECT_EQ(why["terms"][1]["decided"], true);
  EXPECT_EQ(why["terms"][2]["decided"], false);

  // A key without the prefix is the user's own.
  EXPECT_EQ(Run({"why", "Bob", "SYSOP"}).out,
            "SYSOP LOCK\n  SYSOP has no key prefix \"QL_\": it is one of the user's own keys, which "
            "the user does not hold\n");
}

TEST_F(WorkbenchTest, WhyNamesTheErrorsOfACheck) {
  // This text breaks off after the operator yet still loads, so its error shows only when a check
  // runs it.
  WriteFile(board / "keys/mid.mac", "$AGE >");
  // RING and ROUND test each other, so a check of either comes back to itself.
  WriteFile(board / "keys/ring.mac", "$KEY_QL_ROUND");
  WriteFile(board / "keys/round.mac", "$KEY_QL_RING");
  WriteFile(board / "keys/faulty.mac", "$AGE => 18");

  json mid = Json({"--quiet", "why", "Sysop", "MID"});
  // $AGE is the one value on the stack and is taken as the right operand. The left one is missing
  // and is shown as "?", which is why the operands look swapped against the text.
  EXPECT_EQ(mid["compiled"], "? > $AGE");
  ASSERT_EQ(mid["errors"].size(), 1u) << mid.dump();
  EXPECT_NE(mid["errors"][0].get<std::string>().find("popped a value from an empty stack"), std::string::npos);

  json ring = Json({"--quiet", "why", "Sysop", "RING"});
  // Follows RING into ROUND and from there into the second check of RING. That innermost check is
  // the one refused, so the error belongs to it and not to the outer RING.
  const json& inner = ring["terms"][0]["nested"][0]["terms"][0]["nested"][0];
  EXPECT_EQ(inner["key"], "QL_RING");
  EXPECT_EQ(inner["answer"], "LOCK");
  ASSERT_EQ(inner["errors"].size(), 1u) << ring.dump();
  EXPECT_NE(inner["errors"][0].get<std::string>().find("RING was refused"), std::string::npos);

  // The faulty Quillet: what compiled before the error, and the error.
  RunResult faulty = Run({"--quiet", "why", "Bob", "FAULTY"});
  // The text is quoted as written, next to the compiled part: $AGE alone got through before the
  // load stopped at the "18" in column 9.
  EXPECT_NE(faulty.out.find("  text:     $AGE => 18\n"), std::string::npos) << faulty.out;
  EXPECT_NE(faulty.out.find("  compiled: $AGE   (never run: what compiled before the load stopped at line 1, "
                            "column 9)\n"),
            std::string::npos)
      << faulty.out;
  // The remark about a Quillet that never ran takes the place of a "not run" mark on its terms, so
  // that mark must not appear as well.
  EXPECT_EQ(faulty.out.find("not run\n"), std::string::npos) << faulty.out;
  json faultyJson = Json({"--quiet", "why", "Bob", "FAULTY"});
  EXPECT_EQ(faultyJson["faulty"], true);
  EXPECT_EQ(faultyJson["stopped"], json({{"line", 1}, {"column", 9}}));
  // The counterpart: a Quillet that locks Bob by its rule, and not through a failed load, is not
  // marked as faulty.
  EXPECT_EQ(Json({"why", "Bob", "ADULT"})["faulty"], false);
  EXPECT_NE(faulty.out.find("its load reported: " + Filled(MSG_SYNTAX_ERROR, {"9"}) + " (line 1, column 9)"),
            std::string::npos)
      << faulty.out;
  EXPECT_EQ(faulty.out.rfind("QL_FAULTY LOCK\n", 0), 0u);

  // An unknown user leaves nothing to explain and exits with 2, unlike a lock, which exits with 0.
  EXPECT_EQ(Run({"why", "Nobody", "ADULT"}).status, 2);
}

// What why shows is what the module holds: the Quillet's name as the module
// names it, and an age of 0 that comes from an empty birthdate.
TEST_F(WorkbenchTest, WhyShowsNamesAndFactsAsTheyAre) {
  WriteFile(board / "users.json", R"({"users": [{"name": "Drifter", "class": "USER"},
                                                {"name": "Bob", "birthdate": "03/16/77"}]})");
  RunResult result = Run({"why", "Drifter", "adult"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out)[0], "QL_ADULT LOCK") << result.out;
  EXPECT_NE(result.out.find("* $AGE >= 18 → 0   ($AGE = 0 (no birthdate in the user database))\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(Json({"why", "Drifter", "ql_adult"})["key"], "QL_ADULT");
  EXPECT_NE(Run({"why", "Bob", "adult"}).out.find("($AGE = 17)\n"), std::string::npos);

  // A rule written on several lines is shown line by line, as written.
  WriteFile(board / "keys/multi.mac", "$AGE >= 18 AND\r\n  ($KEY_SYSOP OR\n   $CREDITS >= 10)\n");
  const std::vector<std::string> lines = Lines(Run({"why", "Bob", "MULTI"}).out);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5),
            (std::vector<std::string>{"  text:     $AGE >= 18 AND", "              ($KEY_SYSOP OR",
                                      "               $CREDITS >= 10)"}));
  EXPECT_EQ(lines[5].rfind("  compiled: ", 0), 0u) << lines[5];
}

// ---- lint -----------------------------------------------------------------------

// A name that names nothing on the board is said on standard error with the
// closest real one; a key of no Quillet still locks, as the host answers.
TEST_F(WorkbenchTest, NamesThatNameNothingGetTheClosestRealName) {
  WriteFile(board / "keys/ghost.mac", "$KEY_QL_ADLUT OR $KEY_QL_ADLUT OR $AGE > 90");
  const std::string adlut = "quillets: \"QL_ADLUT\" names no Quillet, so the host locks it; did you mean QL_ADULT?\n";
  const std::string bbo =
      "quillets: no user \"Bbo\"; give a name from the user database or a number from 0 to 2 (did you mean Bob?)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the beginning of standard output
    std::string err;
  };
  const Case cases[] = {
      {{"check", "Bob", "QL_ADLUT", "QL_ADULT", "ql_adlut"}, 0, "QL_ADLUT LOCK\nQL_ADULT LOCK\nql_adlut LOCK\n", adlut},
      {{"check", "--user", "all", "QL_ADLUT"}, 0, "USER   QL_ADLUT\nSysop  LOCK", adlut},
      {{"check", "Bob", "adult", "VIP"},
       0,
       "adult LOCK\nVIP LOCK\n",
       "quillets: \"adult\" has no key prefix, so it is a user's own key, which no user holds; the Quillet ADULT "
       "is checked as QL_ADULT\n"},
      {{"check", "Bbo", "QL_ADULT"}, 2, "", bbo},
      {{"why", "Bob", "QL_ADLUT"}, 0, "QL_ADLUT LOCK\n", adlut},
      {{"why", "Bbo", "ADULT"}, 2, "", bbo},
      {{"when", "Bob", "ADLUT"}, 2, "", "quillets: \"ADLUT\" names no Quillet; did you mean ADULT?\n"},
      {{"when", "Bbo", "ADULT"}, 2, "", bbo},
      {{"week", "ADLUT"}, 2, "", "quillets: \"ADLUT\" names no Quillet; did you mean ADULT?\n"},
      {{"week", "VIP"}, 2, "", "quillets: \"VIP\" names no Quillet; quillets command Sysop /qlload list shows them\n"},
      {{"week", "QL_ADULT", "Bbo"}, 2, "", bbo},
      {{"when", "Bob", "QL_ZZZZZZ"},
       2,
       "",
       "quillets: \"QL_ZZZZZZ\" names no Quillet; quillets command Sysop /qlload list shows them\n"},
      {{"matrix"},
       0,
       "USER ",
       "quillets: GHOST tests QL_ADLUT, which names no Quillet, so that test locks; did you mean QL_ADULT?\n"},
      {{"matirx"}, 2, "", "quillets: unknown command \"matirx\" (did you mean matrix?); give one of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] + " " + c.args.back() : ""));
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    if (c.err.back() == '\n') {
      EXPECT_EQ(result.err, c.err);  // one line, once
    }
  }

  // The console's .check too, until a line loads the Quillet.
  WriteFile(board / "adlut.mac", "$AGE > 1");
  const RunResult console =
      Run({"console", "--user", "Sysop"}, ".check QL_ADLUT\n.check QL_ADLUT\n/qlload adlut.mac\n.check QL_ADLUT\n");
  // The sysop's lines of the load, from the catalogue, their line end as the console shows it.
  const auto sysopLine = [](MessageId id, const char* field) {
    std::string text = Filled(id, {field});
    text.back() = '\n';
    return text;
  };
  EXPECT_EQ(console.out, "QL_ADLUT LOCK\nQL_ADLUT LOCK\n" + sysopLine(MSG_LOADING, "adlut.mac") +
                             sysopLine(MSG_LOAD_LINE, "ADLUT") + "QL_ADLUT PASS\n");
  EXPECT_EQ(console.err, adlut + adlut);

  // The hint names a user who holds the command key, or says that none does.
  WriteFile(board / "users.json", R"({"users": [{"name": "Bob", "birthdate": "03/16/77"},
      {"name": "Mira Lee", "birthdate": "03/16/70", "keys": ["SYSOP"]}]})");
  EXPECT_EQ(Run({"when", "Bob", "QL_ZZZZZZ"}).err,
            "quillets: \"QL_ZZZZZZ\" names no Quillet; quillets command \"Mira Lee\" /qlload list shows them\n");
  WriteFile(board / "users.json", R"({"users": [{"name": "Bob", "birthdate": "03/16/77"}]})");
  EXPECT_EQ(Run({"week", "QL_ZZZZZZ"}).err,
            "quillets: \"QL_ZZZZZZ\" names no Quillet; no user of the board holds the command key SYSOP to run "
            "/qlload list\n");
}

TEST_F(WorkbenchTest, LintReportsEachPitfallAtItsPlace) {
  struct Case {
    const char* file;
    std::string text;
    std::string finding;  // the first line of the finding
    int status;           // of lint
  };
  const Case cases[] = {
      // An operator as another language spells it: the module stops at the
      // operand behind it; lint points at the operator.
      {"keys/typo.mac", "$AGE >= 18 AND\n$CREDITS => 10",
       "keys/typo.mac:2:10: error: " + Filled(MSG_SYNTAX_ERROR, {"28"}) +
           " (line 2, column 13), at \"10\" (did you mean >=?)\n  $CREDITS => 10\n           ^\n",
       1},
      {"keys/le.mac", "$AGE =<18",
       "keys/le.mac:1:6: error: " + Filled(MSG_SYNTAX_ERROR, {"8"}) +
           " (line 1, column 8), at \"18\" (did you mean <=?)",
       1},
      {"keys/ne.mac", "$AGE <> 18",
       "keys/ne.mac:1:6: error: " + Filled(MSG_SYNTAX_ERROR, {"9"}) +
           " (line 1, column 9), at \"18\" (did you mean !=?)",
       1},
      {"keys/rpnge.mac", "$RPN $age 18 =>",
       "keys/rpnge.mac:1:14: error: the module skipped \"=>\": " + ConsoleWords(MSG_RPN_UNKNOWN) + "; did you mean >=?",
       1},
      {"keys/skip.mac", "$RPN $age 18 ge $femal and",
       "keys/skip.mac:1:17: error: the module skipped \"$femal\": " + ConsoleWords(MSG_RPN_BAD_VARIABLE), 1},
      {"keys/mid.mac", "$AGE >", "keys/mid.mac:1:7: error: the text ends mid-expression: > (OP_GT) finds no operand",
       1},
      {"keys/left.mac", "$RPN $age 18 ge $female", "keys/left.mac:1:14: error: the program leaves 2 values", 1},
      {"keys/cyc.mac", "$KEY_QL_CYC OR $MALE",
       "keys/cyc.mac:1:6: error: Quillets test each other in a cycle: CYC → CYC", 1},
      {"keys/key.mac", "$KEY_VIPP",
       "keys/key.mac:1:6: warning: no user holds the key \"VIPP\" and no "
       "Quillet has it; did you mean VIP?",
       0},
      {"keys/class.mac", "$CLASS_SYSOPP",
       "keys/class.mac:1:8: warning: no user has the class \"SYSOPP\"; did you mean SYSOP?", 0},
      {"keys/ghost.mac", "$KEY_QL_ADULTS",
       "keys/ghost.mac:1:6: warning: the key \"QL_ADULTS\" has the prefix \"QL_\" but no Quillet is named \"ADULTS\"",
       0},
      {"keys/range.mac", "$AGE .. 30 18",
       "keys/range.mac:1:6: warning: in \"$AGE .. 30 18\" the lower bound 30 is above the upper bound 18", 0},
      {"keys/hour.mac", "$HOUR = 24",
       "keys/hour.mac:1:1: warning: \"$HOUR = 24\" is always 0: $HOUR takes only 0 to 23", 0},
      {"keys/not.mac", "NOT $AGE >= 18",
       "keys/not.mac:1:1: warning: NOT applies to \"$AGE\" alone: this reads \"(NOT $AGE) >= 18\"", 0},
      // Every unknown word gets the closest word of the language.
      {"keys/credit.mac", "$CREDIT >= 10",
       "keys/credit.mac:1:1: error: " + Filled(MSG_SYNTAX_ERROR, {"1"}) +
           " (line 1, column 1), at \"$CREDIT\" (did you mean $CREDITS?)\n",
       1},
      {"keys/clas.mac", "$CLAS_SYSOP", "at \"$CLAS_SYSOP\" (did you mean $CLASS_SYSOP?)\n", 1},
      {"keys/an.mac", "$KEY_VIP AN $MALE",
       "keys/an.mac:1:10: error: " + Filled(MSG_SYNTAX_ERROR, {"10"}) +
           " (line 1, column 10), at \"AN\" (did you mean AND?)\n",
       1},
      {"keys/femal.mac", "$RPN $age 18 ge $femal and", ConsoleWords(MSG_RPN_BAD_VARIABLE) + "; did you mean $female?\n",
       1},
      {"keys/gee.mac", "$RPN $age 18 gee",
       "keys/gee.mac:1:14: warning: the word \"gee\" is no keyword: the module takes it as a key name (\"" +
           ConsoleWords(MSG_RPN_AS_KEY) + "\"); did you mean ge?\n",
       1},
      {"keys/runon.mac", "$AGES >= 18", "keys/runon.mac:1:1: warning: the word \"$AGES\" ran on", 1},
      {"keys/header.mac", "$rpn $age 18 ge", "keys/header.mac:1:1: warning: the text begins with \"$rpn\"", 1},
      {"keys/bom.mac", "\xEF\xBB\xBF$AGE > 1", "keys/bom.mac:1:1: warning: a UTF-8 byte-order mark", 1},
      {"keys/long.mac", "$AGE >= 18 " + std::string(2100, ' '),
       "keys/long.mac:1:2048: error: the file has 2111 bytes; the module compiles only the first 2047", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(board / c.file, c.text);
    RunResult result = Run({"lint", c.file});
    EXPECT_NE(result.out.find(c.finding), std::string::npos) << result.out;
    EXPECT_EQ(result.status, c.status) << result.out;
    fs::remove(board / c.file);
  }
}

TEST_F(WorkbenchTest, LintFormatsCaretsExitStatusAndJson) {
  // The tab is a single character in the file, but lint prints it as the two characters "\t", so
  // the column and the place of the caret come apart.
  WriteFile(board / "keys/typo.mac", "$AGE >=\t18 AND $KEY_VIPP");
  RunResult result = Run({"lint", "keys/typo.mac"});
  // VIPP starts at column 21, counting the tab as one. In the printed line it is preceded by an
  // indent of 2, the 20 characters before it, and 1 more for the widened tab, so the caret stands
  // after 23 spaces.
  EXPECT_EQ(result.out,
            "keys/typo.mac:1:21: warning: no user holds the key \"VIPP\" and no Quillet has it; did you "
            "mean VIP?\n"
            "  $AGE >=\\t18 AND $KEY_VIPP\n"
            "                       ^\n"
            "0 errors, 1 warning in 1 file\n");
  EXPECT_EQ(result.status, 0);
  // The same single warning now fails the run, since --werror makes warnings count for the exit
  // status.
  EXPECT_EQ(Run({"lint", "--werror", "keys/typo.mac"}).status, 1);

  // Every file KEYFILES matches by default; two of them load into one Quillet.
  WriteFile(board / "keys/ADULT.MAC", "$AGE >= 21");
  json all = Json({"lint", "--explain"});
  EXPECT_EQ(all["files"], 4);
  EXPECT_EQ(all["errors"], 0);
  bool twice = false;
  for (const json& f : all["findings"])
    twice = twice || f["message"].get<std::string>().find("loads into the Quillet ADULT") != std::string::npos;
  EXPECT_TRUE(twice) << all.dump();
  // One entry for each file, not for each Quillet: the two files that load into ADULT are both
  // listed.
  ASSERT_EQ(all["compiled"].size(), 4u);
  // The entry is looked up by its file name, so the test does not depend on the order in which the
  // files are listed.
  for (const json& f : all["compiled"]) {
    if (f["file"] == "keys/club.mac") {
      EXPECT_EQ(f["compiled"], "$KEY_QL_ADULT AND ($KEY_SYSOP OR ($CREDITS >= 1000))");
    }
  }

  // A file that was named but is not there counts as an error of lint, with status 1, and not as
  // wrong usage.
  EXPECT_EQ(Run({"lint", "keys/absent.mac"}).status, 1);

  // The board's other files are no macro files, and lint says so.
  WriteFile(board / "keys/board.test", "ADULT Sysop PASS\n");
  result = Run({"lint", "users.json", "VE_VO.MCV", "keys/board.test"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "users.json: error: this is the user database, not a macro file; lint the macro files (by default "
            "every file KEYFILES matches: keys/*.mac)\n"
            "VE_VO.MCV: error: this is the module's options file VE_VO.MCV, not a macro file; lint the macro files "
            "(by default every file KEYFILES matches: keys/*.mac)\n"
            "keys/board.test: error: this is an expectation file (run it with quillets test), not a macro file; "
            "lint the macro files (by default every file KEYFILES matches: keys/*.mac)\n"
            "3 errors, 0 warnings in 3 files\n");
}

// A chain deeper than the module runs checks, each link testing the next
// ten times: found once, quickly, whatever the fan-out.
TEST_F(WorkbenchTest, LintFindsChainsTooDeep) {
  // The links are L00 to L17, and the last one is just $MALE. Following each of the ten tests at
  // each of the 17 levels above it would mean 10 to the power of 17 checks, so lint can finish
  // only if it works out the depth of a Quillet once.
  for (int i = 0; i < 18; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "keys/l%02d.mac", i);
    std::string text = "$MALE";
    if (i < 17) {
      char next[16];
      std::snprintf(next, sizeof next, "$KEY_QL_L%02d", i + 1);
      text = next;
      // The loop starts at 1 because the text already holds the first of the ten tests.
      for (int k = 1; k < 10; ++k) text += std::string(" OR ") + next;
    }
    WriteFile(board / name, text);
  }
  // The two files lie on either side of the limit: from L00 the chain has 18 links, from L02 it
  // has 16, the deepest that is allowed.
  RunResult result = Run({"lint", "keys/l00.mac", "keys/l02.mac"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("keys/l00.mac:1:6: error: a check of L00 nests 18 deep (L00 → L01 → "), std::string::npos)
      << result.out;
  // 16 deep: allowed (its repeated terms are dead, a warning of their own)
  EXPECT_EQ(result.out.find("keys/l02.mac:1:6: error"), std::string::npos) << result.out;
}

// ---- test -----------------------------------------------------------------------

TEST_F(WorkbenchTest, TestRunsExpectationFiles) {
  WriteFile(board / "keys/board.test",
            "# the board's rules\n"
            "ADULT     Sysop                 PASS\n"
            "QL_ADULT  Bob                   LOCK   # 17 today\n"
            "ADULT     Bob    1995-03-16     PASS   # his birthday\n"
            "CLUB      bob    1995-03-16 12:00  PASS\n"
            "SYSOP     1                     LOCK\n");
  RunResult result = Run({"test"});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "keys/board.test:5: QL_CLUB bob at 1995-03-16 12:00: expected PASS, got LOCK");
  EXPECT_EQ(lines[1], "    QL_CLUB LOCK");
  EXPECT_EQ(lines[lines.size() - 1], "4 passed, 1 failed");

  json run = Json({"test", "keys/board.test"}, 1);
  EXPECT_EQ(run["passed"], 4);
  EXPECT_EQ(run["failed"], 1);
  EXPECT_EQ(run["cases"][3]["why"]["terms"][2]["facts"][0], "$CREDITS = 40");
  EXPECT_EQ(run["cases"][2]["moment"], "1995-03-16 00:00");

  // A byte-order mark an editor put before the first case is no part of it.
  for (const char* first : {"ADULT Sysop PASS\n", "# saved with a mark\nADULT Sysop PASS\n"}) {
    WriteFile(board / "keys/board.test", std::string("\xEF\xBB\xBF") + first);
    const RunResult marked = Run({"test"});
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(Lines(marked.out)[0], "1 passed, 0 failed") << first;
  }
}

// Errors of an expectation file stop the run before any case runs: one line
// naming the place and the bad word, with an example from the board itself.
TEST_F(WorkbenchTest, TestRefusesFilesThatNameNothingOnTheBoard) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"ADULT Sysop MAYBE",
       "quillets: keys/board.test:2: \"MAYBE\" is no expectation: a case ends with PASS, LOCK or ERROR; give "
       "KEY-OR-QUILLET USER [YYYY-MM-DD[ HH:MM[:SS]]] PASS|LOCK|ERROR, e.g. ADULT Sysop PASS\n"},
      {"ADULT Sysop PASSS", "quillets: keys/board.test:2: \"PASSS\" is no expectation (did you mean PASS?)"},
      {"ADULT Nobody PASS", "quillets: keys/board.test:2: no user \"Nobody\""},
      {"ADULT Alcie PASS",
       "quillets: keys/board.test:2: no user \"Alcie\"; give a name from the user database or a "
       "number from 0 to 2 (did you mean Alice?)\n"},
      {"QL_ADLUT Bob LOCK", "quillets: keys/board.test:2: no Quillet is named ADLUT (did you mean ADULT?)\n"},
      {"CLUBB Bob LOCK",
       "quillets: keys/board.test:2: no Quillet is named CLUBB and no user holds a key CLUBB (did you mean "
       "CLUB?)\n"},
      {"NO_CLUB Bob LOCK", "quillets: keys/board.test:2: no Quillet is named NO_CLUB and no user holds a key"},
      {"ADULT", "quillets: keys/board.test:2: a case has at least three words, 1 given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(board / "keys/board.test", std::string("ADULT Sysop PASS\n") + c.line + "\n");
    const RunResult result = Run({"test"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
  }
  // A key some user holds is a case of its own.
  WriteFile(board / "keys/board.test", "VIP Alice PASS\nVIP Bob LOCK\n");
  EXPECT_EQ(Run({"test"}).out, "2 passed, 0 failed\nno case for: CLUB ADULT\n");
}

// A case passes only on a check that met no error; ERROR pins a check that
// locks because of one.
TEST_F(WorkbenchTest, TestCasesPassOnlyOnACleanCheck) {
  // The three files go wrong in different ways: BROKEN does not load, GHOST tests a Quillet that
  // does not exist, and LEFT leaves values over at the end.
  WriteFile(board / "keys/broken.mac", "$AGE => 18");
  WriteFile(board / "keys/ghost.mac", "$KEY_QL_MATURE OR $MALE");
  WriteFile(board / "keys/left.mac", "$RPN $age 1 2");
  struct Case {
    const char* line;
    bool passes;
    std::string got;  // what the failing case's line says it got
  };
  // GHOST is tried with both LOCK and PASS: Bob is male, so its $MALE is 1, yet the unknown key
  // makes the result ERROR and neither expectation is met. ADULT shows the reverse, that ERROR is
  // not met by an ordinary LOCK or PASS.
  const Case cases[] = {
      {"BROKEN Bob LOCK", false, "got ERROR because of an error: \"" + Filled(MSG_FAULTY, {"BROKEN"})},
      {"BROKEN Bob ERROR", true, ""},
      {"GHOST Bob LOCK", false, "got ERROR because of an error: no Quillet has the name of QL_MATURE"},
      {"GHOST Bob PASS", false, "got ERROR because of an error"},
      {"LEFT Bob ERROR", true, ""},
      {"LEFT Bob LOCK", false, "got ERROR because of an error: values were left over"},
      {"ADULT Bob ERROR", false, "expected ERROR, got LOCK\n"},
      {"ADULT Sysop ERROR", false, "expected ERROR, got PASS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(board / "keys/board.test", std::string(c.line) + "\n");
    const RunResult result = Run({"--quiet", "test"});
    EXPECT_EQ(result.status, c.passes ? 0 : 1) << result.out << result.err;
    EXPECT_NE(result.out.find(c.passes ? "1 passed, 0 failed" : "0 passed, 1 failed"), std::string::npos);
    // A row that passes has an empty text here, which find locates at position 0, so the check
    // needs no condition of its own.
    EXPECT_NE(result.out.find(c.got), std::string::npos) << result.out;
    json run = Json({"--quiet", "test"}, c.passes ? 0 : 1);
    EXPECT_EQ(run["cases"][0]["passed"], c.passes);
    // The error is given even when the case passes because it expected ERROR. Only the ADULT rows
    // meet none, so the name in the line is enough to tell them apart.
    EXPECT_EQ(run["cases"][0]["error"].is_string(), std::string(c.line).find("ADULT") == std::string::npos);
  }
}

// A moment with seconds keeps them wherever it is shown.
TEST_F(WorkbenchTest, MomentsKeepTheirSeconds) {
  WriteFile(board / "keys/board.test", "ADULT Bob 1995-03-15 04:59:59 PASS\n");
  const RunResult result = Run({"test"});
  EXPECT_EQ(Lines(result.out)[0], "keys/board.test:1: QL_ADULT Bob at 1995-03-15 04:59:59: expected PASS, got LOCK");
  EXPECT_NE(result.out.find("for Bob at 1995-03-15 04:59:59 (* marks"), std::string::npos) << result.out;
  EXPECT_EQ(Json({"test"}, 1)["cases"][0]["moment"], "1995-03-15 04:59:59");
  const RunResult why =
      RunProgram({"--dir", board.string(), "--now", "1995-03-15 14:30:07", "why", "Bob", "ADULT", "--format", "json"},
                 "", root, root);
  EXPECT_EQ(json::parse(why.out, nullptr, false)["moment"], "1995-03-15 14:30:07") << why.out << why.err;
  WriteFile(root / "candidate.mac", "$AGE >= 21");
  json preview = Json({"preview", "keys/adult.mac", (root / "candidate.mac").string(), "--at", "1995-03-16 00:00:30"});
  EXPECT_EQ(preview["moments"][0]["moment"], "1995-03-16 00:00:30");
}

// The older measure: each term that no case saw decide its check at 1 and
// at 0, at its place, and the share covered; --coverage-min sets a bar.
TEST_F(WorkbenchTest, TestCoverageNamesTheTermsNoCaseDecided) {
  // Sysop passes CLUB by SYSOP; Bob is locked by ADULT, and his OR of 0
  // decides too (* in why): every term of CLUB but $CREDITS >= 1000 at 1.
  WriteFile(board / "keys/board.test", "CLUB Sysop PASS\nCLUB Bob LOCK\n");
  RunResult result = Run({"test", "--coverage=decided"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "2 passed, 0 failed\n"
            "no case for: ADULT\n"
            "coverage (each term of each Quillet deciding its check at 1 and at 0):\n"
            "  ADULT  2 of 2  100%\n"
            "  CLUB   5 of 6  83.3%\n"
            "keys/club.mac:1:34: CLUB: $CREDITS >= 1000 never decided at 1\n"
            "coverage: 7 of 8 term outcomes, 87.5%\n");
  EXPECT_EQ(Run({"test", "--coverage=decided", "--coverage-min", "87.5"}).status, 0);
  result = Run({"test", "--coverage=decided", "--coverage-min", "90"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("coverage is below the minimum of 90%\n"), std::string::npos) << result.out;

  // A term that never decided: Alice holds VIP, and her $MALE of 0 alone
  // decides the AND.
  WriteFile(board / "keys/vipman.mac", "$KEY_VIP AND\n  $MALE");
  WriteFile(board / "keys/board.test", "CLUB Sysop PASS\nCLUB Bob LOCK\nVIPMAN Alice LOCK\n");
  json run = Json({"test", "--coverage=decided", "--coverage-min", "90"}, 1);
  const json& coverage = run["coverage"];
  EXPECT_EQ(coverage["covered"], 8);
  EXPECT_EQ(coverage["total"], 12);
  EXPECT_EQ(coverage["minimum"], 90);
  ASSERT_EQ(coverage["quillets"].size(), 3u) << coverage.dump();
  const json& vipman = coverage["quillets"][2];
  EXPECT_EQ(vipman["quillet"], "VIPMAN");
  EXPECT_EQ(vipman["file"], "keys/vipman.mac");
  EXPECT_EQ(vipman["uncovered"], json({{{"term", "$KEY_VIP"}, {"line", 1}, {"column", 1}, {"never", {1, 0}}},
                                       {{"term", "$MALE"}, {"line", 2}, {"column", 3}, {"never", {1}}}}));
  EXPECT_NE(Run({"test", "--coverage=decided"})
                .out.find("keys/vipman.mac:1:1: VIPMAN: $KEY_VIP never decided at 1 or at 0\n"),
            std::string::npos);

  const RunResult bad = Run({"test", "--coverage=decided", "--coverage-min", "high"});
  e2e::ExpectHostError(bad, "quillets: --coverage-min high: give a percentage from 0 to 100, e.g. 80");
}

// ---- preview --------------------------------------------------------------------

TEST_F(WorkbenchTest, PreviewShowsGainsAndLossesAndWritesNothing) {
  auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(board))
      files[entry.path().string()] = entry.is_regular_file() ? ReadAll(entry.path()) : "";
    return files;
  };
  const auto before = listing();
  WriteFile(root / "candidate.mac", "$AGE >= 18 AND $FEMALE OR $CREDITS < 100");
  RunResult result = Run({"preview", "keys/adult.mac", (root / "candidate.mac").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "QL_ADULT at 1995-03-15 14:30, now and with the candidate:\n"
            "USER   NOW   AFTER\n"
            "Sysop  PASS  LOCK   loses\n"
            "Bob    LOCK  PASS   gains\n"
            "Alice  PASS  PASS\n"
            "+1 gain: Bob\n"
            "-1 lose: Sysop\n"
            "QL_CLUB (tests ADULT)  +0 gain  -1 lose: Sysop\n"
            "1 Quillet tests ADULT; 1 changes with it: CLUB\n");
  EXPECT_EQ(listing(), before);

  // From standard input, at two moments: on Bob's birthday only Sysop loses.
  result = Run({"preview", "keys/adult.mac", "--at", "1995-03-15 12:00", "--at", "1995-03-16", "--format", "json"},
               "$AGE >= 18 AND $FEMALE OR $CREDITS < 100");
  json moments = json::parse(result.out, nullptr, false);
  ASSERT_FALSE(moments.is_discarded()) << result.out << result.err;
  ASSERT_EQ(moments["moments"].size(), 2u);
  EXPECT_EQ(moments["moments"][1]["moment"], "1995-03-16 00:00");
  EXPECT_EQ(moments["moments"][1]["gain"], json::array());
  EXPECT_EQ(moments["moments"][1]["lose"], json({"Sysop"}));
  EXPECT_EQ(moments["gain"], json({"Bob"}));
  EXPECT_EQ(listing(), before);

  // Every hour of a week: NIGHT's change shows on each of the seven nights.
  WriteFile(board / "keys/night.mac", "$HOUR >= 22");
  WriteFile(root / "late.mac", "$HOUR >= 23");
  json week = Json({"preview", "keys/night.mac", (root / "late.mac").string(), "--week"});
  EXPECT_EQ(week["moments"].size(), 168u);
  int changed = 0;
  for (const json& m : week["moments"]) changed += m["lose"].empty() ? 0 : 1;
  EXPECT_EQ(changed, 7);
  EXPECT_EQ(Run({"preview", "keys/adult.mac", (root / "absent.mac").string()}).status, 2);
}

// Quillets that test the changed one, directly or through others, change
// with it: preview shows their gains and losses at the same moments.
TEST_F(WorkbenchTest, PreviewFollowsTheRipple) {
  WriteFile(board / "keys/lounge.mac", "$KEY_QL_CLUB OR $CLASS_SYSOP");
  WriteFile(board / "keys/bar.mac", "$KEY_QL_LOUNGE AND $MALE");
  WriteFile(board / "keys/night.mac", "$HOUR >= 22");  // tests nothing
  WriteFile(root / "candidate.mac", "$AGE >= 16");
  const std::string candidate = (root / "candidate.mac").string();
  RunResult result = Run({"preview", "keys/adult.mac", candidate});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 4u) << result.out;
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 4, lines.end()),
      (std::vector<std::string>{
          "QL_CLUB (tests ADULT)  +0 gain  -0 lose", "QL_LOUNGE (tests ADULT through CLUB)  +0 gain  -0 lose",
          "QL_BAR (tests ADULT through CLUB, LOUNGE)  +0 gain  -0 lose", "3 Quillets test ADULT; 0 change with it"}))
      << result.out;

  // Bob gains ADULT at 17; with enough credits he would gain CLUB, LOUNGE
  // and BAR too: at two moments, each counted.
  WriteFile(board / "keys/club.mac", "$KEY_QL_ADULT AND ($KEY_SYSOP OR $CREDITS >= 40)\n");
  json out = Json({"preview", "keys/adult.mac", candidate, "--at", "1995-03-15 12:00", "--at", "1995-03-15 13:00"});
  ASSERT_EQ(out["ripple"].size(), 3u) << out.dump();
  EXPECT_EQ(out["ripple_count"], 3);
  EXPECT_EQ(out["ripple_changed"], 3);
  const json& bar = out["ripple"][2];
  EXPECT_EQ(bar["quillet"], "BAR");
  EXPECT_EQ(bar["through"], json({"CLUB", "LOUNGE"}));
  EXPECT_EQ(bar["gain"], json({"Bob"}));
  ASSERT_EQ(bar["moments"].size(), 2u);
  EXPECT_EQ(bar["moments"][1]["moment"], "1995-03-15 13:00");
  EXPECT_EQ(bar["moments"][1]["gain"], json({"Bob"}));
  result = Run({"preview", "keys/adult.mac", candidate, "--at", "1995-03-15 12:00", "--at", "1995-03-15 13:00"});
  EXPECT_NE(result.out.find("1995-03-15 13:00  QL_BAR  +1 gain: Bob  -0 lose\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("QL_BAR (tests ADULT through CLUB, LOUNGE) changes at 2 of 2 moments  +1 gain: Bob"),
            std::string::npos);
  EXPECT_NE(result.out.find("3 Quillets test ADULT; 3 change with it: CLUB, LOUNGE, BAR\n"), std::string::npos);
  result = Run({"preview", "keys/adult.mac", candidate, "--format", "csv"});
  EXPECT_EQ(result.out.rfind("key,moment,user,now,after\nQL_ADULT,1995-03-15 14:30,Sysop,PASS,PASS\n", 0), 0u)
      << result.out;
  EXPECT_NE(result.out.find("QL_BAR,1995-03-15 14:30,Bob,LOCK,PASS\n"), std::string::npos) << result.out;

  // A Quillet that the candidate makes anew may be tested already.
  WriteFile(board / "keys/door.mac", "$KEY_QL_FRESH OR $CLASS_SYSOP");
  WriteFile(root / "fresh.mac", "$FEMALE");
  out = Json({"preview", "keys/fresh.mac", (root / "fresh.mac").string()});
  EXPECT_EQ(out["existed"], false);
  ASSERT_EQ(out["ripple"].size(), 1u) << out.dump();
  EXPECT_EQ(out["ripple"][0]["quillet"], "DOOR");
  // Before, DOOR's check of a key of no Quillet was an error, and locked
  // even Sysop.
  EXPECT_EQ(out["ripple"][0]["gain"], json({"Sysop", "Alice"}));
}

// ---- keywords -------------------------------------------------------------------

TEST_F(WorkbenchTest, KeywordsNeedNoHostDirectory) {
  // Started without --dir, so the list has to come from the program itself and not from a board.
  RunResult text = RunProgram({"keywords"}, "", root, root);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("facts\n", 0), 0u);
  EXPECT_NE(text.out.find("operators (tightest first"), std::string::npos);
  json list = json::parse(RunProgram({"keywords", "--format", "json"}, "", root, root).out);
  // A group is added only when it differs from the one before. A group whose entries were split up
  // would appear twice, so the comparison checks the order and also that each group is in one
  // piece.
  std::vector<std::string> groups;
  for (const json& k : list["keywords"])
    if (groups.empty() || groups.back() != k["group"]) groups.push_back(k["group"]);
  EXPECT_EQ(groups, (std::vector<std::string>{"facts", "operators", "name tests", "literals"}));
}

// init makes a board on which the workbench passes at once, and never
// writes over a directory that holds anything.
TEST_F(WorkbenchTest, InitStartsABoardThatPassesAtOnce) {
  const RunResult made = RunProgram({"init", "boards/new"}, "", root, root);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  const fs::path dir = root / "boards/new";
  for (const char* file : {"VE_VO.MCV", "users.json", "README.md", "keys/adult.mac", "keys/board.test"})
    EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
  const std::vector<std::string> on{"--dir", dir.string(), "--now", kNow};
  struct Case {
    std::vector<std::string> args;
    std::string out;  // in standard output
  };
  const Case cases[] = {
      {{"lint"}, "0 errors, 0 warnings in 1 file\n"},
      {{"test"}, "4 passed, 0 failed"},
      {{"analyze"}, "QL_ADULT (keys/adult.mac): can pass and can lock"},
      {{"matrix"}, "USER   ADULT\nSysop  PASS\nAlice  PASS\nBob    LOCK\n"},
      {{"command", "Sysop", "/qlload list"}, "ADULT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = on;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunProgram(args, "", root, root);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // no warning of the set-up either
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  }
  // The directory is taken from --dir, as every path; one that holds anything
  // is refused and left as it was.
  ASSERT_EQ(RunProgram({"--dir", root.string(), "init", "other"}, "", board, root).status, 0);
  EXPECT_TRUE(fs::is_regular_file(root / "other/VE_VO.MCV"));
  const std::string users = ReadAll(dir / "users.json");
  const RunResult again = RunProgram({"init", "boards/new"}, "", root, root);
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err.rfind("quillets: will not start a board in " + dir.string() + ": it is not empty (it holds ", 0),
            0u)
      << again.err;
  EXPECT_EQ(ReadAll(dir / "users.json"), users);
  WriteFile(root / "plain", "x");
  EXPECT_EQ(RunProgram({"init", "plain"}, "", root, root).err,
            "quillets: will not start a board in " + (root / "plain").string() +
                ": it is no directory; give a new or empty directory\n");
}

TEST_F(WorkbenchTest, EveryCommandHasHelpWithAnExample) {
  for (const char* command : {"why", "lint", "test", "preview", "keywords"}) {
    SCOPED_TRACE(command);
    RunResult help = RunProgram({command, "--help"}, "", root, root);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Example"), std::string::npos) << help.out;
    // A format that does not exist must be refused with a single line and status 2, whichever of
    // the five commands is given it.
    RunResult bad = Run({command, "--format", "xml"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(Lines(bad.err).size(), 1u) << bad.err;
  }
}

}  // namespace

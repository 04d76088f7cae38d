// The program's command line, one voice for every command: global options
// before or after the command, one --format vocabulary, and every usage
// error one line in the program's own words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_board.h"

namespace {

using e2e::ExpectHostError;

// Runs the built program with its options in different places and with wrong arguments, then
// compares exit status, output and error text with fixed expectations. The first test hands
// RunProgram complete argument lists, because option order is what it examines. The two
// table-driven tests go through the fixture's Run, one for accepted --format values and one for
// rejected command lines. Both compare only the beginning of the text, so an expected string may
// stop early.
class CommandLineTest : public e2e::ProgramTest {};

TEST_F(CommandLineTest, GlobalOptionsStandBeforeOrAfterTheCommand) {
  const std::vector<std::string> board{"--dir", this->board.string(), "--audit", (root / "audit.log").string()};
  auto run = [&](std::vector<std::string> args) { return RunProgram(args, "", root, root); };
  std::vector<std::string> before = board;
  before.insert(before.end(), {"--now", "1995-03-15 14:30", "check", "Bob", "QL_ADULT"});
  std::vector<std::string> after = board;
  after.insert(after.end(), {"check", "Bob", "QL_ADULT", "--now", "1995-03-16 14:30"});
  std::vector<std::string> between{"check", "--dir",      this->board.string(), "Bob",
                                   "--now", "1995-03-16", "QL_ADULT",           "--quiet"};
  EXPECT_EQ(run(before).out, "QL_ADULT LOCK\n");
  const RunResult late = run(after);
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(late.out, "QL_ADULT PASS\n");  // his birthday
  const RunResult mixed = run(between);
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(mixed.out, "QL_ADULT PASS\n");
}

TEST_F(CommandLineTest, OneFormatVocabularyForEveryCommand) {
  // text and its other name table, csv where the output is a table, json
  // everywhere; before or after the command; ignoring case.
  struct Case {
    std::vector<std::string> args;
    const char* starts;  // the output's beginning
  };
  const Case cases[] = {
      {{"check", "Bob", "QL_ADULT", "--format", "text"}, "QL_ADULT LOCK\n"},
      {{"check", "Bob", "QL_ADULT", "--format", "TABLE"}, "QL_ADULT LOCK\n"},
      {{"check", "Bob", "QL_ADULT", "--format", "csv"}, "user,key,result\nBob,QL_ADULT,LOCK\n"},
      {{"--format", "json", "check", "Bob", "QL_ADULT"}, "{"},
      {{"matrix", "--format", "text"}, "USER "},
      {{"--format", "csv", "matrix"}, "user,CLUB,BANK,ADULT\n"},
      {{"why", "Bob", "ADULT", "--format", "table"}, "QL_ADULT LOCK\n"},
      {{"why", "Bob", "ADULT", "--format", "json"}, "{"},
      {{"lint", "--format", "text"}, "0 errors"},
      {{"lint", "--format", "json"}, "{"},
      {{"keywords", "--format", "csv"}, "group,infix,rpn,code,opcode,does,example\nfacts,$AGE,"},
      {{"--format", "text", "keywords"}, "facts\n"},
  };
  for (const Case& c : cases) {
    // Each case needs at least two words, since args[0] and args[1] are read without a check.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    // rfind with position 0 can match only at the very start, so a match later in the output does
    // not count.
    EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << result.out;
  }
}

TEST_F(CommandLineTest, OptionErrorsAreOneLineInTheProgramsWords) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The case that passes --now once expects "given 2 times", so it depends on Run supplying one as
  // well.
  const Case cases[] = {
      {{"check", "Bob", "QL_ADULT", "--format", "xml"},
       "quillets: --format xml: no such output form; give --format text (also called table), csv or json"},
      // No numeric aliases of the forms.
      {{"matrix", "--format", "1"}, "quillets: --format 1: no such output form"},
      {{"why", "Bob", "ADULT", "--format", "csv"},
       "quillets: --format csv: why prints no table; give --format text (also called table) or json"},
      {{"--format", "csv", "test"}, "quillets: --format csv: test prints no table"},
      {{"command", "Sysop", "/qlload", "list", "--format", "json"}, "quillets: command takes no --format"},
      {{"matrix", "--now"}, "quillets: --now needs TIME: fix the clock at \"YYYY-MM-DD[ HH:MM[:SS]]\""},
      {{"matrix", "--now", "1995-03-15"}, "quillets: --now is given 2 times; give it once"},
      {{"matrix", "--bogus"}, "quillets: unknown option --bogus for matrix; run quillets matrix --help"},
      {{"matrix", "extra"}, "quillets: one word too many for matrix: \"extra\""},
      {{"bogus"}, "quillets: unknown command \"bogus\"; give one of check, command, console, matrix, why"},
      {{}, "quillets: give a command: one of check, command"},
      {{"why", "Bob"}, "quillets: why needs KEY, a key (QL_ADULT) or a Quillet's name (ADULT)"},
  };
  for (const Case& c : cases) {
    // One case has no arguments at all, so the expected message labels the case instead of
    // args[0].
    SCOPED_TRACE(c.says);
    const RunResult result = Run(c.args);
    ExpectHostError(result, "run quillets");
    EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << result.err;
    // These fragments may not appear anywhere in the error text, including the part after the
    // compared beginning.
    for (const char* library : {"FAILED", "not expected", "required", "Check ", "->"})
      EXPECT_EQ(result.err.find(library), std::string::npos) << result.err;
  }
}

}  // namespace

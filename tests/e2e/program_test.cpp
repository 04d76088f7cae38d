// End-to-end tests of the quillets program: the built program and module run
// on host directories made for each test, with a fixed clock and the audit
// trail written to a file that the test reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_board.h"
#include "tests/support/programs.h"

namespace {

using namespace e2e;  // NOLINT(google-build-using-namespace): the tests' own board

// A dump line of code words (" 40, 1, 18, 13,") as a listing.
std::string DumpListing(const std::string& line) {
  // A dump line ends with a comma and has a space before each number. Pieces made only of spaces
  // are skipped, because std::stoi throws when it finds no digits; it skips leading spaces itself.
  // " 40, 1, 18, 13," gives the four words 40, 1, 18 and 13, which Listing turns into "SV_AGE
  // OP_PUSHNUM 18 OP_GE": 18 is the operand of the word before it, not an opcode.
  std::vector<int32_t> words;
  std::istringstream in(line);
  for (std::string word; std::getline(in, word, ',');)
    if (word.find_first_not_of(' ') != std::string::npos) words.push_back(std::stoi(word));
  return Listing(words.data(), static_cast<int>(words.size()));
}

// ---- Start-up ---------------------------------------------------------------

TEST_F(ProgramTest, StartupLoadsInSearchOrderAndListsNewestFirst) {
  // The whole sysop line is passed here as one argument. Other tests pass "/qlload" and "list"
  // separately, and both forms must reach the handler as the same line.
  RunResult result = Run({"command", "Sysop", "/qlload list"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "list Quillets\n   CLUB\n   BANK\n   ADULT\n");
  // The comparison covers the complete trail, so an extra or missing start-up entry fails too. The
  // load order here, ADULT, BANK, CLUB, is the exact reverse of the list printed above. Each entry
  // is the summary, a tab and the detail.
  EXPECT_EQ(Audit(), (std::vector<std::string>{
                         "Quillets initializing\tVE_VO",
                         "QLLOAD Initialization\tQuillets",
                         "QLLOAD ADULT\tLoading a new Quillet.",
                         "QLLOAD BANK\tLoading a new Quillet.",
                         "QLLOAD CLUB\tLoading a new Quillet.",
                         "QLLOAD Complete\tQuillets",
                     }));
}

// Where KEYFILES puts its directory part decides the paths the loader gets.
TEST_F(ProgramTest, KeyFileDirectoryForms) {
  struct Case {
    const char* keyFiles;
    const char* fileAt;    // where the one macro file lies in the board
    const char* expected;  // the audit entry of its load
  };
  const Case cases[] = {
      {"keys\\*.mac", "keys/solo.mac", "QLLOAD SOLO\tLoading a new Quillet."},
      {"keys/*.mac", "keys/solo.mac", "QLLOAD SOLO\tLoading a new Quillet."},
      {"*.mac", "solo.mac", "QLLOAD SOLO\tLoading a new Quillet."},
      // A backslash anywhere wins over a later slash: the directory part is
      // "a\", so the path handed to the loader names a file that is not there.
      {"a\\b/*.mac", "a/b/solo.mac", "VE_VO ERROR!\tCould not open a\\solo.mac"},
      // A drive letter is no directory part: the path is the bare name.
      {"D:*.MAC", "solo.mac", "QLLOAD SOLO\tLoading a new Quillet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyFiles);
    // Each case must start with its own macro file as the only one to find, so the files of
    // earlier cases go first. The old audit log goes too, so that the fixed indexes below count
    // from this run's first entry. Removing a path that does not exist is no error for these
    // calls.
    fs::remove_all(board / "keys");
    fs::remove(board / "solo.mac");
    fs::remove(root / "audit.log");
    WriteFile(board / "VE_VO.MCV", Options(c.keyFiles));
    WriteFile(board / c.fileAt, "$MALE");
    // The printed PASS or LOCK is not examined; the check is only a way to make the program start
    // and load. Exit status 0 is expected even for the case whose load fails.
    RunResult result = Run({"check", "Sysop", "QL_SOLO"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> audit = Audit();
    ASSERT_GE(audit.size(), 4u);
    // Entries 0 and 1 are the two initialization lines, so entry 2 belongs to the single macro
    // file and entry 3 closes the loading. "Complete" comes right after a failed load as well.
    EXPECT_EQ(audit[2], c.expected);
    EXPECT_EQ(audit[3], "QLLOAD Complete\tQuillets");
    fs::remove_all(board / "a");
  }
}

// Bad macro files are the module's to report: infix errors on the audit
// trail, rejected RPN tokens on the host's console.
TEST_F(ProgramTest, BadMacroFileIsNoErrorOfTheHost) {
  WriteFile(board / "keys/broken.mac", "($AGE > 18");
  WriteFile(board / "keys/odd.mac", "$RPN $age ( 18 ge");
  // --quiet: the problem lines on standard error are the workbench tests'.
  RunResult result = Run({"--quiet", "check", "Sysop", "QL_BROKEN", "QL_ODD", "QL_ADULT"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Neither compiled cleanly, so both lock, whatever compiled before the error.
  EXPECT_EQ(result.out, "QL_BROKEN LOCK\nQL_ODD LOCK\nQL_ADULT PASS\n");
  std::vector<std::string> audit = Audit();
  EXPECT_NE(std::find(audit.begin(), audit.end(), "VE_VO ERROR!\tMissing close parenthesis at character 11"),
            audit.end());
  EXPECT_EQ(ReadAll(root / "console.log"), "ERROR!:   Skipping unknown token: (\n");

  // --console - puts the console on standard error.
  result =
      RunProgram({"--dir", board.string(), "--now", kNow, "--audit", "-", "--console", "-", "check", "Sysop", "QL_ODD"},
                 "", root, root);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("ERROR!:   Skipping unknown token: (\n"), std::string::npos);
  EXPECT_NE(result.err.find(std::string(kStamp) + "QLLOAD ODD\tLoading a new Quillet.\n"), std::string::npos);
}

// ---- The sysop command ------------------------------------------------------

TEST_F(ProgramTest, QlloadFormsPrintExactly) {
  struct Case {
    const char* line;
    const char* out;
  };
  // The command word and "list" match in either case. "list" counts only when it stands alone:
  // with a second word the line is refused, and just the first word is quoted back. With no
  // argument the quoted word is empty, which leaves two spaces at the end of that line.
  const Case cases[] = {
      {"/qlload list", "list Quillets\n   CLUB\n   BANK\n   ADULT\n"},
      {"/QLLOAD List", "list Quillets\n   CLUB\n   BANK\n   ADULT\n"},
      {"/qlload keys/bank.mac", "loading keys/bank.mac\nQL(RE)LOAD BANK\n"},
      {"/qlload nope.mac", "loading nope.mac\nVE_VO ERROR!  Could not open nope.mac\n"},
      {"/qlload list extra",
       "\nUnknown /qlload command:  list\n"
       "/qlload filename, /qlload list, /qlload dump, /qlload debug\n"},
      {"/qlload",
       "\nUnknown /qlload command:  \n"
       "/qlload filename, /qlload list, /qlload dump, /qlload debug\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Every case is a new run of the program, so reloading BANK in one case cannot change the list
    // that another expects.
    RunResult result = Run({"command", "Sysop", c.line});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
}

TEST_F(ProgramTest, QlloadDumpShowsCodeWordsAndStrings) {
  RunResult result = Run({"command", "Sysop", "/qlload", "dump"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = Lines(result.out);
  // Nine lines are one header, a name line and a code line for each of three Quillets, and two
  // lines for the strings. The ASSERT stops the test before the indexes below could go out of
  // range.
  ASSERT_EQ(lines.size(), 9u) << result.out;
  EXPECT_EQ(lines[0], "dump Quillets");
  EXPECT_EQ(lines[1], "dumping CLUB");
  // The operands 0 and 1 are indexes into the string stack dumped at the end, where 00 is QL_ADULT
  // and 01 is SYSOP. CLUB thus asks for both keys, and the first of them is itself answered by a
  // Quillet.
  EXPECT_EQ(DumpListing(lines[2]), "OP_PUSHSTR 0 SV_KEY OP_PUSHSTR 1 SV_KEY OP_AND");
  EXPECT_EQ(lines[3], "dumping BANK");
  EXPECT_EQ(DumpListing(lines[4]), "SV_CREDITS OP_PUSHNUM 1000 OP_GE");
  EXPECT_EQ(lines[5], "dumping ADULT");
  EXPECT_EQ(DumpListing(lines[6]), "SV_AGE OP_PUSHNUM 18 OP_GE");
  EXPECT_EQ(lines[7], "dumping string stack");
  EXPECT_EQ(lines[8], " 00=|QL_ADULT|, 01=|SYSOP|,");
  // The words themselves, as the sysop sees them.
  EXPECT_EQ(lines[6], " 40, 1, 18, 13,");
}

TEST_F(ProgramTest, DebugTogglesAndTracesKeyChecks) {
  RunResult result =
      Run({"console", "--user", "Sysop"}, "/qlload debug\n.check QL_ADULT\n/qlload debug\n.check QL_ADULT\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "QLDEBUG now ON\nQL_ADULT PASS\nQLDEBUG now OFF\nQL_ADULT PASS\n");
  std::vector<std::string> audit = AuditAfterStartup();
  ASSERT_GE(audit.size(), 4u);
  EXPECT_EQ(audit.front(), "QLDEBUG now ON\tqldebug");
  EXPECT_EQ(audit[1], "lock=|QL_ADULT|\tqldebug");
  EXPECT_EQ(audit[2], "QL RUN ADULT\tqldebug");
  EXPECT_EQ(audit.back(), "QLDEBUG now OFF\tqldebug");
  // The second check runs with the trace off: nothing between the two toggles
  // but the first check's trace.
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "lock=|QL_ADULT|\tqldebug"), 1);
}

TEST_F(ProgramTest, ReloadThroughAnotherSpellingKeepsThePlace) {
  WriteFile(board / "other/adult.mac", "$AGE < 18");
  RunResult result = Run({"console", "--user", "Sysop"},
                         ".check QL_ADULT\n/qlload KEYS\\ADULT.MAC\n/qlload other\\Adult.Mac\n"
                         ".check QL_ADULT\n/qlload list\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "QL_ADULT PASS\n"
            "loading KEYS\\ADULT.MAC\nQL(RE)LOAD ADULT\n"
            "loading other\\Adult.Mac\nQL(RE)LOAD ADULT\n"
            "QL_ADULT LOCK\n"
            "list Quillets\n   CLUB\n   BANK\n   ADULT\n");
  std::vector<std::string> audit = AuditAfterStartup();
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "QL(RE)LOAD ADULT\tReloading Quillet."), 2);
}

// Reloads that fill the string stack reclaim it and move the names; a
// nested check answers as the Quillet its name names after the move, with
// the trace on or off. GATE2's name comes to the place GATE1's first name
// had, which a check of GATE1 asked for before.
TEST_F(ProgramTest, NestedCheckAfterTheStringStackIsReclaimed) {
  fs::remove_all(board / "keys");
  WriteFile(board / "keys/open.mac", "$DAYS >= 0");
  WriteFile(board / "keys/closed.mac", "$DAYS < 0");
  WriteFile(board / "keys/gate1.mac", "$KEY_QL_OPEN");
  WriteFile(board / "keys/gate2.mac", "$KEY_QL_CLOSED");
  WriteFile(board / "alt/gate1.mac", "$KEY_QL_CLOSED");
  std::string filler;
  for (int i = 0; i < 285; ++i) filler += "$KEY_A|";  // 1,995 bytes
  WriteFile(board / "keys/zfiller.mac", filler);
  std::string reloads = ".user Sysop\n/qlload alt/gate1.mac\n";
  for (int i = 0; i < 57; ++i) reloads += "/qlload keys/zfiller.mac\n";
  for (const char* trace : {"", "/qlload debug\n"}) {
    SCOPED_TRACE(trace);
    fs::remove(root / "audit.log");
    const RunResult result = Run({"--quiet", "console"}, ".user Bob\n.check QL_GATE1\n" + reloads + trace +
                                                             ".user Bob\n.check QL_GATE2 QL_CLOSED\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> out = Lines(result.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), "QL_GATE1 PASS");
    EXPECT_EQ(std::vector<std::string>(out.end() - 2, out.end()),
              (std::vector<std::string>{"QL_GATE2 LOCK", "QL_CLOSED LOCK"}));
    const std::vector<std::string> audit = Audit();
    const auto asked = std::find(audit.begin(), audit.end(), "lock=|QL_CLOSED|\tqldebug");
    if (*trace != '\0') {
      ASSERT_NE(asked, audit.end());
      EXPECT_EQ(*(asked + 1), "QL RUN CLOSED\tqldebug");
    }
  }
}

TEST_F(ProgramTest, UserWithoutTheCommandKeyIsRefused) {
  RunResult result = Run({"command", "Bob", "/qlload", "list"});
  // A refusal still counts as the handler taking the line, so the exit status is 0 and not the 1
  // of a line that nobody handles.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "You do not have access to /qlload\n");
}

// ---- The commands -----------------------------------------------------------

TEST_F(ProgramTest, CheckPrintsEachKeyAsGiven) {
  RunResult result = Run({"check", "bob", "QL_ADULT", "ql_bank", "SYSOP", "QL_CLUB", "QL_NONE"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "QL_ADULT LOCK\nql_bank LOCK\nSYSOP LOCK\nQL_CLUB LOCK\nQL_NONE LOCK\n");
  // A key with the Quillet prefix but no Quillet behind it prints LOCK like any other and leaves
  // an error on the trail. QL_NONE is checked last, so its error is the last entry.
  EXPECT_EQ(Audit().back(), "VE_VO ERROR!\twhat is QL_NONE");
  // A user can also be given by number, counted from 0: here 0 is Sysop, who passes what Bob
  // failed.
  result = Run({"check", "0", "QL_ADULT", "ql_bank", "sysop", "QL_CLUB"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "QL_ADULT PASS\nql_bank PASS\nsysop PASS\nQL_CLUB PASS\n");
}

TEST_F(ProgramTest, CommandExitStatusSaysWhetherAHandlerTookTheLine) {
  RunResult result = Run({"command", "Sysop", "hello", "world"});
  // No handler took the line, and that shows in the exit status alone: nothing is printed on
  // either stream.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  result = Run({"command", "Sysop", "/qlload", "nope.mac"});
  // The load fails, but /qlload did take the line, so the status is 0. It tells whether the line
  // was handled, not whether the command succeeded.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "loading nope.mac\nVE_VO ERROR!  Could not open nope.mac\n");
}

TEST_F(ProgramTest, MatrixHasOneColumnPerQuilletNewestFirst) {
  RunResult result = Run({"matrix"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "USER   CLUB  BANK  ADULT\n"
            "Sysop  PASS  PASS  PASS\n"
            "Bob    LOCK  LOCK  LOCK\n");
}

TEST_F(ProgramTest, ConsoleServesLinesAndHostCommands) {
  // Moving the clock to 16 March turns Bob's QL_ADULT from LOCK to PASS, since his age is worked
  // out from the current date and reaches 18. The matrix shows the same change, while CLUB stays
  // locked for him because it also needs SYSOP. "not a command" leaves no output, and the list
  // after .quit must not appear.
  RunResult result = Run({"console"},
                         "/qlload list\n"
                         ".user Bob\n"
                         "/qlload list\n"
                         ".check QL_ADULT\n"
                         ".now 1995-03-16 00:00\n"
                         ".check QL_ADULT\n"
                         "not a command\n"
                         ".user nobody\n"
                         ".matrix\n"
                         ".quit\n"
                         "/qlload list\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "list Quillets\n   CLUB\n   BANK\n   ADULT\n"
            "You do not have access to /qlload\n"
            "QL_ADULT LOCK\n"
            "now 1995-03-16 00:00:00 (Thursday)\n"
            "QL_ADULT PASS\n"
            "USER   CLUB  BANK  ADULT\n"
            "Sysop  PASS  PASS  PASS\n"
            "Bob    LOCK  LOCK  PASS\n");
  // The unknown user is the one error; the console goes on after it.
  ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_NE(result.err.find("nobody"), std::string::npos);
}

TEST_F(ProgramTest, ConsoleHelpListsTheHostCommands) {
  // The input ends without .quit, so this also checks that the end of input closes the console
  // with status 0.
  RunResult result = Run({"console"}, ".help\n");
  EXPECT_EQ(result.status, 0);
  for (const char* command : {".user", ".check", ".now", ".matrix", ".help", ".quit"})
    EXPECT_NE(result.out.find(command), std::string::npos) << command;
}

TEST_F(ProgramTest, HelpDescribesEveryCommand) {
  RunResult result = Run({"--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* command : {"check", "command", "console", "matrix", "Example"})
    EXPECT_NE(result.out.find(command), std::string::npos) << command;
  for (const char* command : {"check", "command", "console", "matrix"}) {
    SCOPED_TRACE(command);
    result = Run({command, "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Example"), std::string::npos) << result.out;
  }
}

// ---- Host errors ------------------------------------------------------------

TEST_F(ProgramTest, BadNowIsAnError) {
  for (const char* now :
       {"1995-03-1", "1995-03-15 ", "1995-02-29 10:00", "1995-03-15 24:00", "95-03-15 10:00", "1995-03-15 10:00:60",
        "1995-3-15 10:00", "1995-03-15 10:00 ", "1979-12-31 23:59", "1995-04-31 10:00"}) {
    SCOPED_TRACE(now);
    ExpectHostError(RunProgram({"--dir", board.string(), "--now", now, "check", "Sysop", "X"}, "", root, root), now);
  }
  RunResult leap =
      RunProgram({"--dir", board.string(), "--now", "1996-02-29 10:00:59", "--audit", "-", "check", "Sysop", "SYSOP"},
                 "", root, root);
  EXPECT_EQ(leap.status, 0) << leap.err;
}

TEST_F(ProgramTest, UnknownUserIsAnError) {
  for (const char* command : {"check", "command"}) {
    SCOPED_TRACE(command);
    ExpectHostError(Run({command, "Nobody", "QL_ADULT"}), "Nobody");
  }
  // The board has users 0 and 1, so 2 is the first number past the end. The quotes in the expected
  // text keep a stray digit elsewhere in the message from matching.
  ExpectHostError(Run({"check", "2", "QL_ADULT"}), "\"2\"");
  ExpectHostError(Run({"console", "--user", "Nobody"}), "Nobody");
}

TEST_F(ProgramTest, BadHostDirectoryFilesAreErrors) {
  struct Case {
    const char* file;
    const char* text;      // null: the file is removed
    const char* mentions;  // what the one error line must name
  };
  const Case cases[] = {
      {"VE_VO.MCV", nullptr, "VE_VO.MCV"},
      {"VE_VO.MCV", "CMDKEY {SYSOP\n", "VE_VO.MCV"},
      {"VE_VO.MCV", "A {x}\nCMDKEY {SYSOP}\nB {x}\nKEYPFX {QL_}\nKEYFILES {keys/*.mac}\n", "NOPGDEF"},
      {"VE_VO.MCV", "A {x}\nCMDKEY {SYSOP}\n", "option 4 KEYPFX is missing"},
      // Entries left out before a named one: the names do not count, the order does.
      {"VE_VO.MCV", "QLUNUSED1 {x}\nCMDKEY {SYSOP}\nKEYPFX {QL_}\n",
       "VE_VO.MCV: the entries are read in order, by number, not by name: entry 3 is KEYPFX, which the module "
       "reads as entry 4; give entries 1 to 3 before it (3 entries in the file;"},
      {"VE_VO.MCV", "CMDKEY {SYSOP}\nKEYPFX {QL_}\nKEYFILES {*.mac}\nNOPGDEF {LOCK}\n",
       "entry 1 is CMDKEY, which the module reads as entry 2; give entry 1 before it"},
      {"VE_VO.MCV", "", "option 2 CMDKEY is missing"},
      {"users.json", nullptr, "users.json"},
      {"users.json", "{ \"users\": [ { \"name\": \"Sysop\", } ] }", "users.json"},
      {"users.json", "{ \"users\": [ { \"name\": \"Sysop\", \"days\": 70000 } ] }", "days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + (c.text != nullptr ? c.text : "(none)"));
    WriteFile(board / "VE_VO.MCV", Options("keys/*.mac"));
    WriteFile(board / "users.json", kUsers);
    if (c.text == nullptr)
      fs::remove(board / c.file);
    else
      WriteFile(board / c.file, c.text);
    ExpectHostError(Run({"matrix"}), c.mentions);
  }
}

// Every path of the command line, an operand or an option's, is taken from
// the host directory, never from where the program started (here root, the
// board's parent, which holds a decoy of each file); a Quillet's name names
// its macro file; a path that names nothing is named in full.
TEST_F(ProgramTest, EveryRelativePathIsTakenFromTheHostDirectory) {
  const std::string zed = R"({ "users": [ { "name": "Zed", "keys": ["SYSOP"] } ] })";
  fs::create_directories(board / "lib");
  fs::copy_file(QUILLETS_MODULE_FILE, board / "lib/VE_VO.so");
  for (const fs::path& dir : {board, root}) {
    const bool decoy = dir == root;
    WriteFile(dir / "zed.json", decoy ? "not json" : zed);
    WriteFile(dir / "cand.mac", decoy ? "$AGE >=" : "$AGE >= 99");
    WriteFile(dir / "mine.test", decoy ? "NOSUCH Bob PASS\n" : "ADULT Sysop PASS\nADULT Bob LOCK\n");
  }
  const std::vector<std::string> start{"--dir", board.string(), "--now", kNow};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;      // in standard output
    std::string written;  // a file the run leaves in the host directory
  };
  const Case cases[] = {
      {{"--users", "zed.json", "check", "Zed", "SYSOP"}, 0, "SYSOP PASS\n", ""},
      {{"--module", "lib/VE_VO.so", "--audit", "-", "check", "Bob", "QL_ADULT"}, 0, "QL_ADULT LOCK\n", ""},
      {{"--audit", "mine.log", "check", "Bob", "QL_ADULT"}, 0, "QL_ADULT LOCK\n", "mine.log"},
      {{"--console", "mine-console.log", "--audit", "-", "check", "Bob", "QL_ADULT"}, 0, "", "mine-console.log"},
      {{"report", "--out", "page.html"}, 0, "wrote page.html", "page.html"},
      {{"lint", "cand.mac"}, 0, "0 errors, 0 warnings in 1 file", ""},
      {{"lint", "QL_ADULT"}, 0, "0 errors, 0 warnings in 1 file", ""},
      {{"test", "mine.test"}, 0, "2 passed, 0 failed", ""},
      {{"preview", "keys/adult.mac", "cand.mac"}, 0, "-1 lose: Sysop", ""},
      {{"preview", "ADULT", "cand.mac"}, 0, "-1 lose: Sysop", ""},
      {{"analyze", "cand.mac"}, 0, "CAND", ""},
      {{"diff", "keys/adult.mac", "cand.mac"}, 1, "NEW no longer admits", ""},
      {{"diff", "QL_ADULT", "cand.mac"}, 1, "NEW no longer admits", ""},
      {{"command", "Sysop", "/qlload cand.mac"}, 0, "loading cand.mac\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = start;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunProgram(args, "", root, root);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_TRUE(c.written.empty() || fs::exists(board / c.written)) << c.written;
  }

  // The same paths where nothing is: the error names the full path tried.
  const std::string gone = (board / "gone").string();
  const std::vector<std::vector<std::string>> missing{
      {"--users", "gone/u.json", "matrix"},
      {"--module", "gone/VE_VO.so", "matrix"},
      {"--audit", "gone/a.log", "check", "Bob", "QL_ADULT"},
      {"--console", "gone/c.log", "check", "Bob", "QL_ADULT"},
      {"report", "--out", "gone/page.html"},
      {"lint", "gone/x.mac"},
      {"test", "gone/x.test"},
      {"preview", "keys/adult.mac", "gone/x.mac"},
      {"analyze", "gone/x.mac"},
      {"diff", "gone/x.mac", "cand.mac"},
      {"diff", "keys/adult.mac", "gone/x.mac"},
  };
  for (const std::vector<std::string>& words : missing) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    std::vector<std::string> args = start;
    args.insert(args.end(), words.begin(), words.end());
    const RunResult result = RunProgram(args, "", root, root);
    EXPECT_NE(result.status, 0);
    EXPECT_NE((result.err + result.out).find(gone + "/"), std::string::npos) << result.err << result.out;
  }
}

TEST_F(ProgramTest, ModuleThatCannotBeLoadedIsAnError) {
  ExpectHostError(Run({"--module", "no/such/VE_VO.so", "matrix"}), "no/such/VE_VO.so");
  // Unlike the path above, this file exists but is plain text, so the failure comes from its
  // contents. The error must still name the module as it was given.
  WriteFile(root / "fake.so", "not a shared object");
  ExpectHostError(Run({"--module", "fake.so", "matrix"}), "fake.so");
}

TEST_F(ProgramTest, UsageErrorsAreOneLine) {
  // No command, an unknown command, and a check without any key: all three must point the user to
  // --help.
  ExpectHostError(Run({}), "--help");
  ExpectHostError(Run({"frobnicate"}), "--help");
  ExpectHostError(Run({"check", "Sysop"}), "--help");
}

// ---- The module and the bundled board ---------------------------------------

// The host's three entry points and the tools' read-only view, nothing else.
TEST(ModuleFile, ExportsTheThreeEntryPointsAndTheToolsView) {
  std::string command = std::string("nm -D --defined-only ") + QUILLETS_MODULE_FILE;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    fields >> address >> kind >> name;
    if (!name.empty()) names.push_back(name);
  }
  EXPECT_EQ(pclose(pipe), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_INIT__QL", "_QL_GLOBAL", "_QL_PSUEDOKEY", "_QL_TOOLS"}));
}

TEST(ExampleBoard, StartsCleanAndAnswersEveryQuillet) {
  char pattern[] = "/tmp/quillets-board-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  const fs::path audit = scratch / "audit.log";
  RunResult result = RunProgram(
      {"--dir", std::string(QUILLETS_SOURCE_DIR) + "/examples/bbs", "--now", kNow, "--audit", audit.string(), "matrix"},
      "", scratch, scratch);
  EXPECT_EQ(result.status, 0) << result.err;
  // Every macro file compiles without a message on the console or an error
  // on the audit trail.
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadAll(audit).find("VE_VO ERROR!"), std::string::npos) << ReadAll(audit);
  std::vector<std::string> rows = Lines(result.out);
  ASSERT_EQ(rows.size(), 9u) << result.out;  // the header and eight users
  EXPECT_EQ(rows[0].rfind("USER", 0), 0u);
  fs::remove_all(scratch);
}

}  // namespace

// The program within its bounds: it reads no more of a file than it uses, and
// no more than a stated size of any file; it follows no link to the host's
// own output files and writes into none of its input files; no name it
// prints drives the terminal; its JSON is always valid.
#include <gtest/gtest.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/program_board.h"
#include "tests/support/messages.h"

namespace {

using namespace e2e;  // NOLINT(google-build-using-namespace): the tests' own board

class BoundsTest : public ProgramTest {
 protected:
  // A run on the board with the audit trail in its default place, audit.log
  // in the host directory, and the console on standard error.
  RunResult RunWithDefaultSinks(const std::vector<std::string>& args) {
    std::vector<std::string> full{"--dir", board.string(), "--now", kNow};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full, "", root, root);
  }
};

// A macro file of a gigabyte (sparse: it takes no room on the disk) costs no
// more to start up with, or to lint, than a small one: the module reads 2,047
// bytes of it, and so does everything else.
TEST_F(BoundsTest, AHugeMacroFileIsReadNoFurtherThanTheModuleReads) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's own memory would be measured";
  // Blanks up to the 2,047 characters the module reads (a zero byte among
  // them would make the load faulty); the zero bytes behind are never read.
  WriteFile(board / "keys/huge.mac", "$AGE >= 18" + std::string(2037, ' '));
  fs::resize_file(board / "keys/huge.mac", std::uintmax_t{1} << 30);
  const RunResult check = Run({"check", "Sysop", "QL_HUGE"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "QL_HUGE PASS\n");
  const RunResult lint = Run({"lint", "keys/huge.mac"});
  EXPECT_NE(lint.out.find("the file has 1073741824 bytes; the module compiles only the first 2047"), std::string::npos)
      << lint.out;
  // Reading the file whole would take a gigabyte.
  EXPECT_LT(check.peakKilobytes, 200 * 1024);
  EXPECT_LT(lint.peakKilobytes, 200 * 1024);
}

// Expectation files and candidates have a size past which they are refused
// before more is read: one error line, exit status 2.
TEST_F(BoundsTest, InputsPastTheirLimitAreRefused) {
  std::string cases;
  while (cases.size() <= (size_t{4} << 20)) cases += "ADULT Sysop PASS\n";
  WriteFile(board / "keys/big.test", cases);
  ExpectHostError(Run({"test", "keys/big.test"}),
                  "keys/big.test: the expectation file is larger than 4 MiB, the most test reads of "
                  "one file; split its cases over several files");

  std::string candidate = "$AGE >= 18";
  candidate.resize((64 << 10) + 1, ' ');
  ExpectHostError(RunProgram(Arguments({"preview", "keys/adult.mac", "-"}), candidate, root, root),
                  "the candidate on standard input is larger than 64 KiB, the most preview reads");
  WriteFile(root / "candidate.mac", candidate);
  ExpectHostError(Run({"preview", "keys/adult.mac", (root / "candidate.mac").string()}),
                  "candidate.mac is larger than 64 KiB");
  // A console line past 64 KiB is left out, with one error line; the next is read.
  const RunResult console = RunProgram(Arguments({"console", "--user", "Sysop"}),
                                       std::string((64 << 10) + 1, 'a') + "\n.check SYSOP\n", root, root);
  EXPECT_EQ(console.out, "SYSOP PASS\n");
  EXPECT_EQ(console.err,
            "quillets: an input line is longer than 65536 bytes, the most the console reads of "
            "one line; it is left out\n");

  // At the limit the candidate is read, and the module compiles its first 2047 bytes.
  const RunResult within = RunProgram(Arguments({"preview", "keys/adult.mac", "-"}), candidate.substr(1), root, root);
  EXPECT_EQ(within.status, 0) << within.err;
}

// audit.log in the host directory, and a console file there, are written
// only as regular files reached without a symbolic link: whoever may place
// files on the board cannot send the module's entries into another file.
// A link elsewhere, named on the command line, is the sysop's own choice.
TEST_F(BoundsTest, OutputFilesInTheHostDirectoryFollowNoLink) {
  WriteFile(root / "profile", "# the sysop's shell profile\n");
  WriteFile(board / "keys/odd.mac", "$AGE >= ;{echo,pwned};");  // its error entry quotes the text
  fs::create_symlink(root / "profile", board / "audit.log");
  ExpectHostError(RunWithDefaultSinks({"check", "Sysop", "QL_ODD"}),
                  "the audit file audit.log is a symbolic link, which the host does not follow in "
                  "its own directory; remove the link, or name the file with --audit");
  ExpectHostError(RunWithDefaultSinks({"--audit", (board / "audit.log").string(), "check", "Sysop", "QL_ODD"}),
                  "is a symbolic link");
  fs::create_symlink(root / "profile", board / "console.log");
  ExpectHostError(
      RunWithDefaultSinks({"--audit", "-", "--console", (board / "console.log").string(), "check", "Sysop", "QL_ODD"}),
      "is a symbolic link, which the host does not follow in its own directory; remove "
      "the link, or name the file with --console");
  fs::remove(board / "audit.log");
  fs::create_directory(board / "audit.log");
  ExpectHostError(RunWithDefaultSinks({"check", "Sysop", "QL_ODD"}), "the audit file audit.log");
  EXPECT_EQ(ReadAll(root / "profile"), "# the sysop's shell profile\n");

  fs::create_symlink(root / "elsewhere.log", root / "link.log");
  const RunResult linked = RunWithDefaultSinks({"--audit", (root / "link.log").string(), "check", "Sysop", "QL_ODD"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_NE(ReadAll(root / "elsewhere.log").find(ERROR_SUMMARY), std::string::npos);
}

// The expectation files and the module are input files too: neither
// --audit nor --console writes into them.
TEST_F(BoundsTest, OutputFilesMayNotBeTheExpectationFilesOrTheModule) {
  WriteFile(board / "keys/board.test", "ADULT Sysop PASS\n");
  fs::copy_file(QUILLETS_MODULE_FILE, root / "VE_VO.so");
  const std::string module = (root / "VE_VO.so").string();
  const auto size = fs::file_size(module);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--audit", (board / "keys/board.test").string()},
       "the expectation file keys/board.test; the host does not write into its own input files"},
      {{"--console", (board / "keys/board.test").string()}, "is the expectation file keys/board.test"},
      {{"--audit", module}, "is the module " + module + "; the host does not write"},
      {{"--console", module}, "is the module"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--dir", board.string(), "--now", kNow, "--module", module};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"check", "Sysop", "QL_ADULT"});
    SCOPED_TRACE(c.args[1]);
    ExpectHostError(RunProgram(args, "", root, root), c.message);
  }
  EXPECT_EQ(ReadAll(board / "keys/board.test"), "ADULT Sysop PASS\n");
  EXPECT_EQ(fs::file_size(module), size);
}

// A carriage return in a file's name cannot forge a line of the listing, and
// an escape sequence in a file's name or the audit path reaches neither
// preview's table nor the problem summary.
TEST_F(BoundsTest, NamesCannotForgeLinesOrDriveTheTerminal) {
  WriteFile(board / "keys/cr\rQL_FAKE PASS.mac", "$AGE >= 18");
  const RunResult list = Run({"command", "Sysop", "/qlload list"});
  EXPECT_EQ(list.status, 0) << list.err;
  std::string row = Filled(MSG_LIST_ROW, {"CR\\rQL_FAKE PASS"});  // the host sends its \r as a line end
  row.back() = '\n';
  EXPECT_NE(list.out.find("\n" + row), std::string::npos) << list.out;
  for (const std::string& line : Lines(list.out)) EXPECT_NE(line, "QL_FAKE PASS");

  const std::string evil = "keys/\x1b]0;PWNED\x07\x1b[2J.mac";
  WriteFile(board / evil, "$AGE >= 18");
  WriteFile(board / "keys/broken.mac", "$AGE >= (");
  const RunResult preview = RunProgram(Arguments({"preview", evil, "-"}), "$AGE >= 21", root, root);
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_NE(preview.out.find("QL_\\x1b]0;PWNED\\x07\\x1b[2J at "), std::string::npos) << preview.out;
  const std::string audit = (root / "a\x1b[2J.log").string();
  const RunResult summary =
      RunProgram({"--dir", board.string(), "--now", kNow, "--audit", audit, "check", "Sysop", "SYSOP"}, "", root, root);
  EXPECT_NE(summary.err.find("the module's entries are in the audit trail " + root.string() + "/a\\x1b[2J.log"),
            std::string::npos)
      << summary.err;
  for (const RunResult* run : {&list, &preview, &summary}) {
    EXPECT_EQ(run->out.find('\x1b'), std::string::npos) << run->out;
    EXPECT_EQ(run->err.find('\x1b'), std::string::npos) << run->err;
  }
}

// Bytes that are no UTF-8, from an expectation file or the command line, are
// replaced in JSON as check and matrix replace them: the output parses.
TEST_F(BoundsTest, JsonIsValidWhateverTheBytes) {
  WriteFile(board / "keys/odd.test", "\xff Bob LOCK\nADULT Bob PASS\n");
  WriteFile(board / "keys/\xff.mac", "$AGE >= 18 AND $KEY_NOSUCH");
  const std::vector<std::vector<std::string>> runs = {
      {"test", "keys/odd.test", "--format", "json"},
      {"why", "Bob", "\xff", "--format", "json"},
      {"check", "Bob", "\xff", "--format", "json"},
      {"lint", "--format", "json"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    const RunResult result = Run(args);
    EXPECT_LT(result.status, 2) << result.err;
    EXPECT_TRUE(nlohmann::json::accept(result.out)) << result.out;
    EXPECT_NE(result.out.find("\xef\xbf\xbd"), std::string::npos) << result.out;
  }
}

// lint says what it cannot do and goes on: a file start-up loaded is linted
// from that load, blanks in its name or not; a file outside the board with a
// blank in its path cannot be loaded through /qlload, and is one warning.
TEST_F(BoundsTest, LintGoesOnPastAFileItCannotLoad) {
  WriteFile(board / "keys/with blank.mac", "$AGE >= (");
  const RunResult all = Run({"lint"});
  EXPECT_EQ(all.status, 1) << all.err;
  EXPECT_NE(all.out.find("keys/with blank.mac:1:10: error: " + Filled(MSG_MISSING_CLOSE, {"10"})), std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("1 error, 0 warnings in 4 files\n"), std::string::npos) << all.out;

  WriteFile(root / "odd place/x.mac", "$AGE >= 21");
  const RunResult outside = Run({"lint", (root / "odd place/x.mac").string(), "keys/adult.mac"});
  EXPECT_EQ(outside.status, 0) << outside.err;
  EXPECT_EQ(outside.out, (root / "odd place/x.mac").string() +
                             ": warning: not linted: /qlload takes no path with blanks, so lint cannot "
                             "load it; rename the file\n0 errors, 1 warning in 2 files\n");
}

// RPN literals that run on compile to the number before the first character
// that is no digit: lint names what the module reads.
TEST_F(BoundsTest, LintNamesWhatRpnLiteralsThatRunOnRead) {
  WriteFile(board / "keys/runon.mac", "$RPN $credits 10,000 ge $age 17.5 ge and 0x1g and");
  const RunResult result = Run({"lint", "keys/runon.mac"});
  for (const char* message :
       {"keys/runon.mac:1:15: warning: the literal \"10,000\" is read as 10: the module reads a number up "
        "to \",\" and ignores the rest of the token",
        "keys/runon.mac:1:30: warning: the literal \"17.5\" is read as 17: the module reads a number up to "
        "\".\"",
        "keys/runon.mac:1:42: warning: the literal \"0x1g\" is read as 0x1 (1): the module reads a number "
        "up to \"g\""})
    EXPECT_NE(result.out.find(message), std::string::npos) << message << "\n" << result.out;
  EXPECT_NE(result.out.find("0 errors, 3 warnings in 1 file\n"), std::string::npos) << result.out;
}

// lint's findings do not depend on how many loads it makes: a board of
// 8,200 names (more than half the string stack, so that loading every file
// again would fill it) lints clean, whether lint is given every file or
// finds them itself. (The board of 100 files of 100 names is a row of
// scripts/measure-board.)
TEST_F(BoundsTest, LintFindingsDoNotDependOnItsLoads) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "820 files are slow under valgrind; the smaller lint tests run there";
  std::vector<std::string> args{"lint"};
  std::string users = R"({"users": [{"name": "Sysop", "keys": ["SYSOP"]})";
  for (int f = 0; f < 820; ++f) {
    // User Uf holds the keys file f tests, so that a clean board lints clean.
    std::string text = "$KEY_SYSOP", keys;
    for (int n = 0; n < 10; ++n) {
      const std::string key = "N" + std::to_string(f) + "_" + std::to_string(n);
      text += " OR $KEY_" + key;
      keys += std::string(keys.empty() ? "" : ", ") + "\"" + key + "\"";
    }
    users += ", {\"name\": \"U" + std::to_string(f) + "\", \"keys\": [" + keys + "]}";
    const std::string path = "keys/n" + std::to_string(f) + ".mac";
    WriteFile(board / path, text);
    args.push_back(path);
  }
  WriteFile(board / "users.json", users + "]}");
  for (const std::vector<std::string>& run : {std::vector<std::string>{"lint"}, args}) {
    const RunResult result = Run(run);
    EXPECT_EQ(result.out.find("string stack"), std::string::npos);
    EXPECT_EQ(result.out, std::string("0 errors, 0 warnings in ") + (run.size() == 1 ? "823" : "820") + " files\n");
  }
}

}  // namespace

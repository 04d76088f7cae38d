// End-to-end tests of the program's conventions as a Unix tool: --version,
// dates alone for --now, output for scripts (CSV, JSON), colour only on a
// terminal, and an installed tree that runs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_board.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

// Two users whose names need quoting in CSV, one of them born on the day
// the tests look at.
const char* const kUsers = R"({
  "users": [
    { "name": "Smith, \"Ace\"", "sex": "M", "birthdate": "03/15/60", "keys": ["SYSOP"] },
    { "name": "Bob", "sex": "M", "birthdate": "03/16/77" }
  ]
})";

// Gives each test its own temporary directory, holding a board with two users and two macro files.
// The audit log lies beside the board, not in it, and TearDown removes everything under root.
class ConventionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillets-conv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    board = root / "board";
    WriteFile(board / "VE_VO.MCV", e2e::Options("keys/*.mac"));
    WriteFile(board / "users.json", kUsers);
    WriteFile(board / "keys/adult.mac", "$AGE >= 18");
    // Passes only while hour and minute are both 0: 00:00 passes, while 23:59 and 12:00 lock. That
    // lets a test tell a date's midnight from any other time of that day.
    WriteFile(board / "keys/midnight.mac", "$RPN $hour 0 = $minute 0 = and");
  }
  void TearDown() override { fs::remove_all(root); }

  // Puts --dir and --audit ahead of the given words but sets no clock, so a test whose result
  // depends on the date must pass --now itself.
  RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    std::vector<std::string> full{"--dir", board.string(), "--audit", (root / "audit.log").string()};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full, input, root, root);
  }

  fs::path root;
  fs::path board;
};

// Rows of CSV fields, with quoted fields and doubled quotes undone.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one row holding one empty field, so rows.back().back() is valid from the first
  // character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote and a single one ends the quoting.
      // "Smith, ""Ace""" therefore keeps its comma and gives Smith, "Ace" as one field. The length
      // test comes first so that a quote at the end of the text is not read past.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // A final line break has already opened a new row with one empty field, which is dropped here:
  // "a\n" gives one row, and empty text gives none.
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

using Rows = std::vector<std::vector<std::string>>;

// The program run on a pseudo-terminal, as a sysop at a screen runs it: what
// it wrote there, line ends as the terminal gives them.
std::string RunOnTerminal(const std::vector<std::string>& args, const char* noColour) {
  // O_NOCTTY keeps the test process from taking this terminal as its own controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  // Both grantpt and unlockpt must come before the child opens the other end.
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  // ptsname returns a pointer to static storage, so the name is copied, and before the fork so
  // that the child has it too.
  const std::string terminal = ptsname(master);
  pid_t child = fork();
  if (child == 0) {
    // A process can gain a controlling terminal only as leader of a session that has none, so this
    // precedes the open.
    setsid();
    const int slave = open(terminal.c_str(), O_RDWR);  // the session's controlling terminal
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test process.
    if (slave < 0) _exit(127);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    // A null noColour removes the variable, while an empty string sets it to empty; the colour
    // test needs to tell the two apart.
    if (noColour != nullptr)
      setenv("NO_COLOR", noColour, 1);
    else
      unsetenv("NO_COLOR");
    // A fixed TERM keeps the result independent of the terminal the tests are started from.
    setenv("TERM", "xterm", 1);
    std::vector<char*> argv{const_cast<char*>(QUILLETS_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execv(QUILLETS_BINARY, argv.data());
    // Reached only when execv fails; the status 127 then fails the exit check in the parent.
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  // Reads before waiting, since a child that filled the terminal's buffer would block and never
  // exit. Once the child's end is closed, read returns 0 or an error, and either one ends the
  // loop.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

TEST_F(ConventionsTest, VersionIsOneLine) {
  RunResult result = RunProgram({"--version"}, "", root, root);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::regex_match(result.out, std::regex("quillets [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << result.out;
  EXPECT_EQ(result.err, "");
}

TEST_F(ConventionsTest, DateAloneIsItsMidnight) {
  // Bob turns 18 on 1995-03-16: at its midnight, not a minute before.
  RunResult result = Run({"--now", "1995-03-16", "check", "Bob", "QL_ADULT", "QL_MIDNIGHT"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "QL_ADULT PASS\nQL_MIDNIGHT PASS\n");
  result = Run({"--now", "1995-03-15 23:59", "check", "Bob", "QL_ADULT", "QL_MIDNIGHT"});
  EXPECT_EQ(result.out, "QL_ADULT LOCK\nQL_MIDNIGHT LOCK\n");

  // The console answers .now with the moment it set, and alone with the clock's.
  result = Run({"--now", "1995-03-15 23:59", "console", "--user", "Bob"},
               ".now\n.now 1995-03-16\n.check QL_ADULT\n.now 1995-03-18 10:30:15\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "now 1995-03-15 23:59:00 (Wednesday)\n"
            "now 1995-03-16 00:00:00 (Thursday)\n"
            "QL_ADULT PASS\n"
            "now 1995-03-18 10:30:15 (Saturday)\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(ConventionsTest, CheckOfSeveralUsers) {
  const std::vector<std::string> now{"--now", "1995-03-15 12:00"};
  // The clock goes in front of the command's words, so the calls below need not repeat it. At noon
  // on the 15th the first user is 35 and Bob is still 17.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), now.begin(), now.end());
    return Run(args);
  };
  RunResult all = run({"check", "--user", "all", "QL_ADULT", "SYSOP"});
  EXPECT_EQ(all.status, 0) << all.err;
  // The name column is as wide as its longest entry, 12 characters, plus two spaces; USER is
  // therefore followed by 10 spaces.
  EXPECT_EQ(all.out,
            "USER          QL_ADULT  SYSOP\n"
            "Smith, \"Ace\"  PASS      PASS\n"
            "Bob           LOCK      LOCK\n");
  // Users by name and number, in the order given; the keys may come first.
  EXPECT_EQ(run({"check", "QL_ADULT", "--user", "1", "--user", "smith, \"ace\""}).out,
            "USER          QL_ADULT\n"
            "Bob           LOCK\n"
            "Smith, \"Ace\"  PASS\n");
  // One user through --user prints as check USER KEY... does.
  EXPECT_EQ(run({"check", "--user", "Bob", "QL_ADULT"}).out, "QL_ADULT LOCK\n");
  // Bob is valid and comes first, yet nothing is printed for him: one unknown user fails the whole
  // command before any output.
  RunResult unknown = run({"check", "--user", "Bob", "--user", "Nobody", "QL_ADULT"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("Nobody"), std::string::npos) << unknown.err;
  RunResult noKey = run({"check", "--user", "Bob"});
  EXPECT_EQ(noKey.status, 2);
  EXPECT_EQ(Lines(noKey.err).size(), 1u) << noKey.err;
}

TEST_F(ConventionsTest, CsvAndJsonParseBack) {
  RunResult csv =
      Run({"--now", "1995-03-15 12:00", "check", "--user", "all", "--format", "csv", "QL_ADULT", "odd,key"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(ParseCsv(csv.out), (Rows{{"user", "key", "result"},
                                     {"Smith, \"Ace\"", "QL_ADULT", "PASS"},
                                     {"Smith, \"Ace\"", "odd,key", "LOCK"},
                                     {"Bob", "QL_ADULT", "LOCK"},
                                     {"Bob", "odd,key", "LOCK"}}));

  csv = Run({"--now", "1995-03-15 12:00", "matrix", "--format", "csv"});
  EXPECT_EQ(ParseCsv(csv.out),
            (Rows{{"user", "MIDNIGHT", "ADULT"}, {"Smith, \"Ace\"", "LOCK", "PASS"}, {"Bob", "LOCK", "LOCK"}}));

  RunResult json = Run({"--now", "1995-03-16", "check", "Bob", "QL_ADULT", "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({"checks": [
              {"user": "Bob", "number": 1, "key": "QL_ADULT", "result": "PASS"}]})"));

  json = Run({"--now", "1995-03-16", "matrix", "--format", "JSON"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({
    "prefix": "QL_",
    "quillets": ["MIDNIGHT", "ADULT"],
    "users": [
      {"user": "Smith, \"Ace\"", "number": 0, "results": {"MIDNIGHT": "PASS", "ADULT": "PASS"}},
      {"user": "Bob", "number": 1, "results": {"MIDNIGHT": "PASS", "ADULT": "PASS"}}]})"));

  RunResult bad = Run({"matrix", "--format", "xml"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(Lines(bad.err).size(), 1u) << bad.err;
}

TEST_F(ConventionsTest, ColourOnlyOnATerminal) {
  const std::string green = "\x1b[32mPASS\x1b[0m", red = "\x1b[31mLOCK\x1b[0m";
  const std::vector<std::string> check{"--dir", board.string(),     "--audit", (root / "audit.log").string(),
                                       "--now", "1995-03-15 12:00", "check",   "Bob",
                                       "SYSOP", "QL_MIDNIGHT"};
  std::string screen = RunOnTerminal(check, nullptr);
  EXPECT_NE(screen.find("SYSOP " + red), std::string::npos) << screen;

  std::vector<std::string> matrix = check;
  matrix.resize(6);
  matrix.emplace_back("matrix");
  screen = RunOnTerminal(matrix, nullptr);
  // Colour does not move the columns: each cell is padded as plain text.
  EXPECT_NE(screen.find("Smith, \"Ace\"  " + red + "      " + green), std::string::npos) << screen;

  for (const char* noColour : {"1", ""}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + noColour);
    screen = RunOnTerminal(check, noColour);
    if (noColour[0] != '\0')
      EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    else
      EXPECT_NE(screen.find(red), std::string::npos) << screen;  // empty counts as unset
  }
  // Piped: plain text.
  for (const char* command : {"check", "matrix"}) {
    SCOPED_TRACE(command);
    RunResult piped = command == std::string("check") ? Run({"--now", "1995-03-15 12:00", "check", "Bob", "SYSOP"})
                                                      : Run({"--now", "1995-03-15 12:00", "matrix"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
  }
}

// cmake --install into a fresh prefix: the program there finds its module
// and serves the bundled board; the manual page names every command.
TEST(InstallTree, RunsTheExampleBoard) {
  char pattern[] = "/tmp/quillets-install-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path prefix = pattern;
  const fs::path buildDir = fs::path(QUILLETS_BINARY).parent_path();
  const std::string install =
      "cmake --install '" + buildDir.string() + "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;

  const fs::path program = prefix / "bin/quillets";
  EXPECT_FALSE(fs::exists(prefix / "bin/VE_VO.so"));
  RunResult result = RunProgram({"--dir", std::string(QUILLETS_SOURCE_DIR) + "/examples/bbs", "--now",
                                 "1995-03-15 14:30", "--audit", (prefix / "audit.log").string(), "matrix"},
                                "", prefix, prefix, program.string());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(Lines(result.out).size(), 9u) << result.out;  // the header and eight users
  EXPECT_EQ(result.out.rfind("USER", 0), 0u) << result.out;

  const std::string page = ReadAll(prefix / "share/man/man1/quillets.1");
  for (const char* section : {".TH QUILLETS 1", ".SS check", ".SS command", ".SS console", ".SS matrix", "\\-\\-format",
                              "\\-\\-version", "\\-\\-now"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  fs::remove_all(prefix);
}

}  // namespace

// The reference host under attack and bad luck: the built program on host
// directories that hold FIFOs, devices, hostile names, oversized or malformed
// files, and outputs that cannot be written. Every refusal is one line and a
// clear exit status; nothing hangs, nothing is forged, memory stays flat.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_board.h"

namespace {

using namespace e2e;  // NOLINT(google-build-using-namespace): the tests' own board

// A user database of one user with the given fields besides its name, Bob.
std::string UsersWithBob(const std::string& fields) {
  return R"({"users": [{"name": "Sysop", "keys": ["SYSOP"]}, {"name": "Bob", )" + fields + "}]}";
}

void MakeFifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

void MakeLink(const fs::path& path, const std::string& target) {
  fs::remove(path);
  fs::create_symlink(target, path);
}

class HostileHostTest : public ProgramTest {
 protected:
  // The console file's lines.
  std::vector<std::string> Console() { return Lines(ReadAll(root / "console.log")); }

  // Lines of the console file that begin "warning: ".
  std::vector<std::string> Warnings() {
    std::vector<std::string> warnings;
    for (const std::string& line : Console())
      if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
    return warnings;
  }

  // A fresh board, in a new directory, for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
};

// ---- Files the host reads ----------------------------------------------------

// A FIFO, a device or an oversized file in the place of one of the host's own
// files is one error line and exit status 2, before anything waits on it or
// reads it without end.
TEST_F(HostileHostTest, OwnFilesMustBeRegularAndWithinTheirSize) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& board);
    const char* message;
  };
  const Case cases[] = {
      {"users.json a FIFO", [](const fs::path& b) { MakeFifo(b / "users.json"); },
       "quillets: users.json is a FIFO, not a regular file; the host reads only regular files"},
      {"VE_VO.MCV a FIFO", [](const fs::path& b) { MakeFifo(b / "VE_VO.MCV"); },
       "quillets: VE_VO.MCV is a FIFO, not a regular file; the host reads only regular files"},
      {"users.json to /dev/zero", [](const fs::path& b) { MakeLink(b / "users.json", "/dev/zero"); },
       "quillets: users.json is a device, not a regular file; the host reads only regular files"},
      {"VE_VO.MCV to /dev/zero", [](const fs::path& b) { MakeLink(b / "VE_VO.MCV", "/dev/zero"); },
       "quillets: VE_VO.MCV is a device, not a regular file; the host reads only regular files"},
      {"VE_VO.MCV over 1 MiB",
       [](const fs::path& b) { WriteFile(b / "VE_VO.MCV", Options("keys/*.mac") + std::string(1 << 20, '#')); },
       "quillets: VE_VO.MCV: the file is larger than 1 MiB, the most this host reads of it"},
      {"users.json over 64 MiB", [](const fs::path& b) { fs::resize_file(b / "users.json", (64 << 20) + 1); },
       "quillets: users.json: the file is larger than 64 MiB, the most this host reads of it"},
      {"users.json of a million users",
       [](const fs::path& b) {
         std::string text = R"({"users": [{})";
         text.reserve(3000000);
         for (int i = 1; i < 1000000; ++i) text += ",{}";
         WriteFile(b / "users.json", text + "]}");
       },
       "quillets: users.json: holds more than 32767 users; at most 32767 fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.make(board);
    RunResult result = Run({"matrix"});
    ExpectHostError(result, "");
    EXPECT_EQ(result.err, std::string(c.message) + "\n");
  }
}

// A macro file that is a FIFO is not found at start-up, and a /qlload of it
// fails as the open of a missing file does.
TEST_F(HostileHostTest, MacroFileFifoFailsAsAMissingFile) {
  MakeFifo(board / "keys/x.mac");
  RunResult result = Run({"command", "Sysop", "/qlload keys/x.mac"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "loading keys/x.mac\nVE_VO ERROR!  Could not open keys/x.mac\n");
  EXPECT_EQ(Audit().back(), "VE_VO ERROR!\tCould not open keys/x.mac");
  result = Run({"command", "Sysop", "/qlload list"});
  EXPECT_EQ(result.out, "list Quillets\n   CLUB\n   BANK\n   ADULT\n");
}

// ---- Users -------------------------------------------------------------------

TEST_F(HostileHostTest, UserFieldsAreChecked) {
  const std::string bob = "quillets: users.json: user \"Bob\" (number 1): ";
  const std::string badDate = "\" is no date; give MM/DD/YY or MM/DD/YYYY with a real month and day, e.g. 03/15/60\n";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"users": [{"name": "Bob", "name": "Eve"}]})",
       "quillets: users.json: user \"Eve\" (number 0): name is given twice; give each field "
       "once\n"},
      {UsersWithBob(R"("credits": 1, "credits": 2)"), bob + "credits is given twice; give each field once\n"},
      {R"({"users": [{"name": "Sysop"}, {"name": "0"}]})",
       "quillets: users.json: user number 1: name \"0\" is all digits; user numbers are, so give "
       "a name with a letter in it\n"},
      {UsersWithBob(R"("birthdate": "13/45/45")"), bob + "birthdate \"13/45/45" + badDate},
      {UsersWithBob(R"("birthdate": "1945-01-01")"), bob + "birthdate \"1945-01-01" + badDate},
      {UsersWithBob(R"("birthdate": "garbage")"), bob + "birthdate \"garbage" + badDate},
  };
  for (const auto& [users, message] : cases) {
    SCOPED_TRACE(users);
    WriteFile(board / "users.json", users);
    RunResult result = Run({"check", "Sysop", "SYSOP"});
    ExpectHostError(result, "");
    EXPECT_EQ(result.err, message);
  }
}

// ---- What reaches the audit trail and the terminal ---------------------------

// Control bytes and backslashes in names are written escaped: every audit
// entry stays one line, so none can be forged, and undoing the escapes gives
// the module's text back.
TEST_F(HostileHostTest, AuditFieldsStayOnTheirLine) {
  const std::string forging = "a\n2026-01-01 00:00:00\tQLLOAD COMPLETE\tx.mac";
  WriteFile(board / "keys" / forging, "$AGE >= 18");
  WriteFile(board / "keys/b\nc.mac", "$AGE >= 18");
  RunResult result = Run({"command", "Sysop", "/qlload keys\\gone\x01\x7f.mac"});
  EXPECT_EQ(result.status, 0) << result.err;

  const std::vector<std::string> lines = Lines(ReadAll(root / "audit.log"));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind(kStamp, 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
  }
  // The base name starts after the drive colon, so the forged "line" keeps
  // its tabs; the other name keeps its line break.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string(kStamp) + "QLLOAD 00\\tQLLOAD COMPLETE\\tX\tLoading a new Quillet."),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(kStamp) + "QLLOAD B\\nC\tLoading a new Quillet."),
            lines.end());
  EXPECT_EQ(lines.back(), std::string(kStamp) + "VE_VO ERROR!\tCould not open keys\\\\gone\\x01\\x7f.mac");
  EXPECT_EQ(Audit().back(), "VE_VO ERROR!\tCould not open keys\\gone\x01\x7f.mac");
}

// Names from files and users reach the terminal with control bytes escaped,
// in the listing, the matrix, check, the console and the audit on standard
// error; the module's own line breaks still break lines.
TEST_F(HostileHostTest, TerminalEscapesInNamesAreShownEscaped) {
  WriteFile(board / "keys/\x1b[2Jevil.mac", "$AGE >= 18");
  WriteFile(board /
                "keys/\x1b]0;x\x07"
                "broken.mac",
            "$AGE >= (");  // a start-up problem line
  WriteFile(board / "users.json",
            R"({"users": [{"name": "Sysop", "keys": ["SYSOP"]},
                          {"name": "\u001b]0;owned\u0007Eve"}]})");
  const std::vector<std::vector<std::string>> runs = {
      {"command", "Sysop", "/qlload list"},
      {"matrix"},
      {"check", "Sysop", "QL_\x1b[2JEVIL"},
      {"--audit", "-", "console", "--user", "1"},
  };
  std::string seen;
  for (const std::vector<std::string>& args : runs) {
    std::vector<std::string> full{"--dir", board.string(), "--now", kNow, "--console", "-"};
    if (args[0] != "--audit") full.insert(full.end(), {"--audit", (root / "audit.log").string()});
    full.insert(full.end(), args.begin(), args.end());
    RunResult result = RunProgram(full, "/qlload list\n.check QL_CLUB\n", root, root);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find('\x07'), std::string::npos) << result.out;
    seen += result.out + result.err;
  }
  EXPECT_NE(seen.find("   \\x1b[2JEVIL\n"), std::string::npos) << seen;            // the listing
  EXPECT_NE(seen.find("\\x1b]0;owned\\x07Eve  LOCK"), std::string::npos) << seen;  // matrix
  EXPECT_NE(seen.find("QL_\\x1b[2JEVIL LOCK\n"), std::string::npos) << seen;       // check
  EXPECT_NE(seen.find("\tQLLOAD \\x1b[2JEVIL\tLoading a new Quillet.\n"), std::string::npos)
      << seen;  // the audit on standard error
  EXPECT_NE(seen.find("quillets: keys/\\x1b]0;x\\x07broken.mac"), std::string::npos) << seen;
}

// A long console session with the trace on keeps no record of what it
// wrote: the peak resident size after 100,000 checks is that after 1,000.
TEST_F(HostileHostTest, LongTracedConsoleStaysFlat) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's own memory would be measured";
  // AddressSanitizer keeps freed blocks in a quarantine that grows with the
  // work done; the program it runs here keeps none, so that only the host's
  // own holding is measured.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan != nullptr ? asan : "";
  setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
  const auto peak = [this](int checks) {
    std::string input = "/qlload debug\n";
    for (int i = 0; i < checks; ++i) input += ".check QL_ADULT QL_CLUB\n";
    RunResult result = RunProgram({"--dir", board.string(), "--now", kNow, "--audit", "/dev/null", "--console",
                                   "/dev/null", "console", "--user", "Sysop"},
                                  input, root, root, {Output::kFile, "/dev/null"});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.peakKilobytes;
  };
  const long few = peak(1000);
  const long many = peak(100000);
  if (asan != nullptr)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  // Kept records would be over 100 MB here (7 audit entries per check).
  EXPECT_LT(many - few, 2048) << "1,000 checks: " << few << " KB; 100,000: " << many << " KB";
}

// ---- Writes that fail --------------------------------------------------------

TEST_F(HostileHostTest, FailedWritesAreErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Output output;
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"audit to /dev/full",
       {"--audit", "/dev/full", "check", "Sysop", "SYSOP"},
       {},
       "",
       "quillets: cannot write to the audit file /dev/full: No space left on device\n"},
      {"check to /dev/full",
       {"check", "Sysop", "SYSOP"},
       {Output::kFile, "/dev/full"},
       "",
       "quillets: cannot write to standard output: No space left on device\n"},
      {"matrix to a closed output",
       {"matrix"},
       {Output::kClosed, ""},
       "",
       "quillets: cannot write to standard output: Bad file descriptor\n"},
      {"console to /dev/full",
       {"console", "--user", "Sysop"},
       {Output::kFile, "/dev/full"},
       ".check SYSOP\n.check SYSOP\n/qlload list\n",
       "quillets: cannot write to standard output: No space left on device\n"},
      {"console sends to /dev/full",
       {"console", "--user", "Sysop"},
       {Output::kFile, "/dev/full"},
       "/qlload list\n/qlload list\n",
       "quillets: cannot write to standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--dir", board.string(), "--now",
                                     kNow,    "--console",    (root / "console.log").string()};
    if (c.args[0] != "--audit") args.insert(args.end(), {"--audit", (root / "audit.log").string()});
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = RunProgram(args, c.input, root, root, c.output);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message);
  }
}

// Two hosts appending long lines to one audit file at once: every line is
// whole, none torn or mixed with another.
TEST_F(HostileHostTest, SharedAuditFileKeepsLinesWhole) {
  constexpr int kLines = 300;
  const std::string key = "QL_" + std::string(9000, 'K');
  std::string input;
  for (int i = 0; i < kLines; ++i) input += ".check " + key + "\n";
  const Started first = StartProgram(Arguments({"console"}), input, root, root, {}, "1");
  const Started second = StartProgram(Arguments({"console"}), input, root, root, {}, "2");
  EXPECT_EQ(WaitProgram(first).status, 0);
  EXPECT_EQ(WaitProgram(second).status, 0);
  int whole = 0;
  for (const std::string& entry : Audit())
    if (entry == "VE_VO ERROR!\twhat is " + key) ++whole;
  EXPECT_EQ(whole, 2 * kLines);
  // Besides them, only the two start-ups' entries.
  EXPECT_EQ(Audit().size(), static_cast<size_t>(2 * kLines + 2 * 6));
}

// ---- The host's own input files are not written into -------------------------

TEST_F(HostileHostTest, AuditFileMayNotBeAnInputFile) {
  const std::pair<const char*, std::string> cases[] = {
      {"users.json", "the user database users.json"},
      {"VE_VO.MCV", "the options file VE_VO.MCV"},
      {"keys/adult.mac", "the macro file keys/adult.mac, which KEYFILES matches"},
      {"keys/new.mac", "the macro file keys/new.mac, which KEYFILES matches"},
  };
  const std::string users = ReadAll(board / "users.json");
  const std::string options = ReadAll(board / "VE_VO.MCV");
  const std::string adult = ReadAll(board / "keys/adult.mac");
  for (const auto& [file, what] : cases) {
    SCOPED_TRACE(file);
    const std::string path = (board / file).string();
    RunResult result = RunProgram({"--dir", board.string(), "--audit", path, "matrix"}, "", root, root);
    ExpectHostError(result, "");
    EXPECT_EQ(result.err, "quillets: the audit file " + path + " is " + what +
                              "; the host does not write into its own input files: give another "
                              "path with --audit\n");
  }
  EXPECT_EQ(ReadAll(board / "users.json"), users);
  EXPECT_EQ(ReadAll(board / "VE_VO.MCV"), options);
  EXPECT_EQ(ReadAll(board / "keys/adult.mac"), adult);
  EXPECT_FALSE(fs::exists(board / "keys/new.mac"));  // made by the open, removed again
  RunResult result = RunProgram({"--dir", board.string(), "--audit", board.string() + "/audit.log", "--console",
                                 board.string() + "/users.json", "matrix"},
                                "", root, root);
  EXPECT_EQ(result.err, "quillets: the console file " + board.string() +
                            "/users.json is the user database users.json; the host does not "
                            "write into its own input files: give another path with --console\n");
}

// ---- Start-up warnings -------------------------------------------------------

std::string OptionsWith(const std::string& commandKey, const std::string& prefix, const std::string& keyFiles) {
  return "QLUNUSED1 {placeholder}\nCMDKEY {" + commandKey + "}\nQLUNUSED3 {placeholder}\nKEYPFX {" + prefix +
         "}\nKEYFILES {" + keyFiles + "}\nNOPGDEF {LOCK}\nNOPPDEF {LOCK}\n";
}

// Options and files that do what a sysop may not mean get one console
// warning each at start-up; the start goes on.
TEST_F(HostileHostTest, StartupWarnsOnceAboutRiskyOptions) {
  struct Case {
    const char* what;
    std::string options;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"empty prefix",
       OptionsWith("SYSOP", "", "keys/*.mac"),
       {},
       {"warning: KEYPFX is empty: every key check goes to the module, and users' own keys no "
        "longer count"}},
      {"command key with the prefix",
       OptionsWith("SYSOP", "s", "keys/*.mac"),
       {},
       {"warning: CMDKEY SYSOP begins with KEYPFX s: a Quillet decides who may use /qlload"}},
      {"two spellings",
       OptionsWith("SYSOP", "QL_", "keys/*.mac"),
       {{"keys/ADULT.mac", "$AGE > 1"}},
       {"warning: keys/ADULT.mac and keys/adult.mac both load into the Quillet ADULT; "
        "keys/adult.mac, loaded last, is the one that counts"}},
      {"two extensions",
       OptionsWith("SYSOP", "QL_", "keys/adult.*"),
       {{"keys/adult.bak", "1"}},
       {"warning: keys/adult.bak and keys/adult.mac both load into the Quillet ADULT; "
        "keys/adult.mac, loaded last, is the one that counts"}},
      {"entries swapped",
       "QLUNUSED1 {placeholder}\nKEYPFX {QL_}\nQLUNUSED3 {placeholder}\nCMDKEY {SYSOP}\n"
       "KEYFILES {keys/*.mac}\nnopgdef {LOCK}\nNOPPDEFS {LOCK}\n",
       {},
       {"warning: entry 2 is named KEYPFX; the module reads entry 2 as CMDKEY",
        "warning: entry 4 is named CMDKEY; the module reads entry 4 as KEYPFX",
        "warning: entry 7 is named NOPPDEFS; the module reads entry 7 as NOPPDEF"}},
      {"missing directory",
       OptionsWith("SYSOP", "QL_", "nokeys/*.mac"),
       {},
       {"warning: KEYFILES nokeys/*.mac: its directory does not exist, so no Quillet is loaded"}},
      {"no match",
       OptionsWith("SYSOP", "QL_", "keys/*.mqc"),
       {},
       {"warning: KEYFILES keys/*.mqc matches no file, so no Quillet is loaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    WriteFile(board / "VE_VO.MCV", c.options);
    for (const auto& [name, text] : c.files) WriteFile(board / name, text);
    RunResult result = Run({"check", "Sysop", "SYSOP"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Warnings(), c.warnings);
  }
  // A command key that is a Quillet's locks the host's own listing out, and
  // the matrix says why.
  Fresh();
  WriteFile(board / "VE_VO.MCV", OptionsWith("SYSOP", "S", "keys/*.mac"));
  RunResult result = Run({"matrix"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "quillets: the module refused \"/qlload list\" to the host: its command key CMDKEY "
            "SYSOP is a Quillet's key (it begins with KEYPFX S); give CMDKEY a key without the "
            "prefix\n");
  // The test board itself starts without a warning.
  Fresh();
  EXPECT_EQ(Run({"check", "Sysop", "SYSOP"}).status, 0);
  EXPECT_TRUE(Warnings().empty());
}

}  // namespace

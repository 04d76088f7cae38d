// Start-up and the sysop command, driven through the host services.
#include "tests/support/programs.h"
#include "tests/support/scratch.h"

namespace {

// A host directory of its own for each test, made the current directory.
class ShellTest : public ScratchDirTest {
 protected:
  // Options go by position: second the command key, fourth the key prefix, fifth the file pattern,
  // then the two defaults. The unused slots are left empty so that the later ones keep their
  // numbers.
  static void Start(const std::string& keyfiles, const std::string& nopgdef = "LOCK",
                    const std::string& noppdef = "PASS") {
    HostSetOptions({"", "SYSOP", "", "QL_", keyfiles, nopgdef, noppdef});
    _INIT__QL();
  }
  // Offers a line as the sysop (user 0, holding SYSOP) or as user 1 (no keys).
  static int16_t Command(const std::string& line, int16_t user = 0) {
    // Clearing first means that AuditLines and SentTexts, read after a call, hold what this one
    // command produced and nothing from start-up or an earlier command.
    HostClearRecords();
    HostSetInputLine(line);
    HostSetCurrentUser(user);
    int16_t taken = _QL_GLOBAL();
    // Checked here so that each command, refused and unknown ones included, is shown to leave the
    // echo switched off.
    EXPECT_EQ(Settings.SysopEcho, 0) << line;
    return taken;
  }
  // The order matters: the first user added becomes user 0, whom Command uses by default, and the
  // second user 1. The key is held in lower case while the option says SYSOP, so these tests also
  // rely on key names matching without regard to case.
  void AddUsers() {
    HostUser sysop;
    std::snprintf(sysop.account.userid, sizeof sysop.account.userid, "Sysop");
    sysop.keys = {"sysop"};
    HostAddUser(sysop);
    HostUser guest;
    std::snprintf(guest.account.userid, sizeof guest.account.userid, "Guest");
    HostAddUser(guest);
  }
};

TEST_F(ShellTest, KeyFileDirIsCutAfterTheLastBackslashElseSlash) {
  const std::pair<const char*, const char*> cases[] = {{"D:\\SYS\\KEYS\\*.MAC", "D:\\SYS\\KEYS\\"},
                                                       {"*.MAC", ""},
                                                       {"keys/*.mac", "keys/"},
                                                       {"A\\B/*.MAC", "A\\"},
                                                       {"D:*.MAC", ""}};
  for (const auto& [spec, dir] : cases) {
    SCOPED_TRACE(spec);
    HostReset();
    ResetModule();
    Start(spec);
    EXPECT_STREQ(Settings.KeyFileDir, dir);
    EXPECT_STREQ(Settings.KEYFILES, spec);
  }
}

TEST_F(ShellTest, OptionsAreReadByNumber) {
  const std::tuple<const char*, int16_t> cases[] = {{"PASS", 1}, {"LOCK", 0}, {"pass", 1}, {"maybe", 0}};
  for (const auto& [word, value] : cases) {
    SCOPED_TRACE(word);
    HostReset();
    ResetModule();
    Start("keys/*.mac", word, word);
    EXPECT_EQ(Settings.NOPGDEF, value);
    EXPECT_EQ(Settings.NOPPDEF, value);
    EXPECT_STREQ(Settings.CMDKEY, "SYSOP");
    EXPECT_STREQ(Settings.KEYPFX, "QL_");
    EXPECT_EQ(Settings.KeyPrefixLength, 3);
  }
}

// The prefix's length is a 16-bit count; a longer prefix must not wrap it
// into another length that could name a Quillet.
TEST_F(ShellTest, APrefixTooLongToCountIsReportedAndLocks) {
  // Stored in 16 bits, 40000 would wrap to -25536; the length must stop at 32767 instead.
  const std::string prefix(40000, 'P');
  // This rule is true for everyone, so the 0 expected at the end can come only from the prefix.
  Write("keys/open.mac", "1 = 1");
  HostSetOptions({"", "SYSOP", "", prefix, "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  EXPECT_EQ(Settings.KeyPrefixLength, INT16_MAX);
  const std::vector<std::string> audit = AuditLines();
  ASSERT_GE(audit.size(), 2u);
  // The report is the second entry, where an ordinary start-up has its QLLOAD Initialization line,
  // so the prefix is judged before any file is loaded.
  EXPECT_EQ(audit[1], "VE_VO ERROR!|KEYPFX is longer than 32767 characters: every key of it locks");
  EXPECT_EQ(_QL_PSUEDOKEY(0, (prefix + "OPEN").c_str()), 0);
}

TEST_F(ShellTest, StartUpLoadsInSearchOrderAndListsNewestFirst) {
  Write("keys/z.mac", "$AGE > 1");
  Write("keys/x.mac", "$AGE > 1");
  Write("keys/y.mac", "$RPN $age 1 >");
  Start("keys/*.mac");
  EXPECT_EQ(AuditLines(),
            (std::vector<std::string>{"Quillets initializing|VE_VO", "QLLOAD Initialization|Quillets",
                                      "QLLOAD X|Loading a new Quillet.", "QLLOAD Y|Loading a new Quillet.",
                                      "QLLOAD Z|Loading a new Quillet.", "QLLOAD Complete|Quillets"}));
  EXPECT_EQ(RegistryNames(), (std::vector<std::string>{"Z", "Y", "X"}));
  EXPECT_TRUE(SentTexts().empty());
}

TEST_F(ShellTest, NoMatchingFileLeavesAnEmptyRegistry) {
  Start("keys/*.mac");
  EXPECT_EQ(AuditLines().back(), "QLLOAD Complete|Quillets");
  EXPECT_TRUE(RegistryNames().empty());
}

TEST_F(ShellTest, ListDebugAndUsageForms) {
  AddUsers();
  Write("keys/a.mac", "$AGE > 1");
  Write("keys/b.mac", "$MALE");
  Start("keys/*.mac");
  const std::string usage = "/qlload filename, /qlload list, /qlload dump, /qlload debug\r";
  // The cases share one module and run in order: the two debug lines switch the trace on and then
  // off again, which the check of DebugTrace after the loop depends on. A word after list makes
  // the line unknown, and the answer names only the first word.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"/qlload list", {"list Quillets\r", "   B\r", "   A\r"}},
      {"/QLLOAD List", {"list Quillets\r", "   B\r", "   A\r"}},
      {"/qlload list extra", {"\rUnknown /qlload command:  list\r" + usage}},
      {"/qlload", {"\rUnknown /qlload command:  \r" + usage}},
      {"/qlload debug", {"QLDEBUG now ON\r"}},
      {"/qlload DEBUG", {"QLDEBUG now OFF\r"}},
  };
  for (const auto& [line, sends] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Command(line), 1);
    EXPECT_EQ(SentTexts(), sends);
  }
  EXPECT_EQ(Settings.DebugTrace, 0);
  // Just the last command's entry is left, because Command clears the records each time.
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"QLDEBUG now OFF|qldebug"});
  EXPECT_EQ(Model.CurrentKey, nullptr);
}

TEST_F(ShellTest, DumpShowsCodeWordsThenStringsEachInItsOwnSend) {
  AddUsers();
  Write("keys/a.mac", "");
  Write("keys/b.mac", "$KEY_VIP OR $CLASS_X");
  Start("keys/*.mac");
  EXPECT_EQ(Command("/qlload dump"), 1);
  EXPECT_EQ(SentTexts(),
            (std::vector<std::string>{"dump Quillets\r", "dumping B\r 2, 0, 81, 2, 1, 80, 17,\r", "dumping A\r\r",
                                      "dumping string stack\r", " 00=|VIP|,", " 01=|X|,", "\r"}));
  auto* b = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry));
  EXPECT_EQ(b->pc, b->count);
}

TEST_F(ShellTest, LoadFormSendsItsLineThenTheLoadersOneSend) {
  AddUsers();
  Write("keys/adult.mac", "$AGE >= 18");
  Start("keys/*.mac");
  EXPECT_EQ(Command("/qlload KEYS\\ADULT.MAC"), 1);
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"loading KEYS\\ADULT.MAC\r", "QL(RE)LOAD ADULT\r"}));
  EXPECT_EQ(Command("/qlload keys/missing.mac"), 1);
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"loading keys/missing.mac\r",
                                                   "VE_VO ERROR!  Could not open keys/missing.mac\r"}));
  Write("debug", "$AGE >");
  EXPECT_EQ(Command("/qlload .\\debug"), 1);
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"loading .\\debug\r", "QLLOAD DEBUG\r"}));
  Write("bad.mac", "NOT NOT $MALE");
  EXPECT_EQ(Command("/qlload bad.mac"), 1);
  EXPECT_EQ(SentTexts(),
            (std::vector<std::string>{"loading bad.mac\r", "QLLOAD BAD\rVE_VO ERROR!  Syntax error at character 9\r"}));
  EXPECT_EQ(RegistryNames(), (std::vector<std::string>{"BAD", "DEBUG", "ADULT"}));
}

// A reload whose path cannot be opened keeps the Quillet as it was, and the
// sysop and the audit trail are told so; no entry says it was reloaded. A
// path that names no loaded Quillet is an open failure and nothing more.
TEST_F(ShellTest, ReloadThatCannotOpenItsFileKeepsTheQuillet) {
  AddUsers();
  Write("keys/adult.mac", "$KEY_SYSOP");
  Start("keys/*.mac");
  struct ReloadCase {
    const char* line;
    std::vector<std::string> sends;
    std::vector<std::string> audit;
  };
  const ReloadCase cases[] = {
      {"/qlload keys/adult",  // the .mac left out
       {"loading keys/adult\r", "VE_VO ERROR!  Could not open keys/adult\rQL KEPT ADULT as it was\r"},
       {"VE_VO ERROR!|Could not open keys/adult", "QL KEPT ADULT|Quillet kept as it was."}},
      {"/qlload other/ADULT.MAC",
       {"loading other/ADULT.MAC\r", "VE_VO ERROR!  Could not open other/ADULT.MAC\rQL KEPT ADULT as it was\r"},
       {"VE_VO ERROR!|Could not open other/ADULT.MAC", "QL KEPT ADULT|Quillet kept as it was."}},
      {"/qlload keys/nobody.mac",
       {"loading keys/nobody.mac\r", "VE_VO ERROR!  Could not open keys/nobody.mac\r"},
       {"VE_VO ERROR!|Could not open keys/nobody.mac"}},
  };
  for (const ReloadCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Command(c.line), 1);
    EXPECT_EQ(SentTexts(), c.sends);
    EXPECT_EQ(AuditLines(), c.audit);
    EXPECT_EQ(RegistryNames(), std::vector<std::string>{"ADULT"});
    EXPECT_EQ(Listing(FindKeyProgram("ADULT")), "OP_PUSHSTR 0 SV_KEY");
    HostSetCurrentUser(0);
    EXPECT_EQ(HostCheckKey(0, "QL_ADULT"), 1);  // the rule still lets the sysop in
  }
}

TEST_F(ShellTest, OtherLinesAndUsersWithoutTheKey) {
  AddUsers();
  Start("keys/*.mac");
  // A 0 says the line was not taken, and nothing is sent for it.
  EXPECT_EQ(Command("/who"), 0);
  EXPECT_TRUE(SentTexts().empty());
  // The line counts as taken even though the user is refused.
  EXPECT_EQ(Command("/qlload list", 1), 1);
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"You do not have access to /qlload\r"});
}

}  // namespace

// Hostile content: texts that hold printf directives or are very long, a
// macro file far larger than the read buffer, a directory of ten thousand
// macro files, a string stack driven to its limit, and Quillets that refer to
// one another in a ring.
#include "tests/reliability/example_board.h"

namespace reliability {
namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& line) { return CountLines(lines, line) > 0; }

// A board in a scratch directory: options for keys/*.mac, the example users.
class HostileTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    EnterScratch();
    fs::copy_file(ExampleBoard() / "VE_VO.MCV", "VE_VO.MCV");
    fs::copy_file(ExampleBoard() / "users.json", "users.json");
    fs::create_directory("keys");
  }
  static void Start() {
    PrepareBoard();
    _INIT__QL();
    HostClearRecords();
  }
  static int Command(const std::string& line) {
    HostSetInputLine(line);
    return HostOfferCommand(0);  // the example sysop holds the command key
  }
};

// Texts from outside reach every format only as an argument: directives in
// them come out as they were written, and long ones come out whole.
TEST_F(HostileTest, OutsideTextsAppearLiterally) {
  const std::string directives = "%s%n%x%%%99999d";
  const std::string longName(5000, 'K');
  for (const std::string& text : {directives, longName}) {
    SCOPED_TRACE(text.substr(0, 20));
    HostReset();
    HostStartRecording();
    ResetModule();
    Start();
    Settings.DebugTrace = 1;
    const std::string key = "QL_" + text;
    EXPECT_EQ(HostCheckKey(0, key.c_str()), 0);
    EXPECT_TRUE(AuditLines() ==
                (std::vector<std::string>{"lock=|" + key + "||qldebug", "VE_VO ERROR!|what is " + key}));
    Settings.DebugTrace = 0;

    HostClearRecords();
    const std::string path = "keys/" + text + ".mac";
    EXPECT_EQ(Command("/qlload " + path), 1);
    EXPECT_TRUE(Holds(AuditLines(), "VE_VO ERROR!|Could not open " + path));
    EXPECT_TRUE(SentTexts() ==
                (std::vector<std::string>{"loading " + path + "\r", "VE_VO ERROR!  Could not open " + path + "\r"}));

    HostClearRecords();
    EXPECT_EQ(Command("/qlload " + text + " extra"), 1);
    EXPECT_TRUE(SentTexts() ==
                (std::vector<std::string>{"\rUnknown /qlload command:  " + text +
                                          "\r/qlload filename, /qlload list, /qlload dump, /qlload debug\r"}));
  }
}

// A macro file whose own name holds directives is loaded, listed, dumped and
// checked under that name; an RPN name argument holding them is dumped as is.
TEST_F(HostileTest, QuilletNamedWithDirectives) {
  WriteFile("keys/%s%n%x.mac", "$RPN $key_%s%n 0 =");
  Start();
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"%S%N%X"});
  HostClearRecords();
  EXPECT_EQ(HostCheckKey(0, "QL_%s%n%x"), 1);  // the sysop holds no key named %s%n
  EXPECT_TRUE(AuditLines().empty()) << ::testing::PrintToString(AuditLines());

  EXPECT_EQ(Command("/qlload keys/%s%n%x.mac"), 1);
  EXPECT_TRUE(Holds(AuditLines(), "QL(RE)LOAD %S%N%X|Reloading Quillet."));
  HostClearRecords();
  Command("/qlload list");
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"list Quillets\r", "   %S%N%X\r"}));
  HostClearRecords();
  Command("/qlload dump");
  const std::vector<std::string> dump = SentTexts();
  EXPECT_TRUE(Holds(dump, " 00=|%s%n|,")) << ::testing::PrintToString(dump);
  EXPECT_TRUE(Holds(dump, " 01=|%s%n|,")) << ::testing::PrintToString(dump);
}

// A long name argument survives the compilers and the dump whole.
TEST_F(HostileTest, LongNameArgument) {
  const std::string name(1500, 'N');
  WriteFile("keys/long.mac", "$KEY_" + name + " OR $RPN");
  WriteFile("keys/rpn.mac", "$RPN $key_" + std::string(1500, 'n'));
  Start();
  ASSERT_EQ(Model.StringCount, 2);
  EXPECT_EQ(std::string(StringAt(0)), name);  // files load in name order
  EXPECT_EQ(std::string(StringAt(1)), std::string(1500, 'n'));
  EXPECT_EQ(HostCheckKey(0, "QL_RPN"), 0);
}

// Only the first 2047 characters of a file of a megabyte are compiled: what
// follows them would make the program answer differently.
TEST_F(HostileTest, MegabyteMacroFileCompilesItsFirst2047Characters) {
  std::string text = "$MALE";
  text.resize(MACRO_BUFFER_SIZE - 1, ' ');
  while (text.size() < (1u << 20)) text += " AND $FEMALE";
  WriteFile("keys/huge.mac", text);
  Start();
  KeyProgram* key = FindKeyProgram("HUGE");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Listing(key), "SV_MALE");
  EXPECT_EQ(HostCheckKey(0, "QL_HUGE"), 1);  // the example sysop is male
  EXPECT_TRUE(AuditLines().empty()) << ::testing::PrintToString(AuditLines());
}

TEST_F(HostileTest, TenThousandMacroFilesLoad) {
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "keys/q%05d.mac", i);
    WriteFile(name, "$CREDITS >= " + std::to_string(i));
  }
  PrepareBoard();
  _INIT__QL();
  const std::vector<std::string> audit = AuditLines();
  long loads = 0;
  for (const std::string& line : audit) loads += line.rfind("QLLOAD Q", 0) == 0 ? 1 : 0;
  EXPECT_EQ(loads, kFiles);
  EXPECT_EQ(Model.KeyRegistry->count, kFiles);
  const std::vector<std::string> names = RegistryNames();
  ASSERT_EQ(names.size(), static_cast<size_t>(kFiles));
  EXPECT_EQ(names.front(), "Q09999");
  EXPECT_EQ(names.back(), "Q00000");
  HostClearRecords();
  // The example sysop has 5000 credits.
  EXPECT_EQ(HostCheckKey(0, "QL_Q05000"), 1);
  EXPECT_EQ(HostCheckKey(0, "QL_q05001"), 0);
  EXPECT_TRUE(AuditLines().empty());
}

// Every reload of a file with a name argument adds its texts to the string
// stack. When it is full the texts no program refers to any more are given
// up and the programs renumbered, so a board whose sysop reloads the same
// files keeps working, in the same memory, and answers as it did.
TEST_F(HostileTest, ReloadingTheSameFilesKeepsWorkingInFlatMemory) {
  WriteFile("keys/other.mac", "$CLASS_SYSOP");
  WriteFile("keys/vip.mac", "$KEY_VIP AND $CLASS_SYSOP OR $KEY_NOBODY");
  WriteFile("keys/rpn.mac", "$RPN $key_vip $class_sysop and");
  Start();
  ASSERT_EQ(Model.StringCount, 6);
  constexpr int kReloads = 100000;
  size_t heldAtFirstFull = 0;
  long errors = 0;
  for (int i = 0; i < kReloads; ++i) {
    HostClearRecords();
    Command(i % 2 == 0 ? "/qlload keys/vip.mac" : "/qlload keys/rpn.mac");
    errors += CountLines(AuditLines(), "VE_VO ERROR!|string stack is full: text not added");
    if (heldAtFirstFull == 0 && Model.StringCount + 3 > STRING_LIMIT) heldAtFirstFull = HostBytesHeld();
  }
  EXPECT_EQ(errors, 0);
  ASSERT_NE(heldAtFirstFull, 0u);
  EXPECT_LE(HostBytesHeld(), heldAtFirstFull);
  EXPECT_LE(Model.StringCount, STRING_LIMIT);
  EXPECT_STREQ(StringAt(0), "SYSOP");  // OTHER's name, never reloaded, keeps its place
  // The renumbered programs answer alike by their run form and, with the
  // trace on, by their code words.
  for (int trace = 0; trace < 2; ++trace) {
    if (trace == 1) Command("/qlload debug");
    HostClearRecords();
    for (const char* key : {"QL_OTHER", "QL_VIP", "QL_RPN"}) {
      SCOPED_TRACE(key);
      EXPECT_EQ(HostCheckKey(0, key), 1);  // the sysop holds VIP
      EXPECT_EQ(HostCheckKey(1, key), 0);
    }
    for (const std::string& line : AuditLines()) EXPECT_NE(line.rfind("VE_VO ERROR!", 0), 0u) << line;
  }
}

// Quillets that test one another's keys in a ring: the check that would run
// a Quillet already running is refused with one entry, and the checks around
// it go on but fail. The last Quillet negates its check, so a refusal that
// only answered 0 would make every answer 1.
TEST_F(HostileTest, QuilletRingsAreRefused) {
  for (int ring : {2, 10}) {
    SCOPED_TRACE("ring of " + std::to_string(ring));
    HostReset();
    HostStartRecording();
    ResetModule();
    fs::remove_all("keys");
    for (int i = 0; i < ring; ++i) {
      const std::string next = "$KEY_QL_R" + std::to_string((i + 1) % ring);
      WriteFile("keys/r" + std::to_string(i) + ".mac", i + 1 < ring ? next : "NOT " + next);
    }
    Start();
    EXPECT_EQ(HostCheckKey(0, "QL_R0"), 0);
    EXPECT_EQ(AuditLines(), std::vector<std::string>{"VE_VO ERROR!|R0 refers to itself"});
    HostClearRecords();
    const std::string last = "R" + std::to_string(ring - 1);
    EXPECT_EQ(HostCheckKey(0, ("QL_" + last).c_str()), 0);
    EXPECT_EQ(AuditLines(), std::vector<std::string>{"VE_VO ERROR!|" + last + " refers to itself"});
    EXPECT_EQ(Work.depth, 0);
    EXPECT_EQ(Work.WorkTop, -1);
  }
}

}  // namespace
}  // namespace reliability

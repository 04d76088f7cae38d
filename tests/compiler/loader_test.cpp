// The macro file loader on real files in a directory of its own: names, new
// and reloaded Quillets, the read buffer's limits, the work stack, the lines
// for the sysop, and failures of the host's services.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

std::string ProgramOf(const char* name) {
  KeyProgram* key = FindKeyProgram(name);
  return key != nullptr ? Listing(key) : "<none>";
}

class LoaderTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::create_directory("keys");
    fs::create_directory("other");
    CreateProgramModel();
  }
  // Loads a file of the given text, with the records of earlier steps cleared.
  static void Load(const std::string& path, const std::string& text) {
    Write(path, text);
    Load(path);
  }
  static void Load(const std::string& path) {
    HostClearRecords();
    LoadMacroFile(path.c_str());
  }
  // Makes the n-th allocation from now fail.
  static void FailAllocation(long n) { HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + n; }
};

TEST_F(LoaderTest, LoadsANewQuillet) {
  Load("keys/adult.mac", "$AGE > 18");
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"QLLOAD ADULT|Loading a new Quillet."});
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"ADULT"});
  ASSERT_NE(Model.CurrentKey, nullptr);
  EXPECT_STREQ(Model.CurrentKey->name, "ADULT");
  EXPECT_EQ(Listing(Model.CurrentKey), "SV_AGE OP_PUSHNUM 18 OP_GT");
  EXPECT_EQ(Model.CurrentKey->capacity, 10);
  EXPECT_EQ(Work.MaxCodeCount, 4);
  EXPECT_EQ(Work.slots, WorkStackSlots(4));
  EXPECT_NE(Work.stack, nullptr);
  EXPECT_TRUE(HostSendLog().empty());
}

TEST_F(LoaderTest, NewQuilletsGoFirstAndReloadsStayInPlace) {
  Load("keys/one.mac", "$MALE");
  Load("keys/two.mac", "$RPN $female");
  Load("keys/three.mac", "$EXEMPT");
  EXPECT_EQ(RegistryNames(), (std::vector<std::string>{"THREE", "TWO", "ONE"}));

  Load("keys/one.mac", "$AGE > 21");
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"QL(RE)LOAD ONE|Reloading Quillet."});
  EXPECT_EQ(RegistryNames(), (std::vector<std::string>{"THREE", "TWO", "ONE"}));
  EXPECT_EQ(ProgramOf("ONE"), "SV_AGE OP_PUSHNUM 21 OP_GT");
  EXPECT_EQ(ProgramOf("TWO"), "SV_FEMALE");
}

// The name is the file's name without directory and extension, in upper
// case, so another file of the same name reloads the same Quillet.
TEST_F(LoaderTest, OtherSpellingsOfTheNameReload) {
  Load("keys/ADULT.MAC", "$AGE > 18");
  const KeyProgram* first = Model.CurrentKey;
  for (const char* path : {"other/adult.mac", "./keys/ADULT.MAC", "keys/Adult.txt"}) {
    SCOPED_TRACE(path);
    Load(path, "$AGE > 21");
    EXPECT_EQ(AuditLines(), std::vector<std::string>{"QL(RE)LOAD ADULT|Reloading Quillet."});
    EXPECT_EQ(Model.CurrentKey, first);
    EXPECT_EQ(ProgramOf("ADULT"), "SV_AGE OP_PUSHNUM 21 OP_GT");
  }
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"ADULT"});
}

TEST_F(LoaderTest, OpenFailures) {
  Load("keys/gone.mac", "$MALE");
  fs::remove("keys/gone.mac");
  Load("keys/gone.mac");
  EXPECT_EQ(AuditLines(), (std::vector<std::string>{"VE_VO ERROR!|Could not open keys/gone.mac",
                                                    "QL KEPT GONE|Quillet kept as it was."}));
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"GONE"});
  EXPECT_EQ(ProgramOf("GONE"), "SV_MALE");

  Load("keys/never.mac");
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"VE_VO ERROR!|Could not open keys/never.mac"});
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"GONE"});
  EXPECT_EQ(Model.CurrentKey, nullptr);
}

TEST_F(LoaderTest, EmptyFileMakesAnEmptyQuillet) {
  Load("keys/empty.mac", "");
  EXPECT_EQ(AuditLines(), (std::vector<std::string>{"QLLOAD EMPTY|Loading a new Quillet.",
                                                    "VE_VO ERROR!|LoadMacroFile fread failed"}));
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"EMPTY"});
  EXPECT_EQ(ProgramOf("EMPTY"), "");
  EXPECT_EQ(Work.MaxCodeCount, 0);
}

// Only the first 2047 characters are compiled; the text ends at a zero byte.
TEST_F(LoaderTest, TextEndsAt2047CharactersOrAZeroByte) {
  const struct {
    size_t digitsAt;  // index of the literal "12345"
    size_t size;      // file size
    const char* program;
  } cases[] = {
      {2042, 2047, "OP_PUSHNUM 12345"},
      {2043, 2048, "OP_PUSHNUM 1234"},
      {2043, 3000, "OP_PUSHNUM 1234"},
      {2047, 2052, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string text = "$RPN" + std::string(c.digitsAt - 4, ' ') + "12345";
    text.resize(c.size, '9');
    Load("keys/long.mac", text);
    EXPECT_EQ(ProgramOf("LONG"), c.program);
  }
}

// A zero byte among the characters the module reads makes the load faulty,
// with one entry that names the file and the byte's place; the text still
// compiles up to it, for the dump. One past them is never read.
TEST_F(LoaderTest, ZeroByteInTheTextIsAnErrorOfTheLoad) {
  const struct {
    std::string text;
    const char* program;
    std::vector<std::string> audit;  // after the QLLOAD entry
  } cases[] = {
      {std::string("$AGE > 18\0 AND NOT", 18),
       "SV_AGE OP_PUSHNUM 18 OP_GT",
       {"VE_VO ERROR!|keys/zero.mac holds a zero byte at character 10"}},
      {std::string("\0$MALE", 6), "", {"VE_VO ERROR!|keys/zero.mac holds a zero byte at character 1"}},
      {"$RPN" + std::string(2042, ' ') + '\0', "", {"VE_VO ERROR!|keys/zero.mac holds a zero byte at character 2047"}},
      {"$RPN 1" + std::string(2041, ' ') + '\0', "OP_PUSHNUM 1", {}},  // character 2048: not read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audit.empty() ? "none" : c.audit[0]);
    ResetModule();  // each case a new Quillet
    CreateProgramModel();
    Load("keys/zero.mac", c.text);
    EXPECT_EQ(ProgramOf("ZERO"), c.program);
    std::vector<std::string> audit{"QLLOAD ZERO|Loading a new Quillet."};
    audit.insert(audit.end(), c.audit.begin(), c.audit.end());
    EXPECT_EQ(AuditLines(), audit);
    EXPECT_EQ(FindKeyProgram("ZERO")->faulty != 0, !c.audit.empty());
  }
}

// Exactly "$RPN" at the very first character selects the RPN form.
TEST_F(LoaderTest, HeaderChoosesTheForm) {
  const struct {
    const char* text;
    const char* program;
    const char* error;  // infix error entry, or null
  } cases[] = {
      {"$RPN $AGE 18 GE", "SV_AGE OP_PUSHNUM 18 OP_GE", nullptr},
      {"$RPNX $AGE 18 GE", "SV_AGE OP_PUSHNUM 18 OP_GE", nullptr},
      {" $RPN $AGE 18 GE", "", "VE_VO ERROR!|Syntax error at character 2"},
      {"\n$RPN $AGE 18 GE", "", "VE_VO ERROR!|Syntax error at character 2"},
      {"$rpn $age 18 ge", "", "VE_VO ERROR!|Syntax error at character 1"},
      {"$AGE GE 18", "SV_AGE OP_PUSHNUM 18 OP_GE", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Load("keys/form.mac", c.text);
    EXPECT_EQ(ProgramOf("FORM"), c.program);
    const std::vector<std::string> audit = AuditLines();
    EXPECT_EQ(audit.size(), c.error != nullptr ? 2u : 1u);
    if (c.error != nullptr && audit.size() == 2) {
      EXPECT_EQ(audit[1], c.error);
    }
  }
}

TEST_F(LoaderTest, WorkStackGrowsWithTheLongestProgramOnly) {
  const struct {
    const char* path;
    const char* text;
    int16_t max;
  } steps[] = {
      {"keys/three.mac", "$RPN $age 18", 3},
      {"keys/seven.mac", "$RPN $age 18 30 inside not", 7},
      {"keys/seven.mac", "$RPN 18", 7},
      {"keys/four.mac", "$AGE > 18", 7},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    Load(s.path, s.text);
    EXPECT_EQ(Work.MaxCodeCount, s.max);
    EXPECT_EQ(Work.slots, WorkStackSlots(s.max));
  }
  EXPECT_EQ(ProgramOf("SEVEN"), "OP_PUSHNUM 18");
}

// While the sysop command runs, one send at the end carries every line.
TEST_F(LoaderTest, SysopEchoSendsOneLinePerStep) {
  HostUser sysop;
  HostAddUser(sysop);
  HostAddUser(sysop);
  HostSetCurrentUser(1);
  Settings.SysopEcho = 1;
  Load("keys/bad.mac", "$AGE > > 5");
  Write("keys/bad.mac", "$MALE");
  Load("keys/bad.mac");
  const std::vector<HostSendRecord> first = HostSendLog();
  fs::remove("keys/bad.mac");
  Load("keys/bad.mac");
  const std::vector<HostSendRecord> second = HostSendLog();
  Load("keys/empty.mac", "");
  const std::vector<HostSendRecord> third = HostSendLog();
  Settings.SysopEcho = 0;
  Load("keys/bad.mac");

  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].user, 1);
  EXPECT_EQ(first[0].text, "QL(RE)LOAD BAD\r");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].text, "VE_VO ERROR!  Could not open keys/bad.mac\rQL KEPT BAD as it was\r");
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].text, "QLLOAD EMPTY\r");
  EXPECT_TRUE(HostSendLog().empty());
}

TEST_F(LoaderTest, SysopEchoCarriesTheCompileError) {
  HostUser sysop;
  HostAddUser(sysop);
  HostSetCurrentUser(0);
  Settings.SysopEcho = 1;
  Load("keys/bad.mac", "$AGE > > 5");
  ASSERT_EQ(HostSendLog().size(), 1u);
  EXPECT_EQ(HostSendLog()[0].text, "QLLOAD BAD\rVE_VO ERROR!  Syntax error at character 10\r");
  EXPECT_EQ(ProgramOf("BAD"), "SV_AGE");
}

// A load releases its read buffer and its lookup name; a reload of a program
// that needs no new room keeps the host's block count.
TEST_F(LoaderTest, ReleasesWhatOneLoadBorrows) {
  Load("keys/a.mac", "$AGE > 18");
  const long blocks = HostBlocksHeld();
  Load("keys/a.mac", "$AGE < 18");
  Load("keys/missing.mac");
  EXPECT_EQ(HostBlocksHeld(), blocks);
}

// Allocations of a new load, in order: lookup name, read buffer, record,
// stored name, code block, then the work stack.
TEST_F(LoaderTest, FailedAllocationsEndTheLoadCleanly) {
  const struct {
    long failing;
    const char* error;
  } cases[] = {
      {1, "Quillet name malloc failed"},
      {2, "LoadMacroFile malloc failed"},
      {4, "Quillet NEW name malloc failed"},
      {5, "Quillet NEW code malloc failed"},
  };
  HostUser sysop;
  HostAddUser(sysop);
  Settings.SysopEcho = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Write("keys/new.mac", "$AGE > 18");
    FailAllocation(c.failing);
    Load("keys/new.mac");
    const std::vector<std::string> audit = AuditLines();
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back(), std::string("VE_VO ERROR!|") + c.error);
    EXPECT_EQ(RegistryNames(), std::vector<std::string>{});
    EXPECT_EQ(HostSendLog().size(), 1u);
  }
  HostFaultPlan().failAlloc = 0;
  Load("keys/new.mac");
  EXPECT_EQ(ProgramOf("NEW"), "SV_AGE OP_PUSHNUM 18 OP_GT");
}

TEST_F(LoaderTest, FailedBufferOnReloadLeavesItEmptied) {
  Load("keys/a.mac", "$AGE > 18");
  FailAllocation(2);
  Load("keys/a.mac");
  EXPECT_EQ(AuditLines(),
            (std::vector<std::string>{"QL(RE)LOAD A|Reloading Quillet.", "VE_VO ERROR!|LoadMacroFile malloc failed"}));
  EXPECT_EQ(ProgramOf("A"), "");
  EXPECT_EQ(RegistryNames(), std::vector<std::string>{"A"});
}

TEST_F(LoaderTest, FailedWorkStackResizeKeepsTheOldBlock) {
  Load("keys/short.mac", "$MALE");
  const int32_t* stack = Work.stack;
  FailAllocation(6);
  Load("keys/long.mac", "$AGE > 18");
  EXPECT_EQ(AuditLines(),
            (std::vector<std::string>{"QLLOAD LONG|Loading a new Quillet.", "VE_VO ERROR!|work stack realloc failed"}));
  EXPECT_EQ(Work.stack, stack);
  EXPECT_EQ(Work.MaxCodeCount, 1);
  EXPECT_EQ(Work.slots, WorkStackSlots(1));
  EXPECT_EQ(ProgramOf("LONG"), "SV_AGE OP_PUSHNUM 18 OP_GT");

  // The next longer program tries again.
  Load("keys/long.mac");
  EXPECT_EQ(Work.MaxCodeCount, 4);
}

}  // namespace

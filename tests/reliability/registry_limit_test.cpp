// The registry's limit: it holds 32,767 Quillets. A new Quillet beyond that,
// at start-up or by /qlload, is refused with one audit entry and its file is
// not read; start-up goes on and ends, and loaded Quillets still reload.
#include "tests/reliability/example_board.h"

namespace reliability {
namespace {

// One board for every test: 32,767 files keys/q00000.mac .. q32766.mac (each
// "$CREDITS >= n"), one more, keys/z.mac, that sorts after them, and a second
// text for q00007 in reload/.
class RegistryLimitTest : public BoardTest {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/quillets-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    board_ = new fs::path(pattern);
    fs::create_directories(*board_ / "keys");
    for (int i = 0; i < REGISTRY_LIMIT; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "q%05d.mac", i);
      std::ofstream(*board_ / "keys" / name) << "$CREDITS >= " << i;
    }
    WriteFile(*board_ / "keys" / "z.mac", "$AGE >= 18");
    WriteFile(*board_ / "reload" / "q00007.mac", "$CREDITS < 0");
    fs::copy_file(ExampleBoard() / "users.json", *board_ / "users.json");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*board_);
    delete board_;
    board_ = nullptr;
  }

  // Starts the module on the board with KEYFILES = keyfiles, as the example
  // board's options would, and clears what start-up recorded.
  static void Start(const std::string& keyfiles) {
    fs::current_path(*board_);
    std::vector<HostUser> users;
    std::string error;
    ASSERT_TRUE(HostReadUsersFile("users.json", &users, &error)) << error;
    for (const HostUser& user : users) HostAddUser(user);
    HostSetOptions({"placeholder", "SYSOP", "placeholder", "QL_", keyfiles, "LOCK", "PASS"});
    _INIT__QL();
  }
  static int Command(const std::string& line) {
    HostClearRecords();
    HostSetInputLine(line);
    return HostOfferCommand(0);  // the example sysop holds SYSOP and 5000 credits
  }

  static inline fs::path* board_ = nullptr;
};

const char kRefusal[] = "VE_VO ERROR!|Quillet Z not loaded: the registry is full (32767 Quillets)";

TEST_F(RegistryLimitTest, StartUpRefusesTheQuilletPastTheLimitAndEnds) {
  Start("keys/*.mac");
  ASSERT_EQ(Model.KeyRegistry->count, REGISTRY_LIMIT);
  const std::vector<std::string> audit = AuditLines();
  long loads = 0;
  for (const std::string& line : audit) loads += line.rfind("QLLOAD Q", 0) == 0 ? 1 : 0;
  EXPECT_EQ(loads, REGISTRY_LIMIT);
  ASSERT_GE(audit.size(), 2u);
  EXPECT_EQ(audit[audit.size() - 2], kRefusal);
  EXPECT_EQ(audit.back(), "QLLOAD Complete|Quillets");
  EXPECT_EQ(CountLines(audit, kRefusal), 1);
  EXPECT_EQ(FindKeyProgram("Z"), nullptr);
  EXPECT_EQ(RegistryNames().front(), "Q32766");

  HostClearRecords();
  EXPECT_EQ(HostCheckKey(0, "QL_Q05000"), 1);
  EXPECT_EQ(HostCheckKey(0, "QL_Q05001"), 0);
  EXPECT_TRUE(AuditLines().empty()) << ::testing::PrintToString(AuditLines());
}

TEST_F(RegistryLimitTest, AtTheLimitReloadsWorkAndNewQuilletsAreRefused) {
  Start("keys/q*.mac");
  ASSERT_EQ(Model.KeyRegistry->count, REGISTRY_LIMIT);
  for (const std::string& line : AuditLines()) ASSERT_NE(line.rfind("VE_VO ERROR!", 0), 0u) << line;

  // A reload from another directory names the same Quillet and takes its text.
  EXPECT_EQ(HostCheckKey(0, "QL_Q00007"), 1);
  EXPECT_EQ(Command("/qlload reload/q00007.mac"), 1);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"QL(RE)LOAD Q00007|Reloading Quillet."});
  EXPECT_EQ(HostCheckKey(0, "QL_Q00007"), 0);

  EXPECT_EQ(Command("/qlload keys/z.mac"), 1);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{kRefusal});
  EXPECT_EQ(SentTexts(),
            (std::vector<std::string>{"loading keys/z.mac\r",
                                      "VE_VO ERROR!  Quillet Z not loaded: the registry is full (32767 Quillets)\r"}));
  EXPECT_EQ(Model.KeyRegistry->count, REGISTRY_LIMIT);
  EXPECT_EQ(FindKeyProgram("Z"), nullptr);

  // Still full, still reloading: the refusal changed nothing.
  EXPECT_EQ(Command("/qlload keys/q00007.mac"), 1);
  EXPECT_EQ(AuditLines(), std::vector<std::string>{"QL(RE)LOAD Q00007|Reloading Quillet."});
  EXPECT_EQ(HostCheckKey(0, "QL_Q00007"), 1);
}

}  // namespace
}  // namespace reliability

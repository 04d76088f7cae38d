// Macro files of both forms, loaded from disk and answered through the key
// check: what the compilers emit is what the evaluator runs.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/module_test.h"
#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

class LoadAndCheckTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    char pattern[] = "/tmp/quillets-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    CreateProgramModel();
    Settings.KEYPFX = prefix_;
    Settings.KeyPrefixLength = 3;
    HostRegisterPseudoKey(prefix_, _QL_PSUEDOKEY);

    std::tm moment{};
    moment.tm_year = 95;  // 15 March 1995, 12:00
    moment.tm_mon = 2;
    moment.tm_mday = 15;
    moment.tm_hour = 12;
    HostSetClock(moment);
    adult_ = AddUser("Adult", 'M', "03/15/60", {"VIP"});
    minor_ = AddUser("Minor", 'F', "03/16/80", {});
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ModuleTest::TearDown();
  }
  static int16_t AddUser(const char* name, char sex, const char* birth,
                         std::vector<std::string> keys) {
    HostUser user;
    std::snprintf(user.account.userid, sizeof user.account.userid, "%s", name);
    std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", birth);
    user.account.sex = sex;
    user.keys = std::move(keys);
    return HostAddUser(user);
  }
  void Load(const char* name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    LoadMacroFile(path.c_str());
  }

  char prefix_[4] = "QL_";
  fs::path dir_;
  int16_t adult_ = 0, minor_ = 0;
};

TEST_F(LoadAndCheckTest, BothFormsAnswerAlike) {
  Load("adult.mac", "$AGE >= 35 AND $MALE");
  Load("rpnadult.mac", "$RPN\r\n$age 35 >= $male and\r\n");
  Load("girl.mac", "$FEMALE AND $AGE .. 0 17");
  Load("rpngirl.mac", "$RPN $female $age 0 17 inside &&");
  Load("vip.mac", "$KEY_VIP");
  Load("rpnvip.mac", "$RPN vip");
  Load("broken.mac", "$AGE >= 35 AND");  // ends mid-expression: the AND pops -99
  const struct {
    const char* key;
    int adult;
    int minor;
  } cases[] = {
      {"QL_ADULT", 1, 0}, {"QL_rpnadult", 1, 0}, {"QL_GIRL", 0, 1}, {"QL_RPNGIRL", 0, 1},
      {"QL_VIP", 1, 0},   {"QL_RPNVIP", 1, 0},   {"QL_BROKEN", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(HostCheckKey(adult_, c.key), c.adult);
    EXPECT_EQ(HostCheckKey(minor_, c.key), c.minor);
  }
}

}  // namespace

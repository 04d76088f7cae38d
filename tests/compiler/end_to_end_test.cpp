// Macro files of both forms, loaded from disk and answered through the key
// check: what the compilers emit is what the evaluator runs.
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/scratch.h"

namespace {

class LoadAndCheckTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    CreateProgramModel();
    Settings.KEYPFX = prefix_;
    Settings.KeyPrefixLength = 3;
    HostRegisterPseudoKey(prefix_, _QL_PSUEDOKEY);

    HostSetClock(HostMoment(1995, 3, 15, 12, 0));
    adult_ = AddUser("Adult", 'M', "03/15/60", {"VIP"});
    minor_ = AddUser("Minor", 'F', "03/16/80", {});
  }
  static int16_t AddUser(const char* name, char sex, const char* birth, std::vector<std::string> keys) {
    HostUser user;
    std::snprintf(user.account.userid, sizeof user.account.userid, "%s", name);
    std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", birth);
    user.account.sex = sex;
    user.keys = std::move(keys);
    return HostAddUser(user);
  }
  static void Load(const char* name, const std::string& text) {
    Write(name, text);
    LoadMacroFile(name);
  }

  // Three characters plus the terminator, so KeyPrefixLength must change with it.
  char prefix_[4] = "QL_";
  int16_t adult_ = 0, minor_ = 0;
};

TEST_F(LoadAndCheckTest, BothFormsAnswerAlike) {
  Load("adult.mac", "$AGE >= 35 AND $MALE");
  Load("rpnadult.mac", "$RPN\r\n$age 35 >= $male and\r\n");
  Load("girl.mac", "$FEMALE AND $AGE .. 0 17");
  Load("rpngirl.mac", "$RPN $female $age 0 17 inside &&");
  Load("vip.mac", "$KEY_VIP");
  Load("rpnvip.mac", "$RPN vip");
  Load("broken.mac", "$AGE >= 35 AND");  // ends mid-expression: the AND pops -99 and fails
  const struct {
    const char* key;
    int adult;
    int minor;
  } cases[] = {
      {"QL_ADULT", 1, 0}, {"QL_rpnadult", 1, 0}, {"QL_GIRL", 0, 1},   {"QL_RPNGIRL", 0, 1},
      {"QL_VIP", 1, 0},   {"QL_RPNVIP", 1, 0},   {"QL_BROKEN", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(HostCheckKey(adult_, c.key), c.adult);
    EXPECT_EQ(HostCheckKey(minor_, c.key), c.minor);
  }
}

}  // namespace

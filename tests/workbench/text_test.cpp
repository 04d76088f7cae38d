// The workbench's names and texts, straight through its library: the
// closest name for "did you mean", a Quillet's key from a word, and the
// Quillets a program tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/names.h"
#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "app/workbench/dump.h"
#include "app/workbench/keys.h"
#include "compiler/opcodes.h"
#include "refhost/host_state.h"

namespace {

TEST(TextTest, ClosestNameIsOneFewEditsAway) {
  const std::vector<std::string> names = {"ADULT", "TEEN", "NIGHT", "WEEKEND"};
  const struct {
    const char* name;
    const char* closest;  // "" for none
  } cases[] = {
      {"ADLUT", "ADULT"},      // two neighbours swapped: one edit
      {"adult", ""},           // the same name, ignoring case, is no other
      {"TEN", "TEEN"},         // one letter missing
      {"WEEKNED", "WEEKEND"},  // swapped, in a longer name
      {"XYZZY", ""},           // close to none
      {"NIGHTTIME", ""},       // too long to be close
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Closest(c.name, names), c.closest) << c.name;
}

// The moment shown is the one the host's clock holds, however it was fixed,
// to the second; the host's moment comes back from the set-up's --now.
TEST(ClockTest, TheMomentShownIsTheHostClocks) {
  HostSetClock(HostMoment(1995, 3, 15, 14, 30, 1));
  EXPECT_EQ(workbench::HostMomentText(), "1995-03-15 14:30:01");
  HostSetup setup;
  setup.now = "1995-03-18 09:00";
  workbench::RestoreHostMoment(setup);
  EXPECT_EQ(workbench::HostMomentText(), "1995-03-18 09:00");
  workbench::RestoreHostMoment(HostSetup{});  // no --now: the real clock
  EXPECT_NE(workbench::HostMomentText(), "1995-03-18 09:00");
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.setup.keyPrefix = "QL_";
    // ADULT tests TEEN's key, a key of no Quillet, and a plain key.
    dump_.strings = {"ql_teen", "QL_GONE", "SYSOP"};
    dump_.quillets = {
        {"ADULT", {OP_PUSHSTR, 0, SV_KEY, OP_PUSHSTR, 1, SV_KEY, OP_OR, OP_PUSHSTR, 2, SV_KEY, OP_AND}},
        {"Teen", {SV_AGE, OP_PUSHNUM, 13, OP_GE}},
    };
  }
  workbench::Session session_;
  workbench::ModuleDump dump_;
};

TEST_F(KeysTest, TestedQuilletsAreNamedAsTheDumpNamesThem) {
  EXPECT_EQ(workbench::TestedQuillets(session_, dump_.quillets[0], dump_), (std::vector<std::string>{"Teen"}));
  EXPECT_EQ(workbench::TestedQuillets(session_, dump_.quillets[0], dump_, true),
            (std::vector<std::string>{"Teen", "GONE"}));
  EXPECT_TRUE(workbench::TestedQuillets(session_, dump_.quillets[1], dump_).empty());
}

TEST_F(KeysTest, KeyForAWordGetsThePrefixOfAQuillet) {
  const struct {
    const char* word;
    const char* key;
  } cases[] = {
      {"teen", "QL_Teen"},  // a Quillet's name, as the module names it
      {"ql_adult", "QL_ADULT"},
      {"QL_GONE", "QL_GONE"},  // the prefix, but no Quillet: as given
      {"SYSOP", "SYSOP"},      // a plain key
  };
  for (const auto& c : cases) EXPECT_EQ(workbench::KeyFor(session_, c.word, dump_), c.key) << c.word;
}

}  // namespace

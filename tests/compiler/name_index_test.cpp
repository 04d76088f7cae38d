// The searches by name go through an index beside the registry; whatever the
// registry holds, they must give exactly what a walk of the registry gives.
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/module_test.h"
#include "tests/support/programs.h"

namespace {

using NameIndexTest = ModuleTest;

KeyProgram* Walk(const char* name, bool exact) {
  for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
       key = static_cast<KeyProgram*>(ListNext(key)))
    if (exact ? std::strcmp(key->name, name) == 0 : HostSameText(key->name, name) != 0) return key;
  return nullptr;
}

void ExpectSearchesAsWalk(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindKeyProgram(name.c_str()), Walk(name.c_str(), false));
    EXPECT_EQ(FindKeyProgramExactly(name.c_str()), Walk(name.c_str(), true));
  }
}

// Names as stored, in other cases, and names no Quillet has.
std::vector<std::string> Probes(int quillets) {
  std::vector<std::string> probes = {"", "Q", "Q-1", "NOSUCH"};
  for (int i = 0; i < quillets; ++i) {
    const std::string name = "Q" + std::to_string(i) + "X";
    probes.push_back(name);
    probes.push_back("q" + std::to_string(i) + "x");
    probes.push_back(name + "Y");
  }
  return probes;
}

TEST_F(NameIndexTest, ManyQuilletsAreFoundAsTheWalkFindsThem) {
  EnsureProgramModel();
  for (int i = 0; i < 300; ++i) {  // the table grows several times on the way
    AddProgram(("Q" + std::to_string(i) + "X").c_str(), {OP_PUSHNUM, i});
    if (i % 37 == 0) ExpectSearchesAsWalk(Probes(i + 1));
  }
  ExpectSearchesAsWalk(Probes(300));
}

// Names equal ignoring case: the newest is the one the walk meets first, and
// the exact search still finds each by its own spelling.
TEST_F(NameIndexTest, NamesEqualIgnoringCaseKeepTheWalksOrder) {
  KeyProgram* older = AddProgram("adult", {OP_PUSHNUM, 0});
  AddProgram("OTHER", {OP_PUSHNUM, 0});
  KeyProgram* newer = AddProgram("ADULT", {OP_PUSHNUM, 1});
  EXPECT_EQ(FindKeyProgram("Adult"), newer);
  EXPECT_EQ(FindKeyProgramExactly("adult"), older);
  EXPECT_EQ(FindKeyProgramExactly("ADULT"), newer);
  ExpectSearchesAsWalk({"adult", "ADULT", "Adult", "other", "OTHER", "none"});

  Settings.KeyPrefixLength = 3;
  EXPECT_EQ(_QL_PSUEDOKEY(0, "QL_adult"), 1);
  EXPECT_EQ(Model.CurrentKey, newer);
  EXPECT_EQ(_QL_PSUEDOKEY(0, "QL_nobody"), 0);
  EXPECT_EQ(Model.CurrentKey, nullptr);
  ASSERT_EQ(HostAuditLog().size(), 1u);
  EXPECT_EQ(HostAuditLog()[0].detail, "what is QL_nobody");
}

// The search gives the last name found again for the same bytes alone: names
// around the lengths its words hold (8 and 16 bytes) that share their first
// or last eight bytes, each asked for right after another, in both cases; and
// a name found before a newer one equal to it ignoring case was linked in.
TEST_F(NameIndexTest, RepeatedSearchesAsTheWalk) {
  EnsureProgramModel();
  const std::vector<std::string> names = {"ABCDEFGH",          "ABCDEFGHI",        "ABCDEFGHX",
                                          "ABCDEFGHIJKLMNOP",  "XBCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ",
                                          "ABCDEFGHIJKLMNOPX", "ABCDEFG",          "A"};
  for (const std::string& name : names) AddProgram(name.c_str(), {OP_PUSHNUM, 1});
  std::vector<std::string> probes;
  for (const std::string& a : names)
    for (const std::string& b : names) {
      probes.insert(probes.end(), {a, b, b});
      std::string lower = b;
      for (char& c : lower) c = static_cast<char>(c | 0x20);
      probes.push_back(lower);
    }
  ExpectSearchesAsWalk(probes);

  EXPECT_EQ(FindKeyProgram("abcdefgh"), Walk("ABCDEFGH", false));
  AddProgram("abcdefgh", {OP_PUSHNUM, 0});
  ExpectSearchesAsWalk({"abcdefgh", "abcdefgh", "ABCDEFGH", "ABCDEFGH"});
}

// A table the host cannot give leaves every search to the walk, silently:
// nothing is lost, so there is nothing to report.
TEST_F(NameIndexTest, WithoutATableSearchesWalk) {
  EnsureProgramModel();
  for (int i = 0; i < 3; ++i) {
    auto* key = static_cast<KeyProgram*>(ListNewItem(sizeof(KeyProgram)));
    *key = KeyProgram{};
    key->name = HostDuplicateText(("Q" + std::to_string(i) + "X").c_str());
    // The first link asks for the table: that block is refused.
    if (i == 0) HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + 1;
    const long before = HostFaultPlan().allocCalls;
    RegistryAdd(key);
    if (i == 0) {
      EXPECT_EQ(HostFaultPlan().allocCalls, before + 1);
    }
    HostFaultPlan().failAlloc = 0;
  }
  ExpectSearchesAsWalk(Probes(3));
  EXPECT_EQ(FindKeyProgram("q1x"), Walk("Q1X", false));
  EXPECT_TRUE(HostAuditLog().empty());
}

}  // namespace

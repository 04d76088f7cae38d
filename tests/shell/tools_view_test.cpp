// The module's state for tools: the view of the version asked for holds the
// registry in the dump's order, each Quillet's code words, whether it is
// faulty and why, and the string stack; reading it moves nothing the dump
// moves. A tool built for an older version gets that version's view.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/messages.h"
#include "host/tools_view.h"
#include "tests/support/programs.h"
#include "tests/support/records.h"
#include "tests/support/scratch.h"

namespace {

class ToolsViewTest : public ScratchDirTest {};

TEST_F(ToolsViewTest, HoldsWhatTheModuleHolds) {
  Write("keys/a.mac", "$AGE > 17");
  Write("keys/b.mac", "$KEY_VIP AND $AGE => 18");  // a syntax error: faulty
  Write("keys/c.mac", "$RPN $class_sysop");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  EXPECT_EQ(_QL_TOOLS(QL_TOOLS_VERSION + 1), nullptr);
  EXPECT_EQ(_QL_TOOLS(0), nullptr);
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->version, QL_TOOLS_VERSION);

  std::vector<std::string> names;
  std::vector<bool> faulty;
  QlToolsQuillet q{};
  for (int32_t i = 0; view->quillet(i, &q) != 0; ++i) {
    names.emplace_back(q.name);
    faulty.push_back(q.faulty != 0);
    KeyProgram* held = FindKeyProgram(q.name);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::vector<int32_t>(q.code, q.code + q.count),
              std::vector<int32_t>(held->code, held->code + held->count));
    EXPECT_EQ(held->pc, 0) << "the view moved the Quillet's run position";
  }
  EXPECT_EQ(names, RegistryNames());
  EXPECT_EQ(faulty, (std::vector<bool>{false, true, false}));  // C, B, A: newest first
  EXPECT_EQ(view->quillet(-1, &q), 0);

  std::vector<std::string> strings;
  for (int32_t i = 0; const char* text = view->string(i); ++i) strings.emplace_back(text);
  EXPECT_EQ(strings, (std::vector<std::string>{"VIP", "sysop"}));
  EXPECT_EQ(view->string(-1), nullptr);
}

// The view gives each index its Quillet however it is asked: walked in
// order, backwards, by jumps, and after a load added a Quillet at the head.
TEST_F(ToolsViewTest, EachIndexNamesItsQuilletInAnyOrderOfAsking) {
  Write("keys/a.mac", "$AGE > 17");
  Write("keys/b.mac", "$AGE > 18");
  Write("keys/c.mac", "$AGE > 19");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  auto nameAt = [view](int32_t index) {
    QlToolsQuillet q{};
    return view->quillet(index, &q) != 0 ? std::string(q.name) : std::string("-");
  };
  auto asked = [&](const std::vector<int32_t>& order) {
    std::vector<std::string> names;
    for (int32_t i : order) names.push_back(nameAt(i));
    return names;
  };
  EXPECT_EQ(asked({0, 1, 2, 3}), (std::vector<std::string>{"C", "B", "A", "-"}));
  EXPECT_EQ(asked({2, 1, 0}), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(asked({0, 2, 2, 1}), (std::vector<std::string>{"C", "A", "A", "B"}));
  Write("keys/d.mac", "$AGE > 20");
  LoadMacroFile("keys/d.mac");
  EXPECT_EQ(asked({1, 2, 3, 4}), (std::vector<std::string>{"C", "B", "A", "-"}));
  EXPECT_EQ(asked({0}), (std::vector<std::string>{"D"}));
}

// Why a Quillet is faulty: the catalogue row of the first error of its last
// load that made it so, placed where that row's message places it in the
// text; none for a Quillet that loaded cleanly or only with a warning.
TEST_F(ToolsViewTest, SaysWhyAQuilletIsFaultyAndWhere) {
  struct Case {
    std::string text;
    int32_t row;
    int32_t at;
  };
  const std::vector<Case> cases = {
      {"$AGE > 17", -1, -1},
      {"$AGE => 18", MSG_SYNTAX_ERROR, 8},
      {"($AGE > 17\n AND $DAYS < 3", MSG_MISSING_CLOSE, 25},
      {"$AGE > 17 )", MSG_UNKNOWN_ERROR, -1},
      {"$RPN sysop", -1, -1},                              // a key name read from a bare word: a warning
      {"$RPN sysop $age 0xg 18 zz", MSG_RPN_BAD_HEX, 16},  // the first error, not the later one
      {"$RPN\t$exempt $exemp and", MSG_RPN_BAD_VARIABLE, 13},
      {"$RPN $age -x >", MSG_RPN_BAD_DECIMAL, 10},
      {"$RPN $age 18 > zz", MSG_RPN_UNKNOWN, 15},
      {std::string("$AGE > 17 AND \0 $DAYS", 22), MSG_ZERO_BYTE, 14},  // reported before the compile's own
      {"", MSG_EMPTY_FILE, -1},
  };
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  ASSERT_NE(view, nullptr);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = "keys/q" + std::to_string(i) + ".mac";
    Write(path, cases[i].text);
    LoadMacroFile(path.c_str());
    QlToolsQuillet q{};
    ASSERT_NE(view->quillet(0, &q), 0);
    EXPECT_EQ(q.faulty != 0, cases[i].row >= 0) << cases[i].text;
    EXPECT_EQ(q.row, cases[i].row) << cases[i].text << ": " << (q.row >= 0 ? kMessages[q.row].name : "none");
    EXPECT_EQ(q.at, cases[i].at) << cases[i].text;
  }
  // A reload that compiles cleanly forgets why.
  Write("keys/q1.mac", "$AGE >= 18");
  LoadMacroFile("keys/q1.mac");
  QlToolsQuillet q{};
  int32_t at = 0;
  while (view->quillet(at, &q) != 0 && std::string(q.name) != "Q1") ++at;
  ASSERT_EQ(std::string(q.name), "Q1");
  EXPECT_EQ(q.faulty, 0);
  EXPECT_EQ(q.row, -1);
  EXPECT_EQ(q.at, -1);
}

// A tool built for version 1 hands in the record version 1 has: the view of
// version 1 fills that much and no more, and says it is version 1.
TEST_F(ToolsViewTest, AnOlderVersionGetsItsOwnRecord) {
  Write("keys/b.mac", "$AGE => 18");
  HostSetOptions({"", "SYSOP", "", "QL_", "keys/*.mac", "LOCK", "PASS"});
  _INIT__QL();
  const QlToolsView* old = _QL_TOOLS(1);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->version, 1);
  QlToolsQuillet q{};
  std::memset(&q, 0x5A, sizeof q);
  ASSERT_NE(old->quillet(0, &q), 0);
  EXPECT_EQ(std::string(q.name), "B");
  EXPECT_NE(q.faulty, 0);
  int32_t untouched = 0;
  std::memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(q.row, untouched);
  EXPECT_EQ(q.at, untouched);
  EXPECT_STREQ(old->string(0), nullptr);
}

}  // namespace

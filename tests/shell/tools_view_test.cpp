// The module's state for tools: the view of the version asked for holds the
// registry in the dump's order, each Quillet's code words and whether it is
// faulty, and the string stack; reading it moves nothing the dump moves.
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

}  // namespace

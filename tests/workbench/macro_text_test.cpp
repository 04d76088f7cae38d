// A macro file's text as the workbench reads it, straight through its
// library: no more of it than the module compiles, its RPN tokens where the
// RPN compiler finds them, and limits named for messages.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/workbench/macro_text.h"
#include "tests/support/scratch.h"

namespace {

using MacroTextTest = ScratchDirTest;

TEST_F(MacroTextTest, ReadsWhatTheModuleCompilesAndNoMore) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a short file", "$AGE > 18\n", "$AGE > 18\n"},
      {"past the read buffer", std::string(workbench::MACRO_TEXT_LIMIT, 'A') + "BEYOND",
       std::string(workbench::MACRO_TEXT_LIMIT, 'A')},
      {"up to a zero byte", std::string("$MALE\0 OR $FEMALE", 17), "$MALE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("keys/text.mac", c.bytes);
    bool opened = false;
    size_t size = 0;
    EXPECT_EQ(workbench::MacroText("keys/text.mac", &opened, &size), c.text);
    EXPECT_TRUE(opened);
    EXPECT_EQ(size, c.bytes.size());  // the file's own size, however much was read
  }
  bool opened = true;
  size_t size = 1;
  EXPECT_EQ(workbench::MacroText("keys/none.mac", &opened, &size), "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(size, 0u);
}

TEST(RpnTokensTest, InLowerCaseAtTheirOffsetsAfterTheHeader) {
  const std::vector<workbench::RpnToken> tokens = workbench::RpnTokens("$RPN\n$AGE 18\t>=  AND");
  std::vector<std::string> texts;
  std::vector<size_t> offsets;
  for (const workbench::RpnToken& t : tokens) {
    texts.push_back(t.text);
    offsets.push_back(t.offset);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"$age", "18", ">=", "and"}));
  EXPECT_EQ(offsets, (std::vector<size_t>{5, 10, 13, 17}));
  EXPECT_TRUE(workbench::IsRpnText("$RPN $AGE"));
  EXPECT_FALSE(workbench::IsRpnText("$AGE > 1"));
}

TEST(MessagePlacesTest, SizesAndPlacesForMessages) {
  EXPECT_EQ(workbench::SizeText(size_t{4} << 20), "4 MiB");
  EXPECT_EQ(workbench::SizeText(64 * 1024), "64 KiB");
  EXPECT_EQ(workbench::SizeText(2047), "2047 bytes");
  EXPECT_EQ(workbench::SizeText(1536), "1536 bytes");  // no whole KiB
  int line = 0, column = 0;
  workbench::LineColumn("ab\ncd\n", 4, &line, &column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 2);
  workbench::LineColumn("ab", 99, &line, &column);  // past the end: its end
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 3);
}

}  // namespace

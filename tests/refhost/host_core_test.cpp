#include <string>
#include <vector>

#include "tests/support/module_test.h"

using HostCoreTest = ModuleTest;

TEST_F(HostCoreTest, AllocatorCountsAndFailsOnRequest) {
  void* a = HostAlloc(10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HostBytesHeld(), 10u);
  HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + 1;
  EXPECT_EQ(HostResize(a, 40), nullptr);
  EXPECT_EQ(HostBytesHeld(), 10u);
  a = HostResize(a, 40);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HostBytesHeld(), 40u);
  HostRelease(a);
  EXPECT_EQ(HostBlocksHeld(), 0);
}

// Audit entries, console lines and sends are kept only while recording is
// on; the reset stops it and forgets what was kept.
TEST_F(HostCoreTest, RecordsAreKeptOnlyWhileRecording) {
  const auto write = [] {
    HostAudit("SUMMARY", "detail");
    HostConsolePrint("line %d\n", 1);
    HostPrint("text\r");
    HostSend(0);
  };
  const auto kept = [] {
    return std::vector<size_t>{HostAuditLog().size(), HostConsoleLog().size(), HostSendLog().size()};
  };
  ASSERT_TRUE(HostIsRecording());  // the fixture asks for records
  write();
  EXPECT_EQ(kept(), (std::vector<size_t>{1, 1, 1}));
  HostStopRecording();
  write();
  EXPECT_EQ(kept(), (std::vector<size_t>{1, 1, 1}));
  EXPECT_EQ(HostSendLog()[0].text, "text\r");
  HostReset();
  EXPECT_FALSE(HostIsRecording());
  write();
  EXPECT_EQ(kept(), (std::vector<size_t>{0, 0, 0}));
  HostStartRecording();
  write();
  EXPECT_EQ(kept(), (std::vector<size_t>{1, 1, 1}));
}

// The invisible format characters are shown as \uXXXX wherever control bytes
// are escaped; their visible neighbours, and a sequence cut short, stay as
// they are.
TEST(HostEscapeTextTest, InvisibleFormatCharactersAreShownEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\xD8\x9C", "\\u061c"},
      {"\xE2\x80\x8B", "\\u200b"},
      {"\xE2\x80\x8F", "\\u200f"},
      {"\xE2\x80\xAA", "\\u202a"},
      {"$RPN $age \xE2\x80\xAE"
       "81 ge",
       "$RPN $age \\u202e81 ge"},
      {"\xE2\x81\xA0", "\\u2060"},
      {"\xE2\x81\xA4", "\\u2064"},
      {"\xE2\x81\xA6", "\\u2066"},
      {"\xE2\x81\xA9", "\\u2069"},
      {"\xEF\xBB\xBF"
       "x",
       "\\ufeffx"},
      // Visible neighbours: en dash, U+2010, U+2030, U+2065, e with diaeresis.
      {"\xE2\x80\x93 \xE2\x80\x90 \xE2\x80\xB0 \xE2\x81\xA5 \xC3\xAB",
       "\xE2\x80\x93 \xE2\x80\x90 \xE2\x80\xB0 \xE2\x81\xA5 \xC3\xAB"},
      {"cut \xE2\x80", "cut \xE2\x80"},
      {"\x1b\xE2\x80\xAE\n", "\\x1b\\u202e\\n"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(HostEscapeText(text), shown);
  }
}

// The audit trail, the console and what a user is sent show them escaped too.
TEST_F(HostCoreTest, InvisibleFormatCharactersAreEscapedInEverySink) {
  FILE* audit = std::tmpfile();
  FILE* console = std::tmpfile();
  FILE* output = std::tmpfile();
  ASSERT_TRUE(audit != nullptr && console != nullptr && output != nullptr);
  HostSinks sinks;
  sinks.audit = audit, sinks.console = console, sinks.output = output;
  HostSetSinks(sinks);
  const char* flipped =
      "AB\xE2\x80\xAE"
      "CD";
  HostAudit(flipped, "x");
  HostConsolePrint("bad %s\n", flipped);
  HostPrint("list %s\r", flipped);
  HostSend(0);
  HostSetSinks(HostSinks{});
  const auto text = [](FILE* file) {
    std::string all;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) all += static_cast<char>(c);
    std::fclose(file);
    return all;
  };
  EXPECT_NE(text(audit).find("\tAB\\u202eCD\tx\n"), std::string::npos);
  EXPECT_EQ(text(console), "bad AB\\u202eCD\n");
  EXPECT_EQ(text(output), "list AB\\u202eCD\n");
}

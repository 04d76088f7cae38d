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
    return std::vector<size_t>{HostAuditLog().size(), HostConsoleLog().size(),
                               HostSendLog().size()};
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

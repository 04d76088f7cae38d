/*
 * Checks that the host's allocator counts bytes and blocks held, and that a resize made to fail
 * leaves the old block usable.
 */
#include "support/module_test.h"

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

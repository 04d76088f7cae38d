// Fixture for tests that drive the module straight through its sources: a
// fresh host and a fresh module for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
#include "host/host.h"
#include "refhost/host_state.h"
#include "shell/shell.h"

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostReset();
    HostStartRecording();
    ResetModule();
  }
  void TearDown() override {
    ResetModule();
    HostReset();
  }
};

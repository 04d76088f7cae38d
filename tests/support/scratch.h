// A host directory of its own for each test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/module_test.h"
#include "tests/support/records.h"

// Runs each test in a fresh temporary directory, made the current one.
class ScratchDirTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    char pattern[] = "/tmp/quillets-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    ModuleTest::TearDown();
  }
  // Writes a file's bytes, making its directories first.
  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path dir_;  // the test's directory
  std::filesystem::path old_;  // the current directory before the test
};

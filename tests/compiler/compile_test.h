// Fixture for compiler tests: a fresh module whose CurrentKey is an empty
// program that is in no registry, and readers of what a compile left.
#pragma once

#include <string>
#include <vector>

#include "compiler/internal.h"
#include "tests/support/module_test.h"
#include "tests/support/programs.h"
#include "tests/support/records.h"

class CompileTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    key_ = NewKeyProgram("TEST");
  }

  // Compiles a copy of text as the loader would; returns the result.
  int16_t CompileText(const std::string& text) {
    buffer_.assign(text.begin(), text.end());
    buffer_.push_back('\0');
    return CompileMacroText(buffer_.data());
  }
  int16_t Infix(const std::string& text) {
    buffer_.assign(text.begin(), text.end());
    buffer_.push_back('\0');
    return CompileInfix(buffer_.data());
  }

  std::string Program() const { return Listing(key_); }

  static std::vector<std::string> Strings() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Model.StringCount; ++i) out.push_back(StringAt(i));
    return out;
  }
  static std::vector<std::string> Console() { return HostConsoleLog(); }

  KeyProgram* key_ = nullptr;
  std::vector<char> buffer_;  // the text as the compilers saw it
};

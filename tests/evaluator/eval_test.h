// Fixture for evaluator tests: a fresh module with the prefix AUTO, the key
// handler registered with the host for that prefix, one user who is current,
// and readers of what the host recorded.
#pragma once

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "evaluator/internal.h"
#include "tests/support/module_test.h"
#include "tests/support/programs.h"
#include "tests/support/scratch.h"

// A moment on the host's clock, with its day of the week filled in.
inline std::tm At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return HostMoment(year, month, day, hour, minute, second);
}

class EvalTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    RestartModule();
    HostRegisterPseudoKey(Settings.KEYPFX, _QL_PSUEDOKEY);
    user_ = HostAddUser(BaseUser());
    HostSetCurrentUser(user_);
  }

  // A module as start-up leaves it with prefix AUTO and no Quillets; the
  // host's records are cleared, its users and handlers kept.
  void RestartModule() {
    ResetModule();
    HostClearRecords();
    Settings.KEYPFX = prefix_;
    Settings.KeyPrefixLength = 4;
    EnsureProgramModel();
  }

  // The one user the fixture adds; its channel and group fill the host's tables.
  virtual HostUser BaseUser() {
    HostUser user;
    std::snprintf(user.account.userid, sizeof user.account.userid, "%s", "Ann");
    return user;
  }
  HostUser& User() { return *HostUserByNumber(user_); }

  // The host's key check for the current user: 1 for PASS, 0 for LOCK.
  int Check(const char* key) { return HostCheckKey(user_, key); }

  // Summaries and details of the audit trail, "summary|detail", in order.
  static std::vector<std::string> Audit() { return AuditLines(); }
  static std::string Error(const std::string& detail) { return "VE_VO ERROR!|" + detail; }

  // The live entries of the work stack in the frame of a check that runs
  // inside no other (from the first entry), bottom first.
  static std::vector<int32_t> Stack() {
    std::vector<int32_t> out;
    for (int i = 0; i <= Work.WorkTop; ++i) out.push_back(Work.stack[i]);
    return out;
  }

  // Runs one code word on a work stack that holds the given values, outside
  // any key check but as a check's first word, with a program named TEST as
  // CurrentKey; returns the stack.
  std::vector<int32_t> Execute(const std::vector<int32_t>& values, int32_t word) {
    return ExecuteFor(user_, values, word);
  }
  std::vector<int32_t> ExecuteFor(int16_t user, const std::vector<int32_t>& values, int32_t word) {
    EnsureWorkStack(8);
    check_ = OutermostCheck{};  // as a check starts: its first error is reported
    Work.check = &check_;
    Work.WorkTop = -1;
    for (int32_t value : values) Work.stack[++Work.WorkTop] = value;
    RunWord(user, word);
    return Stack();
  }
  // Runs one code word through the run loop on the work stack as it stands,
  // as the one word of the program TEST, which is left CurrentKey.
  void RunWord(int16_t user, int32_t word) {
    if (test_ == nullptr) test_ = AddProgram("TEST", {});
    Model.CurrentKey = test_;
    test_->count = 0;
    AppendCodeWord(word);
    RunCodeWords(test_, user, -1);
  }

  // What a system variable pushes for the current user, given the values it
  // finds on the stack (a string index for the named ones): the top of the
  // stack it leaves. That it pushes exactly one value is its row's stack
  // effect, checked for every opcode in stack_effect_test.cpp.
  int32_t Variable(int32_t word, const std::vector<int32_t>& values = {}) {
    std::vector<int32_t> stack = Execute(values, word);
    return stack.empty() ? EMPTY_STACK : stack.back();
  }

  char prefix_[8] = "AUTO";
  int16_t user_ = 0;
  KeyProgram* test_ = nullptr;
  OutermostCheck check_{};  // the record of the check a word runs in
};

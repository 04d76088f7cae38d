// Helpers of the reliability tests: the example board started through the
// host's readers, key-check matrices, and a runner that carries out a piece
// of work in a child process so that a crash or an abort is an outcome the
// test can look at rather than the end of the test program.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/module_test.h"
#include "tests/support/programs.h"
#include "tests/support/records.h"

namespace reliability {

namespace fs = std::filesystem;

inline fs::path ExampleBoard() { return fs::path(QUILLETS_SOURCE_DIR) / "examples" / "bbs"; }

// Fixes the clock, reads the options and users of the board in the current
// directory and hands them to the host, as the program does before start-up.
inline void PrepareBoard() {
  HostSetClock(HostMoment(1995, 3, 15, 14, 30));
  std::vector<std::string> options;
  std::vector<HostUser> users;
  std::string error;
  if (!HostReadOptionsFile("VE_VO.MCV", &options, &error) || !HostReadUsersFile("users.json", &users, &error)) {
    ADD_FAILURE() << error;
    return;
  }
  HostSetOptions(options);
  for (const HostUser& user : users) HostAddUser(user);
}

// Every user against every named Quillet, one character per check: '1', '0',
// or '?' for an answer that is neither.
inline std::string Matrix(const std::vector<std::string>& names) {
  std::string cells;
  for (int16_t user = 0; user < HostUserCount(); ++user) {
    for (const std::string& name : names) {
      const int answer = HostCheckKey(user, ("QL_" + name).c_str());
      cells += answer == 1 ? '1' : answer == 0 ? '0' : '?';
    }
    cells += '\n';
  }
  return cells;
}

inline long CountLines(const std::vector<std::string>& lines, const std::string& line) {
  long n = 0;
  for (const std::string& l : lines) n += l == line ? 1 : 0;
  return n;
}

// The outcome of work done in a child process.
struct Isolated {
  bool exited = false;    // ended by _exit rather than by a signal
  int code = -1;          // exit status, or the signal's number
  std::string report;     // what the work returned
  std::string errorText;  // what the child wrote on standard error
};

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs work in a child process and gives back its outcome; the child's
// standard error is captured.
inline Isolated RunIsolated(const std::function<std::string()>& work) {
  char reportName[] = "/tmp/quillets-report-XXXXXX";
  char errorName[] = "/tmp/quillets-stderr-XXXXXX";
  const int reportFd = mkstemp(reportName);
  const int errorFd = mkstemp(errorName);
  Isolated outcome;
  if (reportFd < 0 || errorFd < 0) {
    ADD_FAILURE() << "no temporary file";
    return outcome;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(errorFd, 2);
    const std::string report = work();
    if (write(reportFd, report.data(), report.size()) < 0) _exit(126);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(reportFd);
  close(errorFd);
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  outcome.report = ReadFileText(reportName);
  outcome.errorText = ReadFileText(errorName);
  unlink(reportName);
  unlink(errorName);
  return outcome;
}

// A fresh host and module whose current directory is a board of its own:
// the example board, or a directory the test fills.
class BoardTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    old_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_);
    if (!scratch_.empty()) fs::remove_all(scratch_);
    ModuleTest::TearDown();
  }
  void EnterExampleBoard() { fs::current_path(ExampleBoard()); }
  // An empty directory of the test's own, made current.
  fs::path EnterScratch() {
    char pattern[] = "/tmp/quillets-reliability-XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no scratch directory";
    scratch_ = pattern;
    fs::current_path(scratch_);
    return scratch_;
  }
  static void WriteFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  fs::path old_;
  fs::path scratch_;
};

}  // namespace reliability

// Fault injection: every allocation, file open and file read of a start-up
// with the example board, and of a reload of all its macro files, is made to
// fail in turn. The module must never crash or write through a failed block,
// must report the failure, and must keep answering key checks; once the fault
// is gone, loading the files again must give back every answer.
#include <csignal>
#include <set>

#include "tests/reliability/example_board.h"

namespace reliability {
namespace {

// The files KEYFILES (keys/*.mac) matches; the expectation file beside them
// is none.
std::vector<std::string> MacroFiles() {
  std::vector<std::string> files;
  // The files start-up loads: keys/*.mac (the board also keeps other files there).
  for (const fs::directory_entry& entry : fs::directory_iterator("keys"))
    if (entry.path().extension() == ".mac") files.push_back("keys/" + entry.path().filename().string());
  return files;
}

void LoadAll(const std::vector<std::string>& files) {
  for (const std::string& file : files) LoadMacroFile(file.c_str());
}

bool StartUpOptionFailed(const std::vector<std::string>& audit) {
  for (const std::string& line : audit)
    if (line.rfind("VE_VO ERROR!|option ", 0) == 0 || line == "VE_VO ERROR!|KeyFileDir malloc failed") return true;
  return false;
}

// The report of one walk step: "ok" or what went wrong, then the audit trail
// of the step's faulty part.
std::string Report(const std::string& verdict, const std::vector<std::string>& audit) {
  std::string report = verdict + "\n";
  for (const std::string& line : audit) report += line + "\n";
  return report;
}

class FaultWalkTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    EnterExampleBoard();
    files_ = MacroFiles();
    PrepareBoard();
    _INIT__QL();
    names_ = RegistryNames();
    baseline_ = Matrix(names_);
    ASSERT_EQ(names_.size(), files_.size());
    ASSERT_EQ(baseline_.find('?'), std::string::npos);
  }

  // Starts the board afresh; the counts of the host's calls start from here.
  static void Restart() {
    HostReset();
    HostStartRecording();
    ResetModule();
    PrepareBoard();
  }

  // Runs one step in a child and checks its outcome: a clean report, or the
  // list container's abort with its own message.
  void CheckStep(const std::function<std::string()>& step, std::set<std::string>* details, std::vector<long>* silent,
                 long n, int* aborts) {
    const Isolated out = RunIsolated(step);
    if (!out.exited) {
      EXPECT_EQ(out.code, SIGABRT) << out.errorText;
      const bool listMessage = out.errorText.find("Not enough memory to allocate list node.\n") != std::string::npos ||
                               out.errorText.find("Insufficient memory to allocate list\n") != std::string::npos;
      EXPECT_TRUE(listMessage) << out.errorText;
      ++*aborts;
      return;
    }
    ASSERT_EQ(out.code, 0) << out.errorText;
    std::istringstream lines(out.report);
    std::string verdict;
    std::getline(lines, verdict);
    EXPECT_EQ(verdict.substr(0, 2), "ok") << out.report;
    bool reported = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("VE_VO ERROR!|", 0) == 0) {
        reported = true;
        details->insert(line.substr(13));
      }
    }
    // A failure must be reported, unless nothing was lost by it.
    if (!reported && verdict != "ok unaffected") silent->push_back(n);
  }

  std::vector<std::string> files_;
  std::vector<std::string> names_;
  std::string baseline_;
};

TEST_F(FaultWalkTest, EveryAllocationOfStartUp) {
  Restart();
  const long before = HostFaultPlan().allocCalls;
  _INIT__QL();
  const long calls = HostFaultPlan().allocCalls - before;
  ASSERT_GT(calls, static_cast<long>(files_.size()));

  std::set<std::string> details;
  std::vector<long> silent;
  int aborts = 0;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(calls));
    CheckStep(
        [&] {
          Restart();
          HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + n;
          _INIT__QL();
          if (HostFaultPlan().allocCalls < HostFaultPlan().failAlloc)
            return Report("the failing allocation was never reached", AuditLines());
          if (Matrix(names_).find('?') != std::string::npos) return Report("an answer not 0 or 1", AuditLines());
          const std::vector<std::string> audit = AuditLines();
          const bool unaffected = Matrix(names_) == baseline_;
          LoadAll(files_);
          if (!StartUpOptionFailed(audit) && Matrix(names_) != baseline_)
            return Report("answers differ after the files were loaded again", audit);
          return Report(unaffected ? "ok unaffected" : "ok", audit);
        },
        &details, &silent, n, &aborts);
  }
  EXPECT_TRUE(silent.empty()) << "allocations that failed without an audit entry: " << ::testing::PrintToString(silent);
  EXPECT_TRUE(details.count("LoadMacroFile malloc failed")) << ::testing::PrintToString(details);
  EXPECT_TRUE(details.count("work stack realloc failed")) << ::testing::PrintToString(details);
  // One list for the registry and one node per Quillet: the only aborts.
  EXPECT_EQ(aborts, 1 + static_cast<int>(files_.size()));
  RecordProperty("allocations_walked", static_cast<int>(calls));
}

TEST_F(FaultWalkTest, EveryAllocationOfReloadingEveryFile) {
  Restart();
  _INIT__QL();
  const long before = HostFaultPlan().allocCalls;
  LoadAll(files_);
  const long calls = HostFaultPlan().allocCalls - before;
  ASSERT_GT(calls, static_cast<long>(files_.size()));

  std::set<std::string> details;
  std::vector<long> silent;
  int aborts = 0;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(calls));
    CheckStep(
        [&] {
          Restart();
          _INIT__QL();
          HostClearRecords();
          HostFaultPlan().failAlloc = HostFaultPlan().allocCalls + n;
          LoadAll(files_);
          const std::vector<std::string> audit = AuditLines();
          if (Matrix(names_).find('?') != std::string::npos) return Report("an answer not 0 or 1", audit);
          if (RegistryNames() != names_) return Report("the registry changed", audit);
          LoadAll(files_);
          if (Matrix(names_) != baseline_) return Report("answers differ after loading again", audit);
          return Report("ok", audit);
        },
        &details, &silent, n, &aborts);
  }
  EXPECT_EQ(aborts, 0) << "a reload makes no list node";
  EXPECT_TRUE(silent.empty()) << "allocations that failed without an audit entry: " << ::testing::PrintToString(silent);
  EXPECT_TRUE(details.count("LoadMacroFile malloc failed")) << ::testing::PrintToString(details);
  RecordProperty("allocations_walked", static_cast<int>(calls));
}

// A file that cannot be opened is missing from the registry; loading it
// again later brings every answer back.
TEST_F(FaultWalkTest, EveryFileOpenOfStartUp) {
  for (size_t n = 1; n <= files_.size(); ++n) {
    SCOPED_TRACE("open " + std::to_string(n));
    Restart();
    HostFaultPlan().failOpen = HostFaultPlan().openCalls + static_cast<long>(n);
    _INIT__QL();
    const std::vector<std::string> audit = AuditLines();
    long failures = 0;
    std::string failed;
    for (const std::string& line : audit) {
      if (line.rfind("VE_VO ERROR!|Could not open keys/", 0) == 0) {
        ++failures;
        failed = line.substr(std::string("VE_VO ERROR!|Could not open ").size());
      }
    }
    ASSERT_EQ(failures, 1) << ::testing::PrintToString(audit);
    EXPECT_EQ(RegistryNames().size(), files_.size() - 1);
    EXPECT_EQ(Matrix(names_).find('?'), std::string::npos);
    LoadMacroFile(failed.c_str());
    EXPECT_EQ(Matrix(names_), baseline_);
  }
}

// A file that cannot be read becomes an empty Quillet that locks.
TEST_F(FaultWalkTest, EveryFileReadOfStartUp) {
  for (size_t n = 1; n <= files_.size(); ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    Restart();
    HostFaultPlan().failRead = HostFaultPlan().readCalls + static_cast<long>(n);
    _INIT__QL();
    const std::vector<std::string> audit = AuditLines();
    EXPECT_EQ(CountLines(audit, "VE_VO ERROR!|LoadMacroFile fread failed"), 1);
    EXPECT_EQ(RegistryNames(), names_);
    const std::string name = names_[names_.size() - n];  // start-up loads in reverse registry order
    EXPECT_EQ(FindKeyProgram(name.c_str())->count, 0);
    HostClearRecords();
    EXPECT_EQ(HostCheckKey(0, ("QL_" + name).c_str()), 0);
    EXPECT_EQ(AuditLines(), std::vector<std::string>{"VE_VO ERROR!|" + name + " did not compile: it locks every user"});
    EXPECT_EQ(Matrix(names_).find('?'), std::string::npos);
  }
}

}  // namespace
}  // namespace reliability

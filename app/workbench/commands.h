// The workbench's commands, one entry each, as their set-ups (commands.cpp)
// run them. week and report are picture.h's.
#pragma once

#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/workbench/workbench.h"

namespace workbench {

struct Options {
  OutputFormat format = OutputFormat::Text;
};

int RunWhy(const Session& session, const std::string& user, const std::string& key, const Options& options);
int RunLint(const Session& session, const std::vector<std::string>& files, bool explain, bool werror,
            const Options& options);
// What test measures besides the cases: --coverage (by independent effect,
// or with decided the older measure) and --coverage-min, whose minimum below
// 0 sets no bar.
// --suggest prints a case for each term not covered (write: appended to that
// file of suggested cases); --mutate runs the cases against mutants.
struct CoverageGoal {
  bool report = false;
  bool decided = false;
  double minimum = -1;
  bool suggest = false;
  std::string write;
  bool mutate = false;  // --mutate, with --mutate-min's minimum (below 0: no bar)
  double mutateMinimum = -1;
  bool verbose = false;  // every mutant listed, not only the live and unknown ones
  bool NeedsRuns() const { return (report && !decided) || suggest || mutate; }
};
int RunTest(const Session& session, const std::vector<std::string>& files, const Options& options,
            const CoverageGoal& coverage = CoverageGoal{});
int RunPreview(const Session& session, const std::string& file, const std::string& candidate,
               const std::vector<std::string>& moments, bool week, const Options& options);
int RunKeywords(const Options& options);
// A new board in dir, taken from the directory `from` when relative.
int RunInit(const std::string& dir, const std::string& from);
int RunAnalyze(const Session& session, const std::vector<std::string>& targets, const Options& options);
int RunWhen(const Session& session, const std::string& user, const std::string& key, const std::string& from,
            const std::string& to, const Options& options);
// Which differences make diff's exit status 1: any, or only NEW admitting
// someone at some moment whom OLD does not (widen), or the other way (narrow).
enum class FailOn { Any, Widen, Narrow };
int RunDiff(const Session& session, const std::string& oldRule, const std::string& newRule, const Options& options,
            FailOn failOn = FailOn::Any);
// FILE... (none: standard input); check prints a diff, write replaces.
int RunFmt(const Session& session, const std::vector<std::string>& files, bool check, bool write);
// to: "infix" or "rpn".
int RunConvert(const Session& session, const std::string& to, const std::vector<std::string>& files, bool write);

}  // namespace workbench

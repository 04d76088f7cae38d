// What test and analyze find, as records (lint's are lint.h's): the commands
// print them, and the board's page composes them without running a printer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/workbench/coverage.h"
#include "app/workbench/quillet_analysis.h"

namespace workbench {

// ---- test ----------------------------------------------------------------------

struct TestOutcome {
  std::string file;
  int line = 0;
  std::string key, user, moment, expected, got, error;
  bool passed = false;
  std::vector<std::string> why;  // a failed case's explanation, as why gives it
};
struct TestReport {
  std::vector<std::string> files;  // the expectation files run
  std::vector<TestOutcome> cases;  // the first ones that passed and that failed, as many as asked
  size_t total = 0;                // cases run
  int passed = 0, failed = 0;
  std::vector<std::string> uncovered;   // Quillets no case checks
  std::vector<QuilletEffect> coverage;  // by independent effect, each Quillet
  size_t coverageCases = 0;             // the first cases the coverage is measured from
};
// The board's expectation files run as test runs them, quietly, the coverage
// measured from the first coverageCases cases (its work grows with the
// square of a Quillet's cases) and the outcomes of the first `keep` cases
// that passed and of as many that failed kept; false with *error (the line
// test would stop with) when a file cannot be run.
bool TestBoard(const Session& session, size_t coverageCases, size_t keep, TestReport* report, std::string* error);

// ---- analyze -------------------------------------------------------------------

struct QuilletVerdict {
  std::string name, key, file, text;
  std::string verdict;  // "can pass and can lock", "never passes", "always passes", "unknown"
  std::string reason;
  std::vector<Example> examples;
  std::vector<DeadTerm> dead;
  std::string deadUnknown;  // why the dead terms are not all known
  bool disagree = false;    // the module answered an example otherwise
  long work = 0;            // units of work its analysis spent (analysis::Limits::work's units)
};
// The verdicts of the named Quillets of the board as it is loaded, dead
// terms and all, in order; false with *error when the module does not answer.
bool AnalyzeQuillets(const Session& session, const std::vector<std::string>& names,
                     std::vector<QuilletVerdict>* verdicts, std::string* error);
// The same within `work` units for them all, spent Quillet by Quillet: none
// is begun once those before it have spent them, and those not begun are
// named in *left, in order. Each question has bounds of its own, so the one
// begun last spends at most seven questions' bound (two for its verdict, up
// to five for its dead terms).
bool AnalyzeQuillets(const Session& session, const std::vector<std::string>& names, long work,
                     std::vector<QuilletVerdict>* verdicts, std::vector<std::string>* left, std::string* error);
// A dead term's place, FILE:LINE:COLUMN (the key where it has no file).
std::string DeadTermPlace(const QuilletVerdict& v, const DeadTerm& d);

}  // namespace workbench

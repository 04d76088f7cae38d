// Coverage of a test run: which terms of which Quillets its cases saw decide
// at 1 and at 0.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/explain.h"

namespace workbench {

// Each term of each Quillet, and whether a case saw it decide at 1 and at 0.
struct TermCoverage {
  std::string term;  // as why shows it
  int line = 0;      // in the Quillet's file; 0 where it cannot be placed
  int column = 0;
  bool atOne = false, atZero = false;
};
struct QuilletCoverage {
  std::string quillet, file;
  std::vector<TermCoverage> terms;
  int Covered() const;  // outcomes seen, two for each term
  int Total() const { return 2 * static_cast<int>(terms.size()); }
};
std::vector<QuilletCoverage> CoverageOf(const ModuleDump& dump, const std::vector<TermOutcome>& seen);
// The share of outcomes seen, in percent; 100 when there are none.
double CoveredPercent(const std::vector<QuilletCoverage>& coverage);
// Text lines: one per Quillet, one per term outcome no case saw, the total.
std::vector<std::string> CoverageLines(const std::vector<QuilletCoverage>& coverage);
// The same as a JSON object, as text.
std::string CoverageJson(const std::vector<QuilletCoverage>& coverage, double minimum);

}  // namespace workbench

// Problem lines: what went wrong in loads, one line each on standard error.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/loads.h"
#include "app/workbench/session.h"

namespace workbench {

// After some loads: one line per problem on standard error, then where the
// audit trail is. Nothing when there was none.
void PrintLoadProblems(const ProblemReports& reports, const std::vector<Load>& loads);
// "FILE (QUILLET): message token (line L, column C): what follows".
std::string ProblemLine(const Load& load, const Problem& problem);

}  // namespace workbench

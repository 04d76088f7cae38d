// Problem lines: what went wrong in loads, one line each on standard error.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/loads.h"

namespace workbench {

// After some loads: one line per problem on standard error, then where the
// audit trail is. Nothing when there was none.
void PrintLoadProblems(const std::vector<Load>& loads, const std::string& auditPath);
// "FILE (QUILLET): message token (line L, column C): what follows".
std::string ProblemLine(const Load& load, const Problem& problem);
// lint's first error of one macro file as lint prints it ("FILE:L:C: error:
// message", then the line and a caret), the file named `shown`; "" when lint
// finds none. Lint loads the file through "/qlload" unless start-up did.
std::string FirstLintError(const std::string& path, const std::string& shown);

}  // namespace workbench

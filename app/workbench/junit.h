// test --format junit: the run as a JUnit XML report, the form CI systems
// read: one test suite per expectation file, one test case per case line
// (a failing one with its explanation), the coverage and mutation figures as
// properties.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace workbench {

// cases: test's JSON case records, each with "case" (the line's words) and
// "why" (the explanation's lines); figures: "coverage" and "mutation", the
// JSON objects of each measure, null when not measured; moment: the host's,
// "YYYY-MM-DD HH:MM[:SS]".
std::string JunitReport(const nlohmann::json& cases, const nlohmann::json& figures, const std::string& moment);

}  // namespace workbench

// One key check explained: the value of each term from the check's trace,
// written as text lines and as JSON; module errors in plain words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/session.h"

namespace workbench {

// A module error met in a check, in plain words; quillet is the Quillet the
// check ran, to name its load's own error.
std::string PlainError(const Session& session, const std::string& error, const std::string& quillet);

// The explanation of a check as text lines and as JSON text.
// A term that decided a check, and the value it decided with.
struct TermOutcome {
  std::string quillet;
  size_t term = 0;  // its place among TermNodes of the Quillet's program
  bool value = false;
};
struct Explanation {
  std::vector<std::string> lines;
  std::string json;                  // a JSON object
  std::vector<TermOutcome> decided;  // of this check and those inside it
};
Explanation Explain(const Session& session, int16_t user, const std::string& key, const ModuleDump& dump);
// The terms of a program as why shows them: the operands of AND, OR and NOT
// (and the top), in code order.
std::vector<int> TermNodes(const Expression& e);

}  // namespace workbench

// One key check explained: its debug trace read back, step by step, and
// written as text lines and as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/expression.h"

namespace workbench {

struct CheckTrace;
struct Step {
  size_t at = 0;                 // code word index
  int32_t word = 0;
  bool pushed = false;
  int32_t value = 0;             // what it pushed
  std::vector<std::string> errors;  // audit errors while it ran
  std::vector<std::unique_ptr<CheckTrace>> nested;
};
struct CheckTrace {
  std::string key;
  std::string quillet;  // "" when no Quillet has the name
  bool ran = false;
  bool remembered = false;  // answered earlier in the same outermost check: not run again
  std::vector<Step> steps;
  std::vector<std::string> errors;  // before the run and after the last step
  int answer = 0;
};

// The host's key check of key for user with the debug trace on, read back.
// Nothing of it reaches the audit file.
// The dump is the module as the check finds it (read once by the caller,
// however many checks it traces).
std::unique_ptr<CheckTrace> TraceCheck(int16_t user, const std::string& key, int* answer,
                                       const ModuleDump& dump);

// A module error met in a check, in plain words; quillet is the Quillet the
// check ran, to name its load's own error.
std::string PlainError(const std::string& error, const std::string& quillet);

// The explanation of a check as text lines and as JSON text.
// A term that decided a check, and the value it decided with.
struct TermOutcome {
  std::string quillet;
  size_t term = 0;  // its place among TermNodes of the Quillet's program
  bool value = false;
};
struct Explanation {
  std::vector<std::string> lines;
  std::string json;                   // a JSON object
  std::vector<TermOutcome> decided;   // of this check and those inside it
};
Explanation Explain(int16_t user, const std::string& key, const ModuleDump& dump);
// The terms of a program as why shows them: the operands of AND, OR and NOT
// (and the top), in code order.
std::vector<int> TermNodes(const Expression& e);

}  // namespace workbench

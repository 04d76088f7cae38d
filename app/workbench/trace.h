// One key check's run, as the module tells it step by step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/common/common.h"

namespace workbench {

struct CheckTrace;
struct Step {
  size_t at = 0;  // code word index
  int32_t word = 0;
  bool pushed = false;
  int32_t value = 0;                // what it pushed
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

// The host's key check of key for user with the debug trace on, read from
// the module's events of the check (host/tools_view.h). Nothing of the trace
// reaches the audit file.
std::unique_ptr<CheckTrace> TraceCheck(const HostSetup& setup, int16_t user, const std::string& key, int* answer);

}  // namespace workbench

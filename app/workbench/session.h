// The record of one run of the program on one board: made once, after the
// host's start-up, and handed by reference to every command, which reads the
// board's set-up, how load problems are reported and the start-up's loads
// from it rather than from state of the program's own.
#pragma once

#include <string>

#include "app/common/program.h"
#include "app/workbench/loads.h"

namespace workbench {

// How the problems of loads are reported on standard error.
struct ProblemReports {
  bool quiet = false;                   // not at all
  bool audited = true;                  // the module's entries go to an audit trail
  std::string auditPath = "audit.log";  // which, as given on the command line
};

struct Session {
  Setup setup;             // the host as the start-up set it up
  ProblemReports reports;  // how this command reports load problems
  Startup startup;         // the loads of the module's start-up
};

}  // namespace workbench

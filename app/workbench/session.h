// The record of one run of the program on one board: made once, after the
// host's start-up, and handed by reference to every command, which reads the
// board's set-up, how load problems are reported and the start-up's loads
// from it rather than from state of the program's own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/board_names.h"
#include "app/workbench/loads.h"

namespace workbench {

// How the problems of loads are reported on standard error.
struct ProblemReports {
  bool quiet = false;                   // not at all
  bool audited = true;                  // the module's entries go to an audit trail
  std::string auditPath = "audit.log";  // which, as given on the command line
};

// What the run has read of the board, kept for the checks that follow (a
// console may check a key on every line) until what it was read from may
// have changed.
struct BoardReadings {
  BoardNames userNames;  // UserNames()
  bool userNamesGathered = false;
  // The Quillets as "/qlload list" gave them, until a console line may have
  // loaded a file.
  bool quilletsListed = false;
  std::vector<std::string> quillets;
  std::unordered_set<std::string> upperQuillets;
  // The user the host added to hold the analysis' examples checked through
  // the module, one after another; -1 before the first.
  int16_t exampleUser = -1;
};

struct Session {
  HostSetup setup;         // the host as the start-up set it up
  ProblemReports reports;  // how this command reports load problems
  Startup startup;         // the loads of the module's start-up
  // Caches of what the record names, so kept beside it and filled through
  // a const record.
  mutable BoardReadings readings;
};

}  // namespace workbench

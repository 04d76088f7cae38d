// The targets of the benchmarks: each a figure made from the results of one
// run (times, or instruction counts from callgrind) and a limit it must not
// pass.
#pragma once

#include <cstdio>
#include <map>
#include <string>

struct Figure {
  double value = 0;                        // ns per iteration, or instructions per call
  std::map<std::string, double> counters;  // the benchmark's own counters (time runs only)
};

struct Figures {
  enum Kind { kTime, kInstructions } kind;
  std::map<std::string, Figure> values;  // by benchmark name
};

// Prints the table of targets with what the figures give for each, and how
// many are met, missed, and not run.
void PrintTargets(const Figures& figures, FILE* out);

// test --mutate: small changes to each rule the cases test, from a fixed
// table, each compiled through the module and run against the cases. A
// mutant no case kills is decided by the analysis: equivalent to the rule
// (proved), live (with a case that tells it from the rule), or unknown.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/workbench/coverage.h"
#include "app/workbench/dump.h"

namespace workbench {

enum class Fate { Killed, Equivalent, Live, Unknown, NotCompiled };

struct Mutant {
  std::string what;          // "`>=` to `>` in `$CREDITS >= 50`"
  std::string text;          // the mutant rule, as compiled
  int line = 0, column = 0;  // where in the Quillet's file
  Fate fate = Fate::Unknown;
  size_t killedBy = 0;   // Killed: the case (index into the runs)
  std::string caseLine;  // Live: a case of a user of the board that tells it from the rule
  std::string missing;   // Live without one: who would, in words
  std::string reason;    // Unknown: why; NotCompiled: the module's problem
};

struct QuilletMutants {
  std::string quillet, file;
  std::string note;  // why it has no mutants; "" when it has
  std::vector<Mutant> mutants;
  int Count(Fate fate) const;
  int Counted() const;  // every mutant the module compiled but the equivalent ones
};

// Mutants of every Quillet a case checks. passed[i]: case i passed with the
// rules as they are; only those can kill. passes(i) runs case i again with
// the module as it is then.
std::vector<QuilletMutants> Mutate(const Session& session, const ModuleDump& dump, const std::vector<CaseRun>& runs,
                                   const std::vector<bool>& passed, const std::function<bool(size_t)>& passes,
                                   std::string* error);
// Killed over counted, in percent; 100 when none counts.
double MutationScore(const std::vector<QuilletMutants>& quillets);
// Text lines: per Quillet its score, each live or unknown mutant (verbose:
// every mutant), the total.
std::vector<std::string> MutantLines(const std::vector<QuilletMutants>& quillets, const std::vector<CaseRun>& runs,
                                     bool verbose);
std::string MutantJson(const std::vector<QuilletMutants>& quillets, const std::vector<CaseRun>& runs, double minimum);

}  // namespace workbench

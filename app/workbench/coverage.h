// Coverage of a test run. By independent effect (the default): which terms
// of which Quillets a pair of its cases shows changing the answer on its own.
// Decided (the older measure): which terms its cases saw decide at 1 and at 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/session.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"

namespace workbench {

// Each term of each Quillet, and whether a case saw it decide at 1 and at 0.
struct TermCoverage {
  std::string term;  // as why shows it
  int line = 0;      // in the Quillet's file; 0 where it cannot be placed
  int column = 0;
  bool atOne = false, atZero = false;
};
struct QuilletCoverage {
  std::string quillet, file;
  std::vector<TermCoverage> terms;
  int Covered() const;  // outcomes seen, two for each term
  int Total() const { return 2 * static_cast<int>(terms.size()); }
};
std::vector<QuilletCoverage> CoverageOf(const Session& session, const ModuleDump& dump,
                                        const std::vector<TermOutcome>& seen);
// The share of outcomes seen, in percent; 100 when there are none.
// A share as the measures print it: "75%", "82.6%".
std::string Percent(double share);
// covered of total as a share in percent; 100 when there is nothing to count.
double Share(int covered, int total);

double CoveredPercent(const std::vector<QuilletCoverage>& coverage);
// Text lines: one per Quillet, one per term outcome no case saw, the total.
std::vector<std::string> CoverageLines(const std::vector<QuilletCoverage>& coverage);
// The same as a JSON object, as text.
std::string CoverageJson(const std::vector<QuilletCoverage>& coverage, double minimum);

// ---- By independent effect ------------------------------------------------

// A case as it ran, for the measure: the Quillet its key checks and the truth
// of each of its terms (TermNodes order) in the module's own run.
struct CaseRun {
  std::string file;
  int line = 0;
  std::string quillet;  // "" for a plain key
  int16_t user = 0;
  std::string moment;       // as it ran, "YYYY-MM-DD HH:MM[:SS]"
  bool clean = false;       // the case passed and its check met no error
  bool passed = false;      // it answered PASS
  std::vector<bool> terms;  // empty unless clean
};
// The truth of each term of the checked Quillet in the module's run of the
// check (with the debug trace), and the answer; false when the trace gives no
// value for one of them or the answer is not the one of its terms.
bool RunTerms(const Session& session, int16_t user, const std::string& key, const std::string& quillet,
              const ModuleDump& dump, CaseRun* run);

// A term and the pair of cases (indices into the runs) that shows it.
struct TermEffect {
  std::string term;  // as why shows it
  int line = 0, column = 0;
  size_t first = 0, at = 0;  // code word indices of its first word and of the word that makes it
  bool covered = false;
  size_t pair[2] = {0, 0};                         // the case where it is true, the one where it is false
  bool dead = false;                               // the analysis proved it changes no answer
  bool decidesTrue = false, decidesFalse = false;  // some case has it deciding alone, true / false
  std::string reason;                              // why it is not covered
};
struct QuilletEffect {
  std::string quillet, file;
  int cases = 0;    // the cases of it that ran without an error
  int checked = 0;  // the cases of it
  std::vector<TermEffect> terms;
  int Covered() const;
  int Total() const { return static_cast<int>(terms.size()); }
};
// A case's place, FILE:LINE.
std::string CasePlace(const CaseRun& run);
std::vector<QuilletEffect> EffectCoverage(const Session& session, const ModuleDump& dump,
                                          const std::vector<CaseRun>& runs);
double EffectPercent(const std::vector<QuilletEffect>& coverage);
std::vector<std::string> EffectLines(const std::vector<QuilletEffect>& coverage, const std::vector<CaseRun>& runs);
std::string EffectJson(const std::vector<QuilletEffect>& coverage, const std::vector<CaseRun>& runs, double minimum);

// A case that would show a term no pair shows: a ready line for a user of
// the board, or, where none fits, who is missing.
struct Suggestion {
  std::string quillet, term;
  std::string line;          // the case line; "" when no user of the board fits
  std::string user, moment;  // of the line, or of the example user
  bool passes = false;       // the answer the rule gives there today
  std::string beside;        // FILE:LINE of the case it pairs with; "" for a pair of new ones
  std::string missing;       // no user fits: who is missing, in the board's words
  std::string example;       // then: the users.json fields of one who would, as JSON text
};
std::vector<Suggestion> SuggestCases(const Session& session, const ModuleDump& dump,
                                     const std::vector<QuilletEffect>& coverage, const std::vector<CaseRun>& runs);

// The masking of a case: whether each term, flipped alone, changes the answer.
std::vector<bool> Deciding(const Expression& e, const std::vector<int>& terms, const std::vector<bool>& truth);

}  // namespace workbench

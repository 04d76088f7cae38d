// Cases the analysis finds for test: a user of the board and a moment where
// an expression holds (the case's own user at its moment first), or, where
// no user of the board fits, one the board lacks, in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"

namespace workbench {

struct Found {
  bool board = false;  // a user of the board
  int16_t user = 0;
  analysis::User fields;
  analysis::Moment moment;
  std::vector<std::string> words;  // for a user the board lacks: who it is
  bool unsure = false;             // a search of the board's users stopped short: none found is no proof that none fits
};

// A user of the board and a moment where want holds: the preferred user at
// home first, then each user there, then each near it. False with unsure set
// when a search stopped at its bound or a user's age missed the moment found.
bool BoardUserFor(analysis::Pool& pool, const analysis::Board& board, analysis::Solver& solver, analysis::Id want,
                  int16_t preferred, const analysis::Moment& home, Found* found);
// Any user at a moment where want holds, with the words of its region; false
// (with the reason of an unknown) when none is.
bool AnyUserFor(analysis::Solver& solver, analysis::Id want, const analysis::Moment& home, Found* found,
                std::string* reason);
// "one with credits 49 or less, with class MEMBER": who, not when.
std::string WhoWords(const std::vector<std::string>& words);
// A user's name as a case line writes it: in double quotes when it has blanks.
std::string QuotedName(const std::string& name);

analysis::Moment MomentOf(const std::string& text);  // "YYYY-MM-DD HH:MM[:SS]"
std::string MomentText(const analysis::Moment& m);   // "YYYY-MM-DD HH:MM"

}  // namespace workbench

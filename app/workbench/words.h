// The language's words near a sysop's: the closest spelling to one that is
// none, and the hint for a load problem.
#pragma once

#include <cstddef>
#include <string>

#include "app/workbench/loads.h"

namespace workbench {

// The closest spelling of the language (infix, or RPN) to a word that is
// none ("$CREDIT": "$CREDITS"; "$CLAS_SYSOP": "$CLASS_SYSOP"; RPN "ande":
// "and"), or "" for a word of the language or one close to none.
std::string ClosestWord(const std::string& word, bool rpn);
// The word of a text around an offset: letters, digits and _, with a $ in
// front when one stands there.
std::string WordAt(const std::string& text, size_t offset);
// "did you mean X?" for the word a load problem stands at, or "".
std::string ProblemHint(const Load& load, const Problem& problem);

}  // namespace workbench

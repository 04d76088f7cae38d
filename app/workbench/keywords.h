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
// An operator typed as another language spells it: "=>" for ">=", "=<" for
// "<=", "<>" for "!=".
struct OperatorSlip {
  size_t at = std::string::npos;  // where the typed operator begins; npos: none
  std::string typed, meant;
};
// The slip a problem at offset stands on or just after (the parser stops at
// the operand behind "=>", the RPN reader at the token itself).
OperatorSlip OperatorSlipAt(const std::string& text, size_t offset);
// "did you mean X?" for the word (or the mistyped operator) a load problem
// stands at, or "".
std::string ProblemHint(const Load& load, const Problem& problem);

}  // namespace workbench

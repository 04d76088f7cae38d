// The tokens of a macro text in reverse Polish form, as the RPN compiler
// reads them: runs of characters between the delimiters RPN_DELIMITERS, the
// first of them the header ("$RPN"), which is no token of the rule. The
// compiler takes its tokens from here, and the tools the places of the same
// tokens, so that both cut a text alike.
//
// A pure header: no state, nothing to link.
#pragma once

#include <cstddef>
#include <cstring>

#include "compiler/settings.h"

struct RpnSpan {
  size_t start;  // the token's first character
  size_t end;    // behind its last
};

// Whether a character parts two tokens (a zero byte does not).
inline bool IsRpnDelimiter(char c) { return c != '\0' && std::strchr(RPN_DELIMITERS, c) != nullptr; }

// The next token of text (length characters) from *at on; false when none is
// left. *at moves behind it.
inline bool NextRpnSpan(const char* text, size_t length, size_t* at, RpnSpan* span) {
  size_t i = *at;
  while (i < length && IsRpnDelimiter(text[i])) ++i;
  if (i >= length) {
    *at = length;
    return false;
  }
  size_t end = i;
  while (end < length && !IsRpnDelimiter(text[end])) ++end;
  *span = RpnSpan{i, end};
  *at = end;
  return true;
}

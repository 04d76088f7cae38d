// The words of the language: one row per spelling, giving the spelling, the
// opcode it compiles to, and the forms of a macro file that take it. The
// infix scanner's keyword tables, the RPN compiler's word tables, the
// `keywords` listing and the infix text the workbench writes are all made
// from this one list, so a word cannot be taken by a compiler and missing
// from the listing, or listed and taken by neither.
//
// A pure header: no state, nothing to link. The module, the `quillets`
// program and its tools may all include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/opcodes.h"

// X(spelling, opcode, forms)
// Spellings are written in upper case, as the infix scanner reads its
// upper-cased text; the RPN compiler reads the same words in lower case.
// forms: INFIX, RPN or BOTH. The two forms differ on purpose: infix $TIME is
// SV_TIME where RPN $time is SV_NOW; $TERMINAL, $AA and $CS are infix only;
// EQUAL, INSIDE and $PARENT-PAGENAME_ are RPN only.
// A name test's spelling ends in its one '_', and the name follows it.
// Within one opcode the rows stand in the order `keywords` lists them, and
// its first infix row is the spelling the workbench writes for it.
#define QUILLETS_SPELLINGS(X)               \
  X("=", OP_EQ, BOTH)                       \
  X("==", OP_EQ, BOTH)                      \
  X("EQ", OP_EQ, BOTH)                      \
  X("EQUAL", OP_EQ, RPN)                    \
  X("!=", OP_NE, BOTH)                      \
  X("NE", OP_NE, BOTH)                      \
  X(">", OP_GT, BOTH)                       \
  X("GT", OP_GT, BOTH)                      \
  X(">=", OP_GE, BOTH)                      \
  X("GE", OP_GE, BOTH)                      \
  X("<", OP_LT, BOTH)                       \
  X("LT", OP_LT, BOTH)                      \
  X("<=", OP_LE, BOTH)                      \
  X("LE", OP_LE, BOTH)                      \
  X("NOT", OP_NOT, BOTH)                    \
  X("!", OP_NOT, BOTH)                      \
  X("OR", OP_OR, BOTH)                      \
  X("||", OP_OR, BOTH)                      \
  X("|", OP_OR, BOTH)                       \
  X("AND", OP_AND, BOTH)                    \
  X("&&", OP_AND, BOTH)                     \
  X("&", OP_AND, BOTH)                      \
  X("..", OP_INSIDE, BOTH)                  \
  X("INSIDE", OP_INSIDE, RPN)               \
  X("$AGE", SV_AGE, BOTH)                   \
  X("$MALE", SV_MALE, BOTH)                 \
  X("$FEMALE", SV_FEMALE, BOTH)             \
  X("$CREDITS", SV_CREDITS, BOTH)           \
  X("$BAUD", SV_BAUD, BOTH)                 \
  X("$DAYS", SV_DAYS, BOTH)                 \
  X("$CHANNEL", SV_CHANNEL, BOTH)           \
  X("$CHGROUP", SV_CHGROUP, BOTH)           \
  X("$NOW", SV_NOW, BOTH)                   \
  X("$TIME", SV_NOW, RPN)                   \
  X("$TIME", SV_TIME, INFIX)                \
  X("$HOUR", SV_HOUR, BOTH)                 \
  X("$MINUTE", SV_MINUTE, BOTH)             \
  X("$TODAY", SV_TODAY, BOTH)               \
  X("$YEAR", SV_YEAR, BOTH)                 \
  X("$MONTH", SV_MONTH, BOTH)               \
  X("$DATE", SV_DATE, BOTH)                 \
  X("$DAY", SV_DAY, BOTH)                   \
  X("$ANSI", SV_ANSI, BOTH)                 \
  X("$CSGUI", SV_CSGUI, BOTH)               \
  X("$EXEMPT", SV_EXEMPT, BOTH)             \
  X("$TERMINAL", SV_TERMINAL, INFIX)        \
  X("$AA", SV_AA, INFIX)                    \
  X("$CS", SV_CS, INFIX)                    \
  X("$CLASS_", SV_CLASS, BOTH)              \
  X("$KEY_", SV_KEY, BOTH)                  \
  X("$HASKEY_", SV_KEY, BOTH)               \
  X("$PAGENAME_", SV_PAGENAME, BOTH)        \
  X("$PPAGENAME_", SV_PPAGENAME, BOTH)      \
  X("$PARENTPAGENAME_", SV_PPAGENAME, BOTH) \
  X("$PARENT-PAGENAME_", SV_PPAGENAME, RPN)

// The forms that take a spelling, as bits.
enum SpellingForms : uint8_t {
  SPELLING_INFIX = 1,
  SPELLING_RPN = 2,
  SPELLING_BOTH = SPELLING_INFIX | SPELLING_RPN,
};

// One row of the list as data.
struct SpellingInfo {
  const char* text;  // upper case: "$AGE", "NOT", "$KEY_"
  int32_t code;      // the opcode it compiles to
  uint8_t forms;     // SpellingForms
};

inline constexpr SpellingInfo kSpellings[] = {
#define QUILLETS_SPELLING_INFO(text, code, forms) {(text), (code), SPELLING_##forms},
    QUILLETS_SPELLINGS(QUILLETS_SPELLING_INFO)
#undef QUILLETS_SPELLING_INFO
};
inline constexpr size_t kSpellingCount = sizeof kSpellings / sizeof kSpellings[0];

// What a word is comes from its opcode's role: each role has a table of
// its own in both compilers, matched there by its own rule. An operator has
// no '$'; a fact is '$' and its name; a name test (ROLE_NAMED_FACT) is '$',
// the test and '_', and the name follows it. No spelling is a PUSH.
//
// The role of an opcode; ROLE_PUSH for a word that is none. (Looked up by
// value, not through FindOpcode's pointer: a sanitizing build cannot compare
// that pointer with null in a constant expression.)
constexpr OpcodeRole RoleOf(int32_t code) {
  for (const OpcodeInfo& row : kOpcodes)
    if (row.code == code) return row.role;
  return ROLE_PUSH;
}

// Whether a form (SPELLING_INFIX or SPELLING_RPN) takes a row, as a word of
// the role given; and how many rows it so takes, the size of its table.
constexpr bool FormTakes(uint8_t form, OpcodeRole role, const SpellingInfo& row) {
  return (row.forms & form) != 0 && RoleOf(row.code) == role;
}

constexpr size_t FormCount(uint8_t form, OpcodeRole role) {
  size_t n = 0;
  for (const SpellingInfo& row : kSpellings) n += FormTakes(form, role, row) ? 1 : 0;
  return n;
}

constexpr size_t SpellingLength(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Room for the longest spelling and its NUL.
inline constexpr size_t SPELLING_SIZE = 24;

// A spelling as the RPN compiler reads it: the ASCII letters in lower case.
struct LowerSpelling {
  char text[SPELLING_SIZE];
};

constexpr LowerSpelling LowerCase(const char* text) {
  LowerSpelling lower{};
  for (size_t i = 0; text[i] != '\0' && i + 1 < SPELLING_SIZE; ++i)
    lower.text[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
  return lower;
}

// The infix spelling the workbench writes for an opcode (its first infix
// row), or null for an opcode that has none.
constexpr const char* InfixSpelling(int32_t code) {
  for (const SpellingInfo& row : kSpellings)
    if (row.code == code && (row.forms & SPELLING_INFIX) != 0) return row.text;
  return nullptr;
}

namespace spellings_detail {
constexpr bool SameText(const char* a, const char* b) {
  size_t i = 0;
  while (a[i] != '\0' && a[i] == b[i]) ++i;
  return a[i] == b[i];
}

// Every row names an opcode other than a PUSH, is taken by a form, fits SPELLING_SIZE, is in
// upper case, and has the shape its role is matched by; no form takes one
// spelling twice. With one '_', at its end, no name test's spelling begins
// another's, so the order in which they are tried cannot matter.
constexpr bool WellFormed() {
  for (size_t i = 0; i < kSpellingCount; ++i) {
    const SpellingInfo& row = kSpellings[i];
    const size_t length = SpellingLength(row.text);
    if ((row.forms & SPELLING_BOTH) == 0 || (row.forms & ~SPELLING_BOTH) != 0) return false;
    if (length == 0 || length >= SPELLING_SIZE) return false;
    for (size_t c = 0; c < length; ++c)
      if (row.text[c] >= 'a' && row.text[c] <= 'z') return false;
    size_t underscores = 0;
    for (size_t c = 0; c < length; ++c) underscores += row.text[c] == '_';
    switch (RoleOf(row.code)) {
      case ROLE_PUSH: return false;
      case ROLE_OPERATOR:
        if (row.text[0] == '$' || underscores != 0) return false;
        break;
      case ROLE_FACT:
        if (row.text[0] != '$' || length < 2 || underscores != 0) return false;
        break;
      case ROLE_NAMED_FACT:
        if (row.text[0] != '$' || row.text[length - 1] != '_' || underscores != 1) return false;
        break;
    }
    for (size_t j = 0; j < i; ++j)
      if ((kSpellings[j].forms & row.forms) != 0 && SameText(kSpellings[j].text, row.text)) return false;
  }
  return true;
}
}  // namespace spellings_detail
static_assert(spellings_detail::WellFormed(),
              "every spelling names an opcode, is taken by a form, and is shaped as its role");

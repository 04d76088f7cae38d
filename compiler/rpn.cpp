// RPN token compiler: a "$RPN" text is a run of white-space separated tokens,
// each compiled on its own, in text order, into one to three code words.
// There is no grammar: operand counts are not checked, and a token that fits
// no rule is reported on the console and skipped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "compiler/messages.h"
#include "compiler/rpn_tokens.h"
#include "compiler/settings.h"
#include "compiler/spellings.h"
#include "host/host.h"

namespace {

// Where the token being compiled starts in the text.
size_t TokenStart = 0;

// A token the compiler does not take as it is written: its console line, and
// the Quillet faulty where the row's effect says so (a key name read from a
// bare word is a warning: the Quillet compiles on).
void TokenProblem(MessageId id, const char* token) {
  if (!ForTools.quiet) HostConsolePrint(Message(id), token);
  if (Effect(id) == EFFECT_FAULTY) MarkFaulty(id, static_cast<int32_t>(TokenStart));
}

// The tokeniser's delimiters; every other character belongs to a token.

// A word of the RPN form: a spelling in lower case, a variable's without
// its '$' (the compiler looks behind it).
struct RpnWord {
  LowerSpelling word;
  int32_t code;
};

template <OpcodeRole role>
constexpr std::array<RpnWord, FormCount(SPELLING_RPN, role)> RpnWords() {
  std::array<RpnWord, FormCount(SPELLING_RPN, role)> words{};
  size_t n = 0;
  const size_t skip = role == ROLE_OPERATOR ? 0 : 1;  // a variable's '$'
  for (const SpellingInfo& row : kSpellings)
    if (FormTakes(SPELLING_RPN, role, row)) words[n++] = {LowerCase(row.text + skip), row.code};
  return words;
}

// Plain system variables, compared whole with the text after the '$'.
constexpr auto kVariables = RpnWords<ROLE_FACT>();
// Variables with a name argument: the prefix after the '$', matched over its
// own length; the rest of the token is the name. No prefix begins another.
constexpr auto kNamedVariables = RpnWords<ROLE_NAMED_FACT>();
// Operators, compared whole with the token.
constexpr auto kOperators = RpnWords<ROLE_OPERATOR>();

// Value of a hexadecimal digit in lower case, or -1.
int HexDigit(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hexadecimal digits behind "0x" up to the first non-digit. Digits are
// accumulated modulo 2^32, so a literal wider than 32 bits keeps its low 32
// bits and eight f digits give -1; "0x" with no digit gives 0. (The infix
// scanner's ScanNumber saturates instead: each form keeps its own rule, so
// the two readers must not be made one.)
int32_t HexValue(const char* digits) {
  uint32_t value = 0;
  for (int digit = HexDigit(*digits); digit >= 0; digit = HexDigit(*++digits))
    value = value * 16u + static_cast<uint32_t>(digit);
  return static_cast<int32_t>(value);
}

// An optional '-' and decimal digits up to the first non-digit, accumulated
// modulo 2^32 like the hexadecimal form; "-" alone gives 0.
int32_t DecimalValue(const char* text) {
  const bool negative = *text == '-';
  if (negative) ++text;
  uint32_t value = 0;
  for (; IsDecimalDigit(*text); ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

void EmitNamed(const char* name, int32_t code) {
  const int32_t index = StringStackAdd(name);
  AppendCodeWord(OP_PUSHSTR);
  AppendCodeWord(index);
  AppendCodeWord(code);
}

// "$name": a plain variable by whole name, else a named variable by prefix.
void CompileVariable(char* token) {
  const char* name = token + 1;
  for (const RpnWord& entry : kVariables) {
    if (std::strcmp(name, entry.word.text) == 0) {
      AppendCodeWord(entry.code);
      return;
    }
  }
  for (const RpnWord& entry : kNamedVariables) {
    const size_t length = std::strlen(entry.word.text);
    if (std::strncmp(name, entry.word.text, length) == 0) {
      EmitNamed(name + length, entry.code);
      return;
    }
  }
  TokenProblem(MSG_RPN_BAD_VARIABLE, token);
}

// Classifies a token by the first rule that applies: variable, hexadecimal
// literal, decimal literal, operator, key name (3 characters or more), else
// rejected. Only the first character after "0x" or '-' is tested.
void CompileRpnToken(char* token) {
  const size_t length = std::strlen(token);
  FoldCase(token, length, false);

  if (token[0] == '$') {
    CompileVariable(token);
    return;
  }
  if (token[0] == '0' && token[1] == 'x') {
    if (token[2] != '\0' && HexDigit(token[2]) < 0) {
      TokenProblem(MSG_RPN_BAD_HEX, token);
      return;
    }
    AppendCodeWord(OP_PUSHNUM);
    AppendCodeWord(HexValue(token + 2));
    return;
  }
  if (token[0] == '-' || IsDecimalDigit(token[0])) {
    const char first = token[0] == '-' ? token[1] : token[0];
    if (first != '\0' && !IsDecimalDigit(first)) {
      TokenProblem(MSG_RPN_BAD_DECIMAL, token);
      return;
    }
    AppendCodeWord(OP_PUSHNUM);
    AppendCodeWord(DecimalValue(token));
    return;
  }
  for (const RpnWord& entry : kOperators) {
    if (std::strcmp(token, entry.word.text) == 0) {
      AppendCodeWord(entry.code);
      return;
    }
  }
  if (length >= 3) {
    TokenProblem(MSG_RPN_AS_KEY, token);  // a warning: compiled as a key name
    EmitNamed(token, SV_KEY);
    return;
  }
  TokenProblem(MSG_RPN_UNKNOWN, token);
}

}  // namespace

int16_t CompileRpnText(char* text) {
  // The first token carries the header and is dropped unread. Each token is
  // cut out of the text by a terminator over the delimiter behind it.
  const size_t length = std::strlen(text);
  size_t at = 0;
  RpnSpan span{};
  if (!NextRpnSpan(text, length, &at, &span)) return 0;
  while (NextRpnSpan(text, length, &at, &span)) {
    if (span.end < length) {
      text[span.end] = '\0';  // over the delimiter, which the next search then steps past
      at = span.end + 1;
    }
    TokenStart = span.start;
    const int16_t before = ForTools.ranges != nullptr ? Model.CurrentKey->count : 0;
    CompileRpnToken(text + span.start);
    // Every word of a token comes from the whole token.
    if (ForTools.ranges != nullptr)
      for (int16_t i = before; i < Model.CurrentKey->count; ++i)
        ForTools.ranges[i] = CodeRange{static_cast<int32_t>(span.start), static_cast<int32_t>(span.end)};
  }
  return 0;
}

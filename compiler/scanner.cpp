// Infix scanner: splits an infix macro text into tokens for the parser. The
// text is upper-cased in place when scanning starts, so the language is
// case-blind; keywords are matched by prefix from three tables whose rows run
// from the longest keyword to the shortest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "compiler/compiler.h"

InfixScanner Scanner;

const TokenEntry OperatorTokens[] = {
    {"NOT", 3, OP_NOT}, {"AND", 3, OP_AND}, {"OR", 2, OP_OR},     {"==", 2, OP_EQ},
    {"!=", 2, OP_NE},   {">=", 2, OP_GE},   {"<=", 2, OP_LE},     {"||", 2, OP_OR},
    {"&&", 2, OP_AND},  {"..", 2, OP_INSIDE}, {"EQ", 2, OP_EQ},   {"NE", 2, OP_NE},
    {"GE", 2, OP_GE},   {"GT", 2, OP_GT},   {"LT", 2, OP_LT},     {"LE", 2, OP_LE},
    {">", 1, OP_GT},    {"<", 1, OP_LT},    {"=", 1, OP_EQ},      {"!", 1, OP_NOT},
    {"|", 1, OP_OR},    {"&", 1, OP_AND},   {nullptr, 0, 0},
};
static_assert(std::size(OperatorTokens) == 22 + 1);

const TokenEntry VariableTokens[] = {
    {"$TERMINAL", 9, SV_TERMINAL}, {"$CHANNEL", 8, SV_CHANNEL}, {"$CHGROUP", 8, SV_CHGROUP},
    {"$CREDITS", 8, SV_CREDITS},   {"$EXEMPT", 7, SV_EXEMPT},   {"$FEMALE", 7, SV_FEMALE},
    {"$MINUTE", 7, SV_MINUTE},     {"$CSGUI", 6, SV_CSGUI},     {"$MONTH", 6, SV_MONTH},
    {"$TODAY", 6, SV_TODAY},       {"$ANSI", 5, SV_ANSI},       {"$BAUD", 5, SV_BAUD},
    {"$DATE", 5, SV_DATE},         {"$DAYS", 5, SV_DAYS},       {"$HOUR", 5, SV_HOUR},
    {"$MALE", 5, SV_MALE},         {"$TIME", 5, SV_TIME},       {"$YEAR", 5, SV_YEAR},
    {"$AGE", 4, SV_AGE},           {"$DAY", 4, SV_DAY},         {"$NOW", 4, SV_NOW},
    {"$AA", 3, SV_AA},             {"$CS", 3, SV_CS},           {nullptr, 0, 0},
};
static_assert(std::size(VariableTokens) == 23 + 1);

const TokenEntry NamedVariableTokens[] = {
    {"$PARENTPAGENAME_", 16, SV_PPAGENAME},
    {"$PPAGENAME_", 11, SV_PPAGENAME},
    {"$PAGENAME_", 10, SV_PAGENAME},
    {"$HASKEY_", 8, SV_KEY},
    {"$CLASS_", 7, SV_CLASS},
    {"$KEY_", 5, SV_KEY},
    {nullptr, 0, 0},
};
static_assert(std::size(NamedVariableTokens) == 6 + 1);

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first row whose keyword the text at the scan position begins with, or
// null. Only rows that fit in the rest of the text are compared, so nothing
// past the text's end is read.
const TokenEntry* MatchKeyword(const TokenEntry* table) {
  const char* at = Scanner.text + Scanner.position;
  const int remaining = Scanner.length - Scanner.position;
  for (const TokenEntry* row = table; row->keyword != nullptr; ++row)
    if (row->length <= remaining && std::strncmp(at, row->keyword, row->length) == 0) return row;
  return nullptr;
}

// A signed number in base 10, or base 16 behind "0X". The conversion
// saturates: a value outside the signed 32-bit range becomes INT32_MIN or
// INT32_MAX. A '-' with no digit behind it converts nothing.
int32_t ScanNumber() {
  const char* at = Scanner.text + Scanner.position;
  const int base = at[0] == '0' && at[1] == 'X' ? 16 : 10;
  char* end = nullptr;
  long value = std::strtol(at, &end, base);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  Scanner.number = static_cast<int32_t>(value);
  if (end == at) return TOK_INVALID;
  Scanner.position = static_cast<uint16_t>(Scanner.position + (end - at));
  return TOK_NUMBER;
}

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void ScanSkipSpace() {
  while (Scanner.position < Scanner.length && IsScanSpace(Scanner.text[Scanner.position]))
    ++Scanner.position;
}

void ResetScanner() { Scanner = InfixScanner{}; }

void ScanInit(char* text) {
  Scanner.text = text;
  Scanner.position = 0;
  Scanner.length = static_cast<uint16_t>(std::strlen(text));
  for (uint16_t i = 0; i < Scanner.length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
  ScanSkipSpace();
}

// Returns the next token and moves past it and the white space behind it.
// TOK_INVALID leaves the position on the character that starts no token.
int32_t ScanNext(uint16_t* start) {
  if (Scanner.position >= Scanner.length) return TOK_END;
  *start = Scanner.position;
  const char c = Scanner.text[Scanner.position];
  int32_t token = TOK_INVALID;
  if (c == '(') {
    token = TOK_LPAREN;
    ++Scanner.position;
  } else if (c == ')') {
    token = TOK_RPAREN;
    ++Scanner.position;
  } else if (c == '-' || IsDigit(c)) {
    token = ScanNumber();
  } else {
    const TokenEntry* row = c == '$' ? MatchKeyword(VariableTokens) : nullptr;
    if (row == nullptr) row = MatchKeyword(OperatorTokens);
    if (row == nullptr) row = MatchKeyword(NamedVariableTokens);
    if (row != nullptr) {
      token = row->code;
      Scanner.position = static_cast<uint16_t>(Scanner.position + row->length);
    }
  }
  ScanSkipSpace();
  return token;
}

void ScanUnget(uint16_t position) { Scanner.position = position; }

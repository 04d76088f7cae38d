// Infix scanner: splits an infix macro text into tokens for the parser. The
// text is upper-cased in place when scanning starts, so the language is
// case-blind; keywords are matched by prefix from three tables whose rows run
// from the longest keyword to the shortest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "compiler/compiler.h"
#include "compiler/internal.h"

InfixScanner Scanner;

static_assert(FindOpcode(TOK_NUMBER) == nullptr && FindOpcode(TOK_LPAREN) == nullptr &&
                  FindOpcode(TOK_RPAREN) == nullptr,
              "the scanner's own tokens are no opcode");

constexpr TokenEntry OperatorTokens[] = {
    {"NOT", 3, OP_NOT}, {"AND", 3, OP_AND}, {"OR", 2, OP_OR},     {"==", 2, OP_EQ},
    {"!=", 2, OP_NE},   {">=", 2, OP_GE},   {"<=", 2, OP_LE},     {"||", 2, OP_OR},
    {"&&", 2, OP_AND},  {"..", 2, OP_INSIDE}, {"EQ", 2, OP_EQ},   {"NE", 2, OP_NE},
    {"GE", 2, OP_GE},   {"GT", 2, OP_GT},   {"LT", 2, OP_LT},     {"LE", 2, OP_LE},
    {">", 1, OP_GT},    {"<", 1, OP_LT},    {"=", 1, OP_EQ},      {"!", 1, OP_NOT},
    {"|", 1, OP_OR},    {"&", 1, OP_AND},   {nullptr, 0, 0},
};
static_assert(std::size(OperatorTokens) == 22 + 1);

constexpr TokenEntry VariableTokens[] = {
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

constexpr TokenEntry NamedVariableTokens[] = {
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

constexpr int kByteValues = 256;
constexpr int kMaxRows = 32;  // rows of the longest table

// A keyword table's rows by the character at one position, the key: the rows
// whose keyword has character c there are rows[first[c]] .. rows[first[c+1]-1],
// in table order. The key is the first position where a table's keywords
// differ (the variables all begin with '$'). Valid when every row holds a
// keyword of its own length, longer than the key, and the table fits.
struct KeywordIndex {
  int key;
  bool valid;
  uint8_t first[kByteValues + 1];
  const TokenEntry* rows[kMaxRows];
};

constexpr KeywordIndex IndexOf(const TokenEntry* table, int key) {
  KeywordIndex index{};
  index.key = key;
  index.valid = true;
  int count = 0;
  for (const TokenEntry* row = table; row->keyword != nullptr; ++row) {
    int length = 0;
    while (row->keyword[length] != '\0') ++length;
    if (length != row->length || length <= key || ++count > kMaxRows) index.valid = false;
  }
  if (!index.valid) return index;
  int n = 0;
  for (int c = 0; c < kByteValues; ++c) {
    index.first[c] = static_cast<uint8_t>(n);
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row)
      if (static_cast<unsigned char>(row->keyword[key]) == c) index.rows[n++] = row;
  }
  index.first[kByteValues] = static_cast<uint8_t>(n);
  return index;
}

constexpr KeywordIndex kOperatorIndex = IndexOf(OperatorTokens, 0);
constexpr KeywordIndex kVariableIndex = IndexOf(VariableTokens, 1);
constexpr KeywordIndex kNamedVariableIndex = IndexOf(NamedVariableTokens, 1);
static_assert(kOperatorIndex.valid && kVariableIndex.valid && kNamedVariableIndex.valid,
              "every keyword row is well formed");

// The first row of the table whose keyword the text at the scan position
// begins with, or null. A row can only match where the text has the row's
// character at the key, so only those rows are compared, in table order: the
// row found is the one a walk of the whole table finds. Only rows that fit in
// the rest of the text are compared, so nothing past the text's end is read.
const TokenEntry* MatchKeyword(const KeywordIndex& index) {
  const char* at = Scanner.text + Scanner.position;
  const int remaining = Scanner.length - Scanner.position;
  if (remaining <= index.key) return nullptr;  // shorter than every keyword
  const auto c = static_cast<unsigned char>(at[index.key]);
  for (int r = index.first[c]; r < index.first[c + 1]; ++r) {
    const TokenEntry* row = index.rows[r];
    if (row->length > remaining) continue;
    int i = 0;
    while (i < row->length && at[i] == row->keyword[i]) ++i;
    if (i == row->length) return row;
  }
  return nullptr;
}

ScannedToken& ScannedAt(uint16_t start) {
  return Scanner.scanned[start & (SCANNED_TOKENS - 1)];
}

void ForgetScannedTokens() {
  for (ScannedToken& entry : Scanner.scanned) entry = ScannedToken{};
}

// A signed number in base 10, or base 16 behind "0X". The conversion
// saturates: a value outside the signed 32-bit range becomes INT32_MIN or
// INT32_MAX. A '-' with no digit behind it converts nothing.
//
// Three number readers look alike and are meant to differ: this one
// saturates, as the infix form's literals always have; the RPN compiler's
// DecimalValue and HexValue keep the low 32 bits, as RPN literals always
// have (0xffffffff is -1 there); and the reference host's ScanDecimal reads a
// birth date's numbers as the C library's scanf does. Each rule is part of
// what its form of a macro file means, so they must not be made one.
int32_t ScanNumber() {
  const char* at = Scanner.text + Scanner.position;
  const int base = at[0] == '0' && at[1] == 'X' ? 16 : 10;
  // Up to nine decimal digits cannot leave the range: read straight away,
  // as strtol would read them. Anything longer or in base 16 goes to strtol.
  if (base == 10) {
    const char* digits = at[0] == '-' ? at + 1 : at;
    int n = 0;
    int32_t magnitude = 0;
    while (n < 9 && IsDecimalDigit(digits[n])) magnitude = magnitude * 10 + (digits[n++] - '0');
    if (n > 0 && !IsDecimalDigit(digits[n])) {
      Scanner.number = at[0] == '-' ? -magnitude : magnitude;
      Scanner.position = static_cast<uint16_t>(Scanner.position + (digits + n - at));
      return TOK_NUMBER;
    }
  }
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
  ForgetScannedTokens();
  Scanner.text = text;
  Scanner.position = 0;
  // No longer than a macro file's text: the 16-bit positions cannot wrap, and
  // the parser's recursion stays within what such a text can nest.
  Scanner.length = static_cast<uint16_t>(strnlen(text, MACRO_BUFFER_SIZE - 1));
  FoldCase(text, Scanner.length, true);
  ScanSkipSpace();
}

// Returns the next token and moves past it and the white space behind it.
// TOK_INVALID leaves the position on the character that starts no token.
int32_t ScanNext(uint16_t* start) {
  if (Scanner.position >= Scanner.length) return TOK_END;
  *start = Scanner.position;
  const ScannedToken& known = ScannedAt(Scanner.position);
  if (known.valid && known.start == Scanner.position) {
    Scanner.position = known.end;
    if (known.setsNumber) Scanner.number = known.number;
    return known.token;
  }
  const char c = Scanner.text[Scanner.position];
  int32_t token = TOK_INVALID;
  if (c == '(') {
    token = TOK_LPAREN;
    ++Scanner.position;
  } else if (c == ')') {
    token = TOK_RPAREN;
    ++Scanner.position;
  } else if (c == '-' || IsDecimalDigit(c)) {
    token = ScanNumber();
  } else {
    const TokenEntry* row = c == '$' ? MatchKeyword(kVariableIndex) : nullptr;
    if (row == nullptr) row = MatchKeyword(kOperatorIndex);
    if (row == nullptr) row = MatchKeyword(kNamedVariableIndex);
    if (row != nullptr) {
      token = row->code;
      Scanner.position = static_cast<uint16_t>(Scanner.position + row->length);
    }
  }
  ScanSkipSpace();
  ScannedAt(*start) = ScannedToken{true, *start, Scanner.position, token, c == '-' || IsDecimalDigit(c),
                                   Scanner.number};
  return token;
}

void ScanUnget(uint16_t position) { Scanner.position = position; }

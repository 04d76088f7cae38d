// Infix scanner: splits an infix macro text into tokens for the parser. The
// text is upper-cased in place when scanning starts, so the language is
// case-blind; keywords are matched by prefix from three tables whose rows run
// from the longest keyword to the shortest, made from the spelling list.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "compiler/spellings.h"

InfixScanner Scanner;

static_assert(FindOpcode(TOK_NUMBER) == nullptr && FindOpcode(TOK_LPAREN) == nullptr &&
                  FindOpcode(TOK_RPAREN) == nullptr,
              "the scanner's own tokens are no opcode");

namespace {

// The infix spellings of one role as a keyword table: longest first, so that
// a keyword that begins a longer one ("$DAY", "$DAYS") is tried after it;
// rows of one length keep the list's order. A null row ends it.
template <OpcodeRole role>
constexpr std::array<TokenEntry, FormCount(SPELLING_INFIX, role) + 1> InfixTable() {
  std::array<TokenEntry, FormCount(SPELLING_INFIX, role) + 1> table{};
  size_t n = 0;
  for (const SpellingInfo& row : kSpellings) {
    if (!FormTakes(SPELLING_INFIX, role, row)) continue;
    const TokenEntry entry{row.text, static_cast<int16_t>(SpellingLength(row.text)), row.code};
    size_t at = n++;
    for (; at > 0 && table[at - 1].length < entry.length; --at) table[at] = table[at - 1];
    table[at] = entry;
  }
  table[n] = TokenEntry{nullptr, 0, 0};
  return table;
}

constexpr auto kOperatorRows = InfixTable<ROLE_OPERATOR>();
constexpr auto kVariableRows = InfixTable<ROLE_FACT>();
constexpr auto kNamedVariableRows = InfixTable<ROLE_NAMED_FACT>();

}  // namespace

constexpr const TokenEntry* OperatorTokens = kOperatorRows.data();
constexpr const TokenEntry* VariableTokens = kVariableRows.data();
constexpr const TokenEntry* NamedVariableTokens = kNamedVariableRows.data();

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

ScannedToken& ScannedAt(uint16_t start) { return Scanner.scanned[start & (SCANNED_TOKENS - 1)]; }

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

bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void ScanSkipSpace() {
  while (Scanner.position < Scanner.length && IsScanSpace(Scanner.text[Scanner.position])) ++Scanner.position;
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
  ScannedAt(*start) =
      ScannedToken{true, *start, Scanner.position, token, c == '-' || IsDecimalDigit(c), Scanner.number};
  return token;
}

void ScanUnget(uint16_t position) { Scanner.position = position; }

uint16_t ScanTokenEnd(uint16_t start) {
  const uint16_t position = Scanner.position;
  const int32_t number = Scanner.number;
  Scanner.position = start;
  uint16_t first = start;
  const int32_t token = ScanNext(&first);
  uint16_t end = Scanner.position;
  if (IsNameTestWord(token))  // the name the parser reads behind it
    while (end < Scanner.length && IsNameCharacter(Scanner.text[end])) ++end;
  while (end > start && IsScanSpace(Scanner.text[end - 1])) --end;
  Scanner.position = position;
  Scanner.number = number;
  return end;
}

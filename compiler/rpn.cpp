// RPN token compiler: a "$RPN" text is a run of white-space separated tokens,
// each compiled on its own, in text order, into one to three code words.
// There is no grammar: operand counts are not checked, and a token that fits
// no rule is reported on the console and skipped.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "host/host.h"

namespace {

// The tokeniser's delimiters; every other character belongs to a token.
constexpr const char* kDelimiters = RPN_DELIMITERS;

struct RpnWord {
  const char* word;  // lower case
  int32_t code;
};

// Plain system variables, compared whole with the text after the '$'.
constexpr RpnWord kVariables[] = {
    {"age", SV_AGE},         {"male", SV_MALE},       {"female", SV_FEMALE},
    {"credits", SV_CREDITS}, {"days", SV_DAYS},       {"exempt", SV_EXEMPT},
    {"ansi", SV_ANSI},       {"csgui", SV_CSGUI},     {"channel", SV_CHANNEL},
    {"chgroup", SV_CHGROUP}, {"now", SV_NOW},         {"time", SV_NOW},
    {"hour", SV_HOUR},       {"minute", SV_MINUTE},   {"today", SV_TODAY},
    {"year", SV_YEAR},       {"month", SV_MONTH},     {"date", SV_DATE},
    {"day", SV_DAY},         {"baud", SV_BAUD},
};
static_assert(std::size(kVariables) == 20);

// Variables with a name argument: the prefix after the '$', matched over its
// own length; the rest of the token is the name.
constexpr RpnWord kNamedVariables[] = {
    {"class_", SV_CLASS},
    {"key_", SV_KEY},
    {"haskey_", SV_KEY},
    {"pagename_", SV_PAGENAME},
    {"ppagename_", SV_PPAGENAME},
    {"parentpagename_", SV_PPAGENAME},
    {"parent-pagename_", SV_PPAGENAME},
};
static_assert(std::size(kNamedVariables) == 7);

// Operators, compared whole with the token.
constexpr RpnWord kOperators[] = {
    {">", OP_GT},       {">=", OP_GE},     {"<", OP_LT},      {"<=", OP_LE},
    {"=", OP_EQ},       {"==", OP_EQ},     {"!=", OP_NE},     {"!", OP_NOT},
    {"&&", OP_AND},     {"&", OP_AND},     {"||", OP_OR},     {"|", OP_OR},
    {"..", OP_INSIDE},  {"gt", OP_GT},     {"ge", OP_GE},     {"lt", OP_LT},
    {"le", OP_LE},      {"eq", OP_EQ},     {"equal", OP_EQ},  {"ne", OP_NE},
    {"not", OP_NOT},    {"and", OP_AND},   {"or", OP_OR},     {"inside", OP_INSIDE},
};
static_assert(std::size(kOperators) == 24);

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
    if (std::strcmp(name, entry.word) == 0) {
      AppendCodeWord(entry.code);
      return;
    }
  }
  for (const RpnWord& entry : kNamedVariables) {
    const size_t length = std::strlen(entry.word);
    if (std::strncmp(name, entry.word, length) == 0) {
      EmitNamed(name + length, entry.code);
      return;
    }
  }
  HostConsolePrint(Message(MSG_RPN_BAD_VARIABLE), token);
  MarkFaulty();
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
      HostConsolePrint(Message(MSG_RPN_BAD_HEX), token);
      MarkFaulty();
      return;
    }
    AppendCodeWord(OP_PUSHNUM);
    AppendCodeWord(HexValue(token + 2));
    return;
  }
  if (token[0] == '-' || IsDecimalDigit(token[0])) {
    const char first = token[0] == '-' ? token[1] : token[0];
    if (first != '\0' && !IsDecimalDigit(first)) {
      HostConsolePrint(Message(MSG_RPN_BAD_DECIMAL), token);
      MarkFaulty();
      return;
    }
    AppendCodeWord(OP_PUSHNUM);
    AppendCodeWord(DecimalValue(token));
    return;
  }
  for (const RpnWord& entry : kOperators) {
    if (std::strcmp(token, entry.word) == 0) {
      AppendCodeWord(entry.code);
      return;
    }
  }
  if (length >= 3) {
    HostConsolePrint(Message(MSG_RPN_AS_KEY), token);
    EmitNamed(token, SV_KEY);
    return;
  }
  HostConsolePrint(Message(MSG_RPN_UNKNOWN), token);
  MarkFaulty();
}

}  // namespace

int16_t CompileRpnText(char* text) {
  // The first token carries the header and is dropped unread.
  std::strtok(text, kDelimiters);
  for (char* token = std::strtok(nullptr, kDelimiters); token != nullptr;
       token = std::strtok(nullptr, kDelimiters))
    CompileRpnToken(token);
  return 0;
}

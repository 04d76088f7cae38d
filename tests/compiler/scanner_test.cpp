// The infix scanner: tokens, their starts, and where the scan stops.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/compiler/compile_test.h"

namespace {

// Scans text to its end or its first invalid token: codes by name, numbers by
// value, and an invalid token with the position it left the scanner on.
std::string Tokens(std::string text) {
  ScanInit(text.data());
  std::string out;
  for (int guard = 0; guard < 64; ++guard) {
    uint16_t start = 0;
    const int32_t token = ScanNext(&start);
    if (!out.empty()) out += ' ';
    if (token == TOK_END) return out + "END";
    if (token == TOK_INVALID) return out + "INVALID@" + std::to_string(Scanner.position);
    if (token == TOK_NUMBER)
      out += std::to_string(Scanner.number);
    else if (token == TOK_LPAREN || token == TOK_RPAREN)
      out += token == TOK_LPAREN ? "TOK_LPAREN" : "TOK_RPAREN";
    else
      out += OpcodeName(token) != nullptr ? OpcodeName(token) : std::to_string(token);
  }
  return out + " ...";
}

using ScannerTest = CompileTest;

TEST_F(ScannerTest, TokenTable) {
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", "END"},
      {" \t\v\f\r\n", "END"},
      {"($AGE>18)", "TOK_LPAREN SV_AGE OP_GT 18 TOK_RPAREN END"},
      // Every keyword of the three tables, as written and in lower case.
      {"NOT AND OR == != >= <= || && .. EQ NE GE GT LT LE > < = ! | &",
       "OP_NOT OP_AND OP_OR OP_EQ OP_NE OP_GE OP_LE OP_OR OP_AND OP_INSIDE OP_EQ OP_NE OP_GE "
       "OP_GT OP_LT OP_LE OP_GT OP_LT OP_EQ OP_NOT OP_OR OP_AND END"},
      {"not and or eq ne ge gt lt le", "OP_NOT OP_AND OP_OR OP_EQ OP_NE OP_GE OP_GT OP_LT OP_LE END"},
      {"$TERMINAL $CHANNEL $CHGROUP $CREDITS $EXEMPT $FEMALE $MINUTE $CSGUI $MONTH $TODAY $ANSI",
       "SV_TERMINAL SV_CHANNEL SV_CHGROUP SV_CREDITS SV_EXEMPT SV_FEMALE SV_MINUTE SV_CSGUI "
       "SV_MONTH SV_TODAY SV_ANSI END"},
      {"$baud $date $days $hour $male $time $year $age $day $now $aa $cs",
       "SV_BAUD SV_DATE SV_DAYS SV_HOUR SV_MALE SV_TIME SV_YEAR SV_AGE SV_DAY SV_NOW SV_AA SV_CS "
       "END"},
      {"$PARENTPAGENAME_ $PPAGENAME_ $PAGENAME_ $HASKEY_ $CLASS_ $KEY_",
       "SV_PPAGENAME SV_PPAGENAME SV_PAGENAME SV_KEY SV_CLASS SV_KEY END"},
      // Longest keyword first; prefix match with no word-end test.
      {"$DAYS$DAY$CSGUI$CS", "SV_DAYS SV_DAY SV_CSGUI SV_CS END"},
      {"$AGES", "SV_AGE INVALID@4"},
      {"EQUAL", "OP_EQ INVALID@2"},
      {"NOTE", "OP_NOT INVALID@3"},
      {"= =", "OP_EQ OP_EQ END"},
      {"<>", "OP_LT OP_GT END"},
      {"$KEY_SYSOP", "SV_KEY INVALID@5"},
      {"$PARENT-PAGENAME_X", "INVALID@0"},
      // A keyword cut short by the end of the text is no keyword.
      {"NO", "INVALID@0"},
      {"$AG", "INVALID@0"},
      // Numbers: decimal, or hexadecimal behind "0X"; no octal.
      {"0x1f 0X1F 010 -5 007", "31 31 10 -5 7 END"},
      {"- 5", "INVALID@0"},
      {"-0X10", "0 INVALID@2"},
      {"0X", "0 INVALID@1"},
      {"0XG", "0 INVALID@1"},
      {"5..10", "5 OP_INSIDE 10 END"},
      {"5.5", "5 INVALID@1"},
      {"+5", "INVALID@0"},
      {"$", "INVALID@0"},
      // Out of the signed 32-bit range the value saturates.
      {"2147483647 2147483648 99999999999", "2147483647 2147483647 2147483647 END"},
      {"-2147483648 -2147483649", "-2147483648 -2147483648 END"},
      {"0X7FFFFFFF 0XFFFFFFFF 0X1FFFFFFFF", "2147483647 2147483647 2147483647 END"},
      // Bytes from 128 up belong to no class: neither white space nor a token.
      {"\xa0$AGE", "INVALID@0"},
      {"$AGE\x85", "SV_AGE INVALID@4"},
      {"  $AGE  \t", "SV_AGE END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tokens(c.text), c.tokens);
  }
}

TEST_F(ScannerTest, ReportsStartsAndUpperCasesInPlace) {
  std::string text = " ($age>0x1f) ";
  ScanInit(text.data());
  EXPECT_EQ(text, " ($AGE>0X1F) ");
  EXPECT_EQ(Scanner.length, 13);
  EXPECT_EQ(Scanner.position, 1);
  const int32_t expected[][2] = {{TOK_LPAREN, 1}, {SV_AGE, 2}, {OP_GT, 6}, {TOK_NUMBER, 7}, {TOK_RPAREN, 11}};
  for (const auto& e : expected) {
    uint16_t start = 999;
    EXPECT_EQ(ScanNext(&start), e[0]);
    EXPECT_EQ(start, e[1]);
  }
  uint16_t start = 999;
  EXPECT_EQ(ScanNext(&start), TOK_END);
  EXPECT_EQ(start, 999) << "TOK_END reports no start";
  EXPECT_EQ(Scanner.position, 13);
}

// A text is scanned for at most 2047 characters, as many as a macro file
// holds, whoever hands it over: the 16-bit positions never wrap, and what
// lies beyond is neither scanned nor upper-cased.
TEST_F(ScannerTest, ScansAtMostTheCharactersOfAMacroFile) {
  const struct {
    size_t blanks;
    const char* tokens;
  } cases[] = {{2042, "SV_MALE END"}, {2043, "INVALID@2043"}, {65536 + 10, "END"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blanks);
    const std::string text = std::string(c.blanks, ' ') + "$male";
    EXPECT_EQ(Tokens(text), c.tokens);
    EXPECT_EQ(Scanner.length, MACRO_BUFFER_SIZE - 1);
  }
  std::string text = std::string(2046, ' ') + "ab";
  ScanInit(text.data());
  EXPECT_EQ(text.substr(2046), "Ab");
}

TEST_F(ScannerTest, UngetRescansTheSameToken) {
  std::string text = "18 $AGE";
  ScanInit(text.data());
  uint16_t first = 0;
  uint16_t second = 0;
  ASSERT_EQ(ScanNext(&first), TOK_NUMBER);
  ASSERT_EQ(ScanNext(&second), SV_AGE);
  EXPECT_EQ(second, 3);
  ScanUnget(first);
  Scanner.number = 0;
  uint16_t again = 99;
  EXPECT_EQ(ScanNext(&again), TOK_NUMBER);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Scanner.number, 18);
  EXPECT_EQ(ScanNext(&again), SV_AGE);
}

// The scanner as plainly written: every row of each table compared in turn.
// What the real scanner gives, by whatever shortcut, must be what this gives.
struct PlainToken {
  int32_t code;
  uint16_t end;    // position behind the token and the white space after it
  int32_t number;  // Scanner.number afterwards
};

PlainToken PlainScan(const std::string& text, uint16_t position, int32_t number) {
  const auto length = static_cast<uint16_t>(text.size());
  const char* at = text.c_str() + position;
  const int remaining = length - position;
  int32_t code = TOK_INVALID;
  auto walk = [&](const TokenEntry* table) -> const TokenEntry* {
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row)
      if (row->length <= remaining && std::strncmp(at, row->keyword, row->length) == 0) return row;
    return nullptr;
  };
  if (at[0] == '(' || at[0] == ')') {
    code = at[0] == '(' ? TOK_LPAREN : TOK_RPAREN;
    ++position;
  } else if (at[0] == '-' || (at[0] >= '0' && at[0] <= '9')) {
    char* end = nullptr;
    long value = std::strtol(at, &end, at[0] == '0' && at[1] == 'X' ? 16 : 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    number = static_cast<int32_t>(value);
    if (end != at) {
      code = TOK_NUMBER;
      position = static_cast<uint16_t>(position + (end - at));
    }
  } else {
    const TokenEntry* row = at[0] == '$' ? walk(VariableTokens) : nullptr;
    if (row == nullptr) row = walk(OperatorTokens);
    if (row == nullptr) row = walk(NamedVariableTokens);
    if (row != nullptr) {
      code = row->code;
      position = static_cast<uint16_t>(position + row->length);
    }
  }
  while (position < length && std::strchr(" \t\n\v\f\r", text[position]) != nullptr && text[position] != '\0')
    ++position;
  return {code, position, number};
}

// Random texts built from pieces of keywords, digits and signs, scanned to
// their end with tokens given back and read again at random: every token,
// start, end position and number is the plain scanner's.
TEST_F(ScannerTest, RandomTextsScanAsThePlainTableWalk) {
  std::vector<std::string> pieces = {" ",  "  ",  "\t",    "(",          ")",           "-",  "0",
                                     "7 ", "12 ", "-345 ", "2147483648", "99999999999", "0x", "0x1f ",
                                     "x",  "_",   "?",     "#",          "a",           "$",  "$k"};
  for (const TokenEntry* table : {OperatorTokens, VariableTokens, NamedVariableTokens})
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row) {
      const std::string keyword = row->keyword;
      pieces.push_back(keyword);
      pieces.push_back(keyword.substr(0, keyword.size() - 1));  // cut short
      pieces.push_back(keyword.substr(1));
    }
  std::mt19937 random(20240613);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    for (char& c : text)
      if (c >= 'A' && c <= 'Z' && random() % 2 == 0) c = static_cast<char>(c - 'A' + 'a');
    SCOPED_TRACE("\"" + text + "\"");
    std::string scanned = text;
    ScanInit(scanned.data());
    std::string upper = text;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    ASSERT_EQ(scanned, upper);
    std::vector<uint16_t> starts;
    int32_t number = Scanner.number;
    for (int step = 0; step < 200 && Scanner.position < Scanner.length; ++step) {
      if (!starts.empty() && random() % 3 == 0) {  // give back one of the tokens read
        const uint16_t back = starts[random() % starts.size()];
        ScanUnget(back);
        while (!starts.empty() && starts.back() >= back) starts.pop_back();
      }
      const uint16_t at = Scanner.position;
      const PlainToken expected = PlainScan(upper, at, number);
      uint16_t start = 0;
      const int32_t code = ScanNext(&start);
      ASSERT_EQ(code, expected.code) << "at " << at;
      ASSERT_EQ(start, at);
      ASSERT_EQ(Scanner.number, expected.number) << "at " << at;
      number = Scanner.number;
      if (code == TOK_INVALID) {
        ASSERT_EQ(Scanner.position, at);
        break;
      }
      ASSERT_EQ(Scanner.position, expected.end) << "at " << at;
      starts.push_back(at);
    }
  }
}

TEST(ScannerTables, RowsRunFromLongestToShortest) {
  for (const TokenEntry* table : {OperatorTokens, VariableTokens, NamedVariableTokens}) {
    int rows = 0;
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row, ++rows) {
      SCOPED_TRACE(row->keyword);
      EXPECT_EQ(static_cast<size_t>(row->length), std::strlen(row->keyword));
      if (row != table) {
        EXPECT_LE(row->length, row[-1].length);
      }
    }
    EXPECT_GT(rows, 0);
  }
}

}  // namespace

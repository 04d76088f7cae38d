// keywords: every word and symbol of both forms of the language, grouped,
// with the code word it compiles to (from the opcode list), what it reads or
// does, and an example. The spellings come from compiler/spellings.h, as
// the compilers' tables do; tests/workbench holds this list against the
// scanner's keyword tables and the RPN compiler, both ways.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/common/format.h"
#include "app/common/names.h"
#include "app/workbench/commands.h"
#include "app/workbench/keywords.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"

namespace workbench {

namespace {

using nlohmann::json;

// A row of the listing as written here: what the spelling list does not
// hold. Only the rows that are no word of the language (the parentheses and
// the literals) give their own spellings; every other row's come from the
// spelling list, for its opcode.
struct KeywordRow {
  const char* group;  // facts, operators, name tests, literals
  int32_t code;       // the opcode, 0 for none
  const char* does;
  const char* example;
  std::vector<const char*> infix = {};
  std::vector<const char*> rpn = {};
};

// A row as listed, with its spellings in each form.
struct Keyword {
  const char* group;
  int32_t code;
  // Strings of its own, not pointers as in KeywordRow, because the RPN spellings are lower-cased
  // copies made while the list is built.
  std::vector<std::string> infix;
  std::vector<std::string> rpn;
  const char* does;
  const char* example;
};

// Operators from the tightest binding to the loosest, as the infix parser
// groups them; in RPN the order of the tokens decides.
const std::vector<KeywordRow>& KeywordRows() {
  static const std::vector<KeywordRow> list = {
      {"facts", SV_AGE, "age in whole years, from users.json birthdate", "$AGE >= 18"},
      {"facts", SV_MALE, "1 when sex is exactly M", "$MALE"},
      {"facts", SV_FEMALE, "1 when sex is exactly F", "$FEMALE"},
      {"facts", SV_CREDITS, "users.json credits", "$CREDITS >= 1000"},
      {"facts", SV_BAUD, "users.json baud, the connection rate", "$BAUD >= 9600"},
      {"facts", SV_DAYS, "users.json days, the day count", "$DAYS .. 30 1000"},
      {"facts", SV_CHANNEL, "users.json channel", "$CHANNEL = 0"},
      {"facts", SV_CHGROUP, "users.json group, the channel group", "$CHGROUP = 2"},
      {"facts", SV_NOW, "the clock: hour*100+minute, 0 to 2359", "$NOW .. 900 1700"},
      {"facts", SV_TIME, "the clock: hour*100+minute, as $NOW (RPN $time is $NOW)", "$TIME < 1200"},
      {"facts", SV_HOUR, "the clock: the hour, 0 to 23", "$HOUR >= 22 OR $HOUR < 6"},
      {"facts", SV_MINUTE, "the clock: the minute, 0 to 59", "$MINUTE < 30"},
      {"facts", SV_TODAY, "the clock: (year-1980)*10000+month*100+day", "$TODAY >= 150315"},
      {"facts", SV_YEAR, "the clock: the year, four digits", "$YEAR = 1995"},
      {"facts", SV_MONTH, "the clock: the month, 1 to 12", "$MONTH = 12"},
      {"facts", SV_DATE, "the clock: the day of the month, 1 to 31", "$DATE = 24"},
      {"facts", SV_DAY, "the clock: the day of the week, 0 Sunday to 6 Saturday", "$DAY .. 1 5"},
      {"facts", SV_ANSI, "users.json ansi, 1 or 0", "$ANSI"},
      {"facts", SV_CSGUI, "users.json csgui, 1 or 0", "$CSGUI"},
      {"facts", SV_EXEMPT, "users.json exempt, 1 or 0", "$EXEMPT"},
      {"facts", SV_TERMINAL, "users.json terminal, 1 or 0 (infix only)", "$TERMINAL"},
      {"facts", SV_AA, "users.json aa, 1 or 0 (infix only)", "$AA"},
      {"facts", SV_CS, "users.json cs, 1 or 0 (infix only)", "$CS"},
      {"operators", 0, "grouping, infix only", "NOT ($MALE OR $EXEMPT)", {"(", ")"}, {}},
      {"operators", OP_NOT, "1 when its one operand is 0; binds tighter than every comparison", "NOT ($AGE >= 18)"},
      {"operators", OP_GT, "greater than", "$AGE > 17"},
      {"operators", OP_GE, "greater than or equal", "$AGE >= 18"},
      {"operators", OP_LT, "less than", "$HOUR < 6"},
      {"operators", OP_LE, "less than or equal", "$AGE <= 19"},
      {"operators", OP_EQ, "equal", "$DAY = 0"},
      {"operators", OP_NE, "not equal", "$CHANNEL != 0"},
      {"operators", OP_INSIDE, "range: value .. lower upper, both included; numeric operands only", "$AGE .. 13 19"},
      {"operators", OP_AND, "1 when both are nonzero", "$AGE >= 18 AND $FEMALE"},
      {"operators", OP_OR, "1 when either is nonzero", "$CLASS_SYSOP OR $CLASS_VIP"},
      {"name tests", SV_CLASS, "1 when the user's class is the name", "$CLASS_SYSOP"},
      {"name tests", SV_KEY, "1 when the user holds the key; a key with the prefix is another Quillet's check",
       "$KEY_VIP"},
      {"name tests", SV_PAGENAME, "1 when the user's page is the name (a page beginning with ? passes; empty: NOPGDEF)",
       "$PAGENAME_FORUMS"},
      {"name tests", SV_PPAGENAME, "the same for the page's parent page (empty: NOPPDEF)", "$PARENTPAGENAME_MAIN"},
      {"literals",
       OP_PUSHNUM,
       "signed 32-bit numbers, decimal or hexadecimal after 0x; a leading 0 is still decimal",
       "$CREDITS >= 0x3E8",
       {"123", "-5", "0x3E8"},
       {"123", "-5", "0x3e8"}},
      {"literals",
       OP_PUSHSTR,
       "the name after a name test: infix letters, digits and = # _ ?, upper-cased; RPN the rest of the token, "
       "lower-cased; an RPN word of 3 or more characters that is no keyword is a key name",
       "$KEY_NIGHTOWL, $RPN nightowl",
       {"NAME"},
       {"name"}},
  };
  return list;
}

// The group a word of the language is listed in, by its role.
const char* GroupOf(int32_t code) {
  return IsNameTestWord(code) ? "name tests" : IsOperatorWord(code) ? "operators" : "facts";
}

// The rows as listed: those written here, and after the last of its group a
// row for each opcode with spellings that none names, made from the opcode
// list (what it does, and its first spelling as the example).
std::vector<KeywordRow> ListedRows() {
  std::vector<KeywordRow> rows = KeywordRows();
  for (const OpcodeInfo& op : kOpcodes) {
    const char* spelling = nullptr;
    for (const SpellingInfo& s : kSpellings)
      if (s.code == op.code && spelling == nullptr) spelling = s.text;
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const KeywordRow& r) { return r.code == op.code; });
    if (spelling == nullptr || listed) continue;
    const char* group = GroupOf(op.code);
    auto at = rows.end();
    for (auto it = rows.begin(); it != rows.end(); ++it)
      if (std::string(it->group) == group) at = it + 1;
    rows.insert(at, KeywordRow{group, op.code, op.description, spelling});
  }
  return rows;
}

const std::vector<Keyword>& Keywords() {
  static const std::vector<Keyword> list = [] {
    std::vector<Keyword> out;
    for (const KeywordRow& row : ListedRows()) {
      Keyword k{row.group, row.code,   {row.infix.begin(), row.infix.end()}, {row.rpn.begin(), row.rpn.end()},
                row.does,  row.example};
      for (const SpellingInfo& spelling : kSpellings) {
        if (spelling.code != row.code) continue;
        if ((spelling.forms & SPELLING_INFIX) != 0) k.infix.emplace_back(spelling.text);
        if ((spelling.forms & SPELLING_RPN) != 0) k.rpn.emplace_back(LowerCase(spelling.text).text);
      }
      out.push_back(std::move(k));
    }
    return out;
  }();
  return list;
}

// A form without a spelling gives "-", so that a column is not left blank. RunKeywords measures
// its widths on this same text.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text.empty() ? "-" : text;
}

// Only ASCII letters, digits and the underscore, whatever the locale. The "$" is not among them,
// so callers that want it test for it themselves.
bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Returns "" in two cases: the word is already part of the language, or nothing is close enough to
// offer. Heads of name tests are kept apart from whole words, because only the part up to the
// underscore can be compared with them.
std::string ClosestWord(const std::string& word, bool rpn) {
  std::vector<std::string> words, tests;  // tests: the name tests' heads, "$KEY_"
  for (const Keyword& k : Keywords()) {
    // The spellings of the literals are samples such as "123" and "NAME", not words that someone
    // could have misspelt.
    if (std::string(k.group) == "literals") continue;
    for (const std::string& text : rpn ? k.rpn : k.infix) {
      // Leaves out the symbols: ">=" does not end in a word byte, and "(" is too short. "$AGE"
      // passes, since a "$" is allowed in front.
      if (text.size() < 2 || !IsWordByte(text.back()) || (text[0] != '$' && !IsWordByte(text[0]))) continue;
      (text.back() == '_' ? tests : words).push_back(text);
      if (SameIgnoringCase(text, word)) return "";  // a word of the language as it stands
    }
  }
  // A name test with its head misspelt: "$CLAS_SYSOP" is "$CLASS_" SYSOP.
  const size_t cut = word.find('_');
  // An empty word is no trouble here: word[0] is then the terminating zero, not a "$".
  if (word[0] == '$' && cut != std::string::npos) {
    const std::string head = word.substr(0, cut + 1);
    for (const std::string& test : tests)
      if (SameIgnoringCase(test, head)) return "";
    const std::string close = Closest(head, tests);
    // Only the head is replaced; the name behind it stays as it was typed. When no head is close,
    // the word goes on to be compared whole below.
    if (!close.empty()) return close + word.substr(cut + 1);
  }
  return Closest(word, words);
}

// Widens from the offset in both directions. In "$AGE > 17 ANDD", offset 12 gives "ANDD" and
// offset 2 gives "$AGE", with its "$" taken in at the end; offset 5, on the ">", gives "".
std::string WordAt(const std::string& text, size_t offset) {
  if (offset >= text.size()) return "";
  size_t start = offset;
  while (start > 0 && IsWordByte(text[start - 1])) --start;
  if (start > 0 && text[start - 1] == '$') --start;
  size_t end = offset;
  // An offset on the "$" itself must step over it, or the loop below would stop at once and lose
  // the word behind it.
  if (end < text.size() && text[end] == '$') ++end;
  while (end < text.size() && IsWordByte(text[end])) ++end;
  return text.substr(start, end - start);
}

OperatorSlip OperatorSlipAt(const std::string& text, size_t offset) {
  static const struct {
    const char* typed;
    const char* meant;
  } kSlips[] = {{"=>", ">="}, {"=<", "<="}, {"<>", "!="}};
  auto slipAt = [&](size_t at) {
    OperatorSlip slip;
    if (at == std::string::npos || at + 2 > text.size()) return slip;
    for (const auto& s : kSlips)
      if (text.compare(at, 2, s.typed) == 0) {
        slip = {at, s.typed, s.meant};
        break;
      }
    return slip;
  };
  if (offset == std::string::npos || offset > text.size()) return {};
  // On the operator: the token itself, or its second character.
  for (size_t at : {offset, offset > 0 ? offset - 1 : std::string::npos})
    if (OperatorSlip slip = slipAt(at); slip.at != std::string::npos) return slip;
  // Just after it, blanks between: the operand the parser stopped at.
  size_t end = offset;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return end >= 2 ? slipAt(end - 2) : OperatorSlip{};
}

std::string ProblemHint(const Load& load, const Problem& problem) {
  const bool rpn = IsRpnText(load.problemText);
  const std::string word = !problem.token.empty()                ? problem.token
                           : problem.offset != std::string::npos ? WordAt(load.problemText, problem.offset)
                                                                 : "";
  const std::string close = word.empty() || word == "$" ? "" : ClosestWord(word, rpn);
  if (!close.empty()) return "did you mean " + close + "?";
  const OperatorSlip slip = OperatorSlipAt(load.problemText, problem.offset);
  return slip.at == std::string::npos ? "" : "did you mean " + slip.meant + "?";
}

int RunKeywords(const Options& options) {
  if (options.format == OutputFormat::Json) {
    json list = json::array();
    for (const Keyword& k : Keywords()) {
      const OpcodeInfo* op = k.code != 0 ? FindOpcode(k.code) : nullptr;
      list.push_back({{"group", k.group},
                      {"infix", k.infix},
                      {"rpn", k.rpn},
                      {"code", k.code},
                      {"opcode", op != nullptr ? json(op->name) : json(nullptr)},
                      {"does", k.does},
                      {"example", k.example}});
    }
    std::printf("%s\n", JsonText(json{{"keywords", list}}).c_str());
    return 0;
  }
  if (options.format == OutputFormat::Csv) {
    PrintCsvRow({"group", "infix", "rpn", "code", "opcode", "does", "example"});
    for (const Keyword& k : Keywords()) {
      const OpcodeInfo* op = k.code != 0 ? FindOpcode(k.code) : nullptr;
      PrintCsvRow({k.group, Joined(k.infix), Joined(k.rpn), std::to_string(k.code), op != nullptr ? op->name : "",
                   k.does, k.example});
    }
    std::fflush(stdout);
    return 0;
  }
  int infixWidth = 5, rpnWidth = 3, codeWidth = 9;
  for (const Keyword& k : Keywords()) {
    infixWidth = std::max(infixWidth, static_cast<int>(Joined(k.infix).size()));
    rpnWidth = std::max(rpnWidth, static_cast<int>(Joined(k.rpn).size()));
    const OpcodeInfo* op = k.code != 0 ? FindOpcode(k.code) : nullptr;
    if (op != nullptr)
      codeWidth =
          std::max(codeWidth, static_cast<int>(std::to_string(op->code).size() + 1 + std::string(op->name).size()));
  }
  const char* group = "";
  for (const Keyword& k : Keywords()) {
    if (std::string(group) != k.group) {
      group = k.group;
      std::printf("%s%s%s\n", group == Keywords().front().group ? "" : "\n", group,
                  std::string(group) == "operators" ? " (tightest first; RPN has no precedence)" : "");
      std::printf("  %-*s  %-*s  %-*s  %s\n", infixWidth, "INFIX", rpnWidth, "RPN", codeWidth, "CODE WORD",
                  "WHAT IT DOES, EXAMPLE");
    }
    const OpcodeInfo* op = k.code != 0 ? FindOpcode(k.code) : nullptr;
    const std::string code = op != nullptr ? std::to_string(op->code) + " " + op->name : "-";
    std::printf("  %-*s  %-*s  %-*s  %s; e.g. %s\n", infixWidth, Joined(k.infix).c_str(), rpnWidth,
                Joined(k.rpn).c_str(), codeWidth, code.c_str(), k.does, k.example);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

// docs/reference.md against the system itself: the infix keyword tables, the
// words the RPN compiler accepts, the opcode list, the fields the user
// database reader knows, the module's message catalogue (and that the
// module writes from it alone) and the host's warnings. Whatever is missing
// from the page, or said there differently, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/compile_test.h"
#include "compiler/messages.h"
#include "compiler/opcodes.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUILLETS_SOURCE_DIR;

// A table of the page: its header cells and its rows, `\|` read as `|`.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {  // past the leading |
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      cells.push_back(
          cell.substr(cell.find_first_not_of(' ') == std::string::npos ? cell.size() : cell.find_first_not_of(' ')));
      while (!cells.back().empty() && cells.back().back() == ' ') cells.back().pop_back();
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

std::vector<Table> Tables(const std::string& page) {
  std::vector<Table> tables;
  bool inTable = false;
  for (const std::string& line : Lines(page)) {
    if (line.empty() || line[0] != '|') {
      inTable = false;
      continue;
    }
    if (!inTable) {
      tables.push_back(Table{Cells(line), {}});
      inTable = true;
    } else if (line.rfind("|---", 0) != 0) {
      tables.back().rows.push_back(Cells(line));
    }
  }
  return tables;
}

// The texts between backticks in a cell.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> items;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    items.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return items;
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

int Column(const Table& table, const std::string& name) {
  for (size_t i = 0; i < table.header.size(); ++i)
    if (table.header[i] == name) return static_cast<int>(i);
  return -1;
}

// A spelling row of the facts, name tests and operators: its infix and RPN
// spellings and the opcode of its "code word" cell.
struct Spelling {
  std::vector<std::string> infix;
  std::vector<std::string> rpn;  // empty for a cell that begins with "—"
  std::string opcode;
};

std::vector<Spelling> Spellings(const std::vector<Table>& tables) {
  std::vector<Spelling> out;
  for (const Table& table : tables) {
    const int infix = Column(table, "infix"), rpn = Column(table, "RPN"), code = Column(table, "code word");
    if (infix < 0 || rpn < 0 || code < 0) continue;
    for (const auto& row : table.rows) {
      if (static_cast<int>(row.size()) <= std::max({infix, rpn, code})) continue;
      Spelling s{Quoted(row[infix]), {}, ""};
      if (row[rpn].rfind("—", 0) != 0) s.rpn = Quoted(row[rpn]);
      const std::vector<std::string> names = Quoted(row[code]);
      if (!names.empty()) s.opcode = names[0];
      out.push_back(s);
    }
  }
  return out;
}

const Spelling* SpellingOf(const std::vector<Spelling>& spellings, const std::string& opcode) {
  for (const Spelling& s : spellings)
    if (s.opcode == opcode) return &s;
  return nullptr;
}

// A C++ string literal's text: escapes undone, and the line ends at its two
// ends that the page leaves out.
std::string LiteralText(std::string literal) {
  std::string text;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      text += literal[i];
      continue;
    }
    const char c = literal[++i];
    text += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  while (!text.empty() && text.front() == '\r') text.erase(0, 1);
  return text;
}

struct SourceMessage {
  std::string text;
  std::string file;
};

// The literal texts given to the host's output calls, and to the sources'
// own Report... helpers, in some folders: audit entries, their formats, lines
// to users, the console and standard error. Adjacent literals are joined;
// comments are left out.
std::vector<SourceMessage> MessagesIn(const std::vector<std::string>& folders) {
  static const std::regex kCall(R"(\b(Host(?:Audit|Format|Print|ConsolePrint|ErrorStream)|Report\w*)\s*\(([^;]*);)");
  static const std::regex kLiteral(R"re("((?:[^"\\]|\\.)*)")re");
  static const std::regex kAdjacent(R"re(([^\\])"\s+")re");  // "a" "b" is "ab"
  static const std::regex kComment(R"(//[^\n]*)");
  std::vector<SourceMessage> out;
  for (const std::string& folder : folders)
    for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      const std::string source = std::regex_replace(ReadAll(entry.path()), kComment, "");
      for (std::sregex_iterator call(source.begin(), source.end(), kCall), end; call != end; ++call) {
        const std::string arguments = std::regex_replace((*call)[2].str(), kAdjacent, "$1");
        for (std::sregex_iterator lit(arguments.begin(), arguments.end(), kLiteral); lit != end; ++lit)
          out.push_back({LiteralText((*lit)[1]), fs::relative(entry.path(), kSource).string()});
      }
    }
  return out;
}

class ReferenceTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    page_ = ReadAll(kSource / "docs/reference.md");
    ASSERT_FALSE(page_.empty()) << "docs/reference.md is missing";
    tables_ = Tables(page_);
    spellings_ = Spellings(tables_);
  }

  // What one text compiles to: the listing, and whether the console or the
  // audit trail said anything.
  struct Compiled {
    std::vector<int32_t> words;
    bool quiet;
  };
  Compiled Compile(const std::string& text) {
    key_->count = 0;
    HostClearRecords();
    CompileText(text);
    return {std::vector<int32_t>(key_->code, key_->code + key_->count),
            HostConsoleLog().empty() && HostAuditLog().empty()};
  }
  // The code words one infix keyword scans to, alone.
  int32_t Scanned(const std::string& keyword) {
    buffer_.assign(keyword.begin(), keyword.end());
    buffer_.push_back('\0');
    ScanInit(buffer_.data());
    uint16_t start = 0;
    const int32_t token = ScanNext(&start);
    return Scanner.position == Scanner.length ? token : TOK_INVALID;
  }

  std::string page_;
  std::vector<Table> tables_;
  std::vector<Spelling> spellings_;
};

TEST_F(ReferenceTest, EveryInfixKeywordIsListedWithItsCodeWord) {
  for (const TokenEntry* table : {OperatorTokens, VariableTokens, NamedVariableTokens})
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row) {
      SCOPED_TRACE(row->keyword);
      const Spelling* s = SpellingOf(spellings_, OpcodeName(row->code));
      ASSERT_NE(s, nullptr) << OpcodeName(row->code) << " has no row in a table of spellings";
      EXPECT_TRUE(Has(s->infix, row->keyword))
          << "the infix keyword " << row->keyword << " is missing from the row of " << OpcodeName(row->code);
    }
}

TEST_F(ReferenceTest, EverySpellingCompilesAsListed) {
  ASSERT_GE(spellings_.size(), 30u) << "the tables of facts, name tests and operators were not found";
  for (const Spelling& s : spellings_) {
    SCOPED_TRACE(s.opcode);
    const OpcodeInfo* info = nullptr;
    for (const OpcodeInfo& row : kOpcodes)
      if (s.opcode == row.name) info = &row;
    ASSERT_NE(info, nullptr) << "no such code word";
    for (const std::string& word : s.infix) {
      if (word.find_first_of(" (") != std::string::npos) continue;  // an example, not a keyword
      EXPECT_EQ(Scanned(word), info->code) << "infix " << word;
    }
    for (const std::string& word : s.rpn) {
      if (word.find(' ') != std::string::npos) continue;
      const bool named = IsNameTestWord(info->code);
      const Compiled c = Compile("$RPN " + word + (named ? "x" : ""));
      EXPECT_TRUE(c.quiet) << "RPN " << word;
      const std::vector<int32_t> expected = named ? std::vector<int32_t>{OP_PUSHSTR, Model.StringCount - 1, info->code}
                                                  : std::vector<int32_t>{info->code};
      EXPECT_EQ(c.words, expected) << "RPN " << word;
    }
  }
}

// The RPN compiler's words are found by trying every word that could be
// one: each infix keyword and opcode name in lower case, the documented
// words, and likely others. Each word it takes must be on the page.
TEST_F(ReferenceTest, EveryWordTheRpnCompilerTakesIsListed) {
  std::set<std::string> candidates{"equal",
                                   "inside",
                                   "xor",
                                   "neq",
                                   "<>",
                                   "=>",
                                   "=<",
                                   "gte",
                                   "lte",
                                   "in",
                                   "between",
                                   "~",
                                   "^",
                                   "+",
                                   "-",
                                   "*",
                                   "/",
                                   "%",
                                   "true",
                                   "false",
                                   "sex",
                                   "group",
                                   "birthdate",
                                   "second",
                                   "seconds",
                                   "week",
                                   "weekday",
                                   "parent-pagename_",
                                   "parent_pagename_",
                                   "page_",
                                   "user_",
                                   "name_",
                                   "group_",
                                   "sex_"};
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const TokenEntry* table : {OperatorTokens, VariableTokens, NamedVariableTokens})
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row) {
      const std::string word = lower(row->keyword);
      candidates.insert(word[0] == '$' ? word.substr(1) : word);
    }
  for (const OpcodeInfo& row : kOpcodes) {
    const std::string name = lower(row.name).substr(3);
    candidates.insert(name);
    candidates.insert(name + "_");
  }
  for (const Spelling& s : spellings_)
    for (const std::string& word : s.rpn) candidates.insert(word[0] == '$' ? word.substr(1) : word);

  for (const std::string& word : candidates) {
    SCOPED_TRACE(word);
    // As an operator: one token alone.
    Compiled c = Compile("$RPN " + word);
    if (c.quiet && c.words.size() == 1 && IsOperatorWord(c.words[0])) {
      const Spelling* s = SpellingOf(spellings_, OpcodeName(c.words[0]));
      EXPECT_TRUE(s != nullptr && Has(s->rpn, word))
          << "the RPN operator " << word << " (" << OpcodeName(c.words[0]) << ") is not listed";
    }
    // As a fact or a name test behind '$'.
    c = Compile("$RPN $" + word + "x");
    const bool namedTest =
        c.quiet && c.words.size() == 3 && c.words[0] == OP_PUSHSTR && std::string(StringAt(c.words[1])) == "x";
    c = namedTest ? c : Compile("$RPN $" + word);
    if (c.quiet && (namedTest || c.words.size() == 1)) {
      const int32_t code = c.words.back();
      const Spelling* s = SpellingOf(spellings_, OpcodeName(code));
      EXPECT_TRUE(s != nullptr && Has(s->rpn, "$" + word))
          << "the RPN word $" << word << " (" << OpcodeName(code) << ") is not listed";
    }
  }
}

TEST_F(ReferenceTest, CodeWordTableIsTheOpcodeList) {
  const Table* table = nullptr;
  for (const Table& t : tables_)
    if (!t.header.empty() && t.header[0] == "word" && Column(t, "name") == 1) table = &t;
  ASSERT_NE(table, nullptr) << "no table of code words (word | name | operand words | takes | leaves)";
  ASSERT_EQ(table->rows.size(), kOpcodeCount) << "one row per opcode, no more";
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeInfo& op = kOpcodes[i];
    const auto& row = table->rows[i];
    SCOPED_TRACE(op.name);
    ASSERT_GE(row.size(), 5u);
    EXPECT_EQ(row[0], std::to_string(op.code));
    EXPECT_EQ(row[1], std::string("`") + op.name + "`");
    EXPECT_EQ(row[2], std::to_string(op.operands)) << "operand words";
    EXPECT_EQ(row[3], std::to_string(op.pops)) << "values taken";
    EXPECT_EQ(row[4], std::to_string(op.pushes)) << "values left";
  }
}

TEST_F(ReferenceTest, UsersJsonTableHasTheReadersFields) {
  std::vector<HostUser> users;
  std::string error;
  ASSERT_FALSE(HostReadUsersText(R"({"users": [{"name": "A", "no_such_field": 1}]})", "users.json", &users, &error));
  const std::string marker = "the fields are ";
  ASSERT_NE(error.find(marker), std::string::npos) << error;
  std::set<std::string> fields;
  std::istringstream list(error.substr(error.find(marker) + marker.size()));
  for (std::string field; std::getline(list, field, ',');) {
    field.erase(0, field.find_first_not_of(' '));
    fields.insert(field);
  }
  std::set<std::string> documented;
  for (const Table& t : tables_)
    if (!t.header.empty() && t.header[0] == "field")
      for (const auto& row : t.rows) documented.insert(Quoted(row[0]).at(0));
  EXPECT_EQ(documented, fields);
}

TEST_F(ReferenceTest, EveryMessageOfTheModuleIsListed) {
  const std::string page = [&] {
    std::string text = page_;
    for (size_t at = text.find("\\|"); at != std::string::npos; at = text.find("\\|", at)) text.erase(at, 1);
    return text;
  }();
  for (const MessageRow& row : kMessages) {
    SCOPED_TRACE(row.name);
    // A line end alone, a dump's separators, and the sysop's echo of an
    // error, which joins ERROR_SUMMARY and the error's own row.
    const std::string text = LiteralText(row.format);
    if (text.empty() || row.id == MSG_ERROR_ECHO) continue;
    EXPECT_NE(page.find("`" + text + "`"), std::string::npos)
        << "the message \"" << text << "\" is not in docs/reference.md";
    if (row.detail != nullptr) {
      EXPECT_NE(page.find("`" + std::string(row.detail) + "`"), std::string::npos)
          << "the audit detail \"" << row.detail << "\" is not in docs/reference.md";
    }
  }
}

// The module writes its messages from the catalogue alone: its sources give
// the host no message text of their own.
TEST_F(ReferenceTest, TheModuleWritesOnlyTheCatalogue) {
  const std::vector<SourceMessage> messages = MessagesIn({"compiler", "evaluator", "shell"});
  for (const SourceMessage& m : messages)
    EXPECT_TRUE(m.text == "%s" || m.text == "%s%s" || m.text.empty())
        << "the message \"" << m.text << "\" (" << m.file << ") is typed in the source, not in the catalogue";
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const SourceMessage& m) { return m.text == "%s%s"; }))
      << "the sources' calls of the host were not found";
}

// The host's console warnings begin "warning: "; a warning put together from
// parts is checked by its first literal part.
TEST_F(ReferenceTest, EveryWarningOfTheHostIsListed) {
  static const std::regex kWarning(R"re("(warning: (?:[^"\\]|\\.)*)")re");
  size_t found = 0;
  for (const char* folder : {"refhost", "app"})
    for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string source = ReadAll(entry.path());
      for (std::sregex_iterator it(source.begin(), source.end(), kWarning), end; it != end; ++it) {
        const std::string text = LiteralText((*it)[1]);
        ++found;
        if (text == "warning: ") continue;
        EXPECT_NE(page_.find(text), std::string::npos)
            << "the host's warning \"" << text << "\" (" << entry.path().filename().string()
            << ") is not in docs/reference.md";
      }
    }
  EXPECT_GT(found, 0u) << "the host's warnings were not found in refhost/ and app/";
}

}  // namespace

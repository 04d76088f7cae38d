// The program never types the module's words: no string literal of app/
// holds a fixed part of a row of the message catalogue (a format's text
// between its conversions, an audit detail) or of its constants. A tool
// that needs a message reads it from the catalogue, so a reworded row
// rewords the tool too; a copy typed again would go on saying the old words,
// and only a test that ran that very line would notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/messages.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUILLETS_SOURCE_DIR;

struct Literal {
  std::string text;  // unescaped, adjacent literals joined
  int line = 0;
};

std::string Unescaped(const std::string& body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    const char c = body[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

// The string literals of a C++ source, comments and character literals
// skipped; literals that stand side by side (one text written over several
// lines) are joined into one.
std::vector<Literal> LiteralsOf(const std::string& source) {
  std::vector<Literal> literals;
  bool joinable = false;  // only blanks since the last literal ended
  int line = 1;
  for (size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (c == '\n') ++line;
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const size_t end = source.find("*/", i + 2);
      for (size_t k = i; k < std::min(end, source.size()); ++k) line += source[k] == '\n' ? 1 : 0;
      i = end == std::string::npos ? source.size() : end + 2;
      continue;
    }
    if (c == '\'') {
      for (++i; i < source.size() && source[i] != '\''; ++i)
        if (source[i] == '\\') ++i;
      ++i;
      joinable = false;
      continue;
    }
    if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"') {  // R"delim( ... )delim"
      const size_t open = source.find('(', i);
      const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const size_t end = source.find(close, open);
      const std::string body = source.substr(open + 1, end - open - 1);
      literals.push_back({body, line});
      for (char b : body) line += b == '\n' ? 1 : 0;
      i = end + close.size();
      joinable = false;
      continue;
    }
    if (c == '"') {
      size_t end = i + 1;
      while (end < source.size() && source[end] != '"') end += source[end] == '\\' ? 2 : 1;
      const std::string text = Unescaped(source.substr(i + 1, end - i - 1));
      if (joinable && !literals.empty())
        literals.back().text += text;
      else
        literals.push_back({text, line});
      joinable = true;
      i = end + 1;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') joinable = false;
    ++i;
  }
  return literals;
}

// The fixed parts of the catalogue long enough to be its own words and no
// everyday phrase ("as it was", "code words"): each format's text between its
// conversions and each audit detail, of two words and 14 characters at
// least, and the constants that stand in entries.
struct Segment {
  std::string text;
  std::string row;  // where it comes from
};

std::vector<Segment> CatalogueSegments() {
  std::vector<Segment> segments;
  auto add = [&](const std::string& text, const std::string& row) {
    const size_t first = text.find_first_not_of(" \r\n\t");
    if (first == std::string::npos) return;
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \r\n\t") - first + 1);
    if (trimmed.size() >= 14 && trimmed.find(' ') != std::string::npos) segments.push_back({trimmed, row});
  };
  const std::regex conversion("%[-+ #0]*[0-9*]*(?:\\.[0-9*]+)?(?:hh|h|ll|l|z)?[diouxXscp%]");
  for (const MessageRow& row : kMessages) {
    const std::string format = row.format;
    size_t from = 0;
    for (std::sregex_iterator it(format.begin(), format.end(), conversion), end; it != end; ++it) {
      add(format.substr(from, static_cast<size_t>(it->position()) - from), row.name);
      from = static_cast<size_t>(it->position() + it->length());
    }
    add(format.substr(from), row.name);
    if (row.detail != nullptr) add(row.detail, std::string(row.name) + " (detail)");
  }
  segments.push_back({ERROR_SUMMARY, "ERROR_SUMMARY"});
  segments.push_back({TRACE_DETAIL, "TRACE_DETAIL"});
  return segments;
}

std::vector<fs::path> AppSources() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSource / "app")) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".h" || extension == ".cpp") files.push_back(entry.path());
  }
  return files;
}

std::string ReadSource(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the program's own sentence says what a message is about in the same
// words, and reads nothing by them: the file and the words.
const std::vector<std::pair<std::string, std::string>> kOwnSentences = {
    {"app/workbench/explain.cpp", "code words and key-name bytes"},  // why's account of the budget
};

bool OwnSentence(const std::string& file, const std::string& segment) {
  for (const auto& [where, words] : kOwnSentences)
    if (where == file && words == segment) return true;
  return false;
}

TEST(CatalogueCopyTest, NoLiteralOfTheProgramTypesTheModulesWords) {
  const std::vector<Segment> segments = CatalogueSegments();
  ASSERT_GT(segments.size(), 40u);  // the catalogue was read
  size_t scanned = 0;
  for (const fs::path& file : AppSources()) {
    const std::string name = fs::relative(file, kSource).string();
    for (const Literal& literal : LiteralsOf(ReadSource(file))) {
      ++scanned;
      for (const Segment& segment : segments)
        if (literal.text.find(segment.text) != std::string::npos && !OwnSentence(name, segment.text))
          ADD_FAILURE() << name << ":" << literal.line << ": the literal \"" << literal.text << "\" types the words of "
                        << segment.row << " (\"" << segment.text << "\"): read them from compiler/messages.h";
    }
  }
  EXPECT_GT(scanned, 1000u);  // the sources were found
}

// The scan itself: literals joined over lines, comments and character
// literals skipped, a conversion's neighbours found apart. The planted copy
// is the budget row's own words, cut in two over two lines, so the scan is
// shown to find it whatever the catalogue says.
TEST(CatalogueCopyTest, TheScanFindsACopyWhereverItStands) {
  std::string budget;
  for (const Segment& segment : CatalogueSegments())
    if (segment.row == "MSG_BUDGET" && segment.text.size() > budget.size()) budget = segment.text;
  ASSERT_GT(budget.size(), 10u);
  ASSERT_EQ(budget.find_first_of("\"\\"), std::string::npos);
  const std::string head = budget.substr(0, budget.size() / 2), tail = budget.substr(budget.size() / 2);
  const std::vector<Literal> literals = LiteralsOf(
      "// \"in a comment\"\n"
      "const char q = '\"';\n"
      "f(\"QL_ADULT" +
      head +
      "\"\n"
      "  \"" +
      tail + "\", R\"(raw \"text\")\");\n");
  ASSERT_EQ(literals.size(), 2u);
  EXPECT_EQ(literals[0].text, "QL_ADULT" + budget);
  EXPECT_EQ(literals[0].line, 3);
  EXPECT_EQ(literals[1].text, "raw \"text\"");
  bool found = false;
  for (const Segment& segment : CatalogueSegments())
    found = found || (segment.row == "MSG_BUDGET" && literals[0].text.find(segment.text) != std::string::npos);
  EXPECT_TRUE(found);
}

}  // namespace

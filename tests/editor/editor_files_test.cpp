// The editor files against the language: every word of the spelling list
// has its syntax group in the vim syntax file.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/spellings.h"

namespace {

TEST(EditorFilesTest, TheVimSyntaxHasEveryWordOfTheLanguage) {
  std::ifstream in(std::filesystem::path(QUILLETS_SOURCE_DIR) / "editors/vim/syntax/quillets.vim");
  std::stringstream text;
  text << in.rdbuf();
  const std::string syntax = text.str();
  ASSERT_FALSE(syntax.empty());
  for (const SpellingInfo& row : kSpellings) {
    std::string word = row.text[0] == '$' ? row.text + 1 : row.text;
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) continue;  // symbols: one pattern holds them
    // Each word stands whole between separators of the patterns or keywords.
    bool found = false;
    for (size_t at = syntax.find(word); at != std::string::npos && !found; at = syntax.find(word, at + 1)) {
      const char before = at > 0 ? syntax[at - 1] : ' ';
      const char after = at + word.size() < syntax.size() ? syntax[at + word.size()] : ' ';
      found = !std::isalnum(static_cast<unsigned char>(before)) && before != '_' &&
              (word.back() == '_' || (!std::isalnum(static_cast<unsigned char>(after)) && after != '_'));
    }
    EXPECT_TRUE(found) << row.text;
  }
}

}  // namespace

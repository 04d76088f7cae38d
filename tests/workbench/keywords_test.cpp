// The keywords command against the compilers themselves: every row of the
// infix scanner's keyword tables is listed with its code word and nothing
// else is, and every RPN word listed compiles to its code word while every
// word the RPN compiler takes is listed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "tests/compiler/compile_test.h"
#include "compiler/opcodes.h"
#include "tests/support/program_run.h"

namespace {

using nlohmann::json;
using Spellings = std::set<std::pair<std::string, int32_t>>;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class KeywordsTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    // A directory of this process's own: the runner keeps the program's
    // output in files there, and the suite's tests run side by side.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillets-keywords-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path scratch = pattern;
    const RunResult run = RunProgram({"keywords", "--format", "json"}, "", scratch, scratch);
    std::filesystem::remove_all(scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const json list = json::parse(run.out);
    for (const json& k : list["keywords"]) {
      if (k["group"] == "literals" || k["code"] == 0) continue;
      for (const json& w : k["infix"]) infix_.insert({w.get<std::string>(), k["code"].get<int32_t>()});
      for (const json& w : k["rpn"]) rpn_.insert({w.get<std::string>(), k["code"].get<int32_t>()});
      does_[k["code"].get<int32_t>()] = k["does"].get<std::string>();
    }
  }

  // The code words of one RPN text, and whether it compiled without a word
  // on the console.
  std::pair<std::vector<int32_t>, bool> Rpn(const std::string& text) {
    key_->count = 0;
    HostClearRecords();
    CompileText("$RPN " + text);
    return {std::vector<int32_t>(key_->code, key_->code + key_->count), HostConsoleLog().empty()};
  }

  Spellings infix_, rpn_;
  std::map<int32_t, std::string> does_;  // what the listing says each code word does
};

// What the listing says of a fact's values is what its row of the opcode
// list says: a range "A to B" is the row's low and high, "1 or 0" a yes/no.
TEST_F(KeywordsTest, FactsValuesAreTheirRows) {
  const std::regex range("(-?[0-9]+) to (-?[0-9]+)");
  size_t ranges = 0;
  for (const OpcodeInfo& row : kOpcodes) {
    if (row.role != ROLE_FACT) continue;
    SCOPED_TRACE(row.name);
    ASSERT_EQ(does_.count(row.code), 1u) << "not listed";
    const std::string& does = does_[row.code];
    std::smatch match;
    if (std::regex_search(does, match, range)) {
      ++ranges;
      EXPECT_EQ(std::stoll(match[1]), row.low) << does;
      EXPECT_EQ(std::stoll(match[2]), row.high) << does;
    }
    if (does.find("1 or 0") != std::string::npos) {
      EXPECT_EQ(row.value, VALUE_YESNO) << does;
    }
  }
  EXPECT_GE(ranges, 4u);  // the clock's facts say theirs
}

TEST_F(KeywordsTest, InfixSpellingsAreTheScannerTables) {
  Spellings tables;
  for (const TokenEntry* table : {OperatorTokens, VariableTokens, NamedVariableTokens})
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row) tables.insert({row->keyword, row->code});
  EXPECT_EQ(infix_, tables);
}

TEST_F(KeywordsTest, RpnSpellingsAreTheRpnCompilers) {
  std::map<std::string, int32_t> listed;
  for (const auto& [word, code] : rpn_) {
    SCOPED_TRACE(word);
    listed[word] = code;
    const bool named = IsNameTestWord(code);
    const auto [words, quiet] = Rpn(word + (named ? "x" : ""));
    EXPECT_TRUE(quiet);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back(), code);
  }
  // Words the compiler might take: every infix keyword and opcode name in
  // lower case, with and without '$' and a name behind.
  std::set<std::string> candidates;
  for (const TokenEntry* table : {OperatorTokens, VariableTokens, NamedVariableTokens})
    for (const TokenEntry* row = table; row->keyword != nullptr; ++row) candidates.insert(Lower(row->keyword));
  for (const OpcodeInfo& row : kOpcodes) {
    candidates.insert("$" + Lower(row.name).substr(3));
    candidates.insert("$" + Lower(row.name).substr(3) + "_");
    candidates.insert(Lower(row.name).substr(3));
  }
  for (const char* extra : {"equal", "inside", "$parent-pagename_", "$time", "$haskey_"}) candidates.insert(extra);
  for (const std::string& word : candidates) {
    SCOPED_TRACE(word);
    auto [words, quiet] = Rpn(word);
    const bool named = quiet && words.size() == 3 && words[0] == OP_PUSHSTR && IsNameTestWord(words[2]);
    const bool plain = quiet && words.size() == 1 && words[0] != OP_PUSHNUM;
    if (named || plain) {
      EXPECT_EQ(listed.count(word), 1u) << "compiles to " << OpcodeName(words.back());
    }
  }
}

}  // namespace

// The pages and the program's own help say the same thing the same way: one
// spelling of the moment grammar, one account of preview's week and of where
// the module is loaded from, and the manual page each command as its help.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUILLETS_SOURCE_DIR;

// Every help text of the program (its own, each command's, the console's
// .help) and every page a user reads, each with its name.
std::vector<std::pair<std::string, std::string>> Texts() {
  char pattern[] = "/tmp/quillets-docs-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  std::vector<std::pair<std::string, std::string>> texts;
  const std::string help = RunProgram({"--help"}, "", scratch, scratch).out;
  texts.emplace_back("quillets --help", help);
  // The commands, as the help lists them.
  std::smatch match;
  const std::regex command("\n  ([a-z]+)  ");
  for (auto at = help.cbegin(); std::regex_search(at, help.cend(), match, command); at = match[0].second) {
    const std::string name = match[1];
    texts.emplace_back("quillets " + name + " --help", RunProgram({name, "--help"}, "", scratch, scratch).out);
  }
  texts.emplace_back("console .help", RunProgram({"--dir", (kSource / "examples/bbs").string(), "--audit",
                                                  (scratch / "audit.log").string(), "console"},
                                                 ".help\n", scratch, scratch)
                                          .out);
  for (const char* page :
       {"README.md", "docs/workbench.md", "docs/host.md", "docs/performance.md", "docs/layout.md", "docs/reference.md",
        "docs/writing-quillets.md", "examples/bbs/README.md", "examples/bbs/keys/bbs.test"})
    texts.emplace_back(page, ReadAll(kSource / page));
  fs::remove_all(scratch);
  return texts;
}

TEST(OneSpellingTest, EveryTextSpellsTheMomentGrammarAlike) {
  const std::vector<std::pair<std::string, std::string>> texts = Texts();
  ASSERT_GE(texts.size(), 12u);
  // Moments as a user writes them: "YYYY-MM-DD[ HH:MM[:SS]]". A time after
  // the date that is not in brackets is a printed moment, and has its
  // seconds ("YYYY-MM-DD HH:MM:SS").
  const std::regex other("YYYY-MM-DD \\[HH:MM|YYYY-MM-DD HH:MM(?!:SS)|\\[HH:MM\\]");
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    std::smatch match;
    if (std::regex_search(text, match, other))
      ADD_FAILURE() << "another spelling: ..." << text.substr(std::max<long>(0, match.position(0) - 40), 100);
    EXPECT_EQ(text.find("week from the host's moment"), std::string::npos);
  }
}

TEST(OneSpellingTest, TheModulePathIsToldAsTheProgramLoadsIt) {
  // Beside the program, else from the install tree's lib/quillets.
  char pattern[] = "/tmp/quillets-docs-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  const std::string help = RunProgram({"--help"}, "", scratch, scratch).out;
  fs::remove_all(scratch);
  EXPECT_NE(help.find("VE_VO.so beside the program, else"), std::string::npos) << help;
  EXPECT_NE(help.find("lib/quillets/VE_VO.so"), std::string::npos) << help;
  EXPECT_NE(ReadAll(kSource / "docs/host.md").find("`../lib/quillets/`"), std::string::npos);
}

// The manual page, as roff shows it: its escapes of minus signs,
// backslashes and leading dots undone.
std::string ShownManPage(const fs::path& scratch) {
  const std::string roff = RunProgram({"manpage"}, "", scratch, scratch).out;
  std::string page;
  for (size_t i = 0; i < roff.size(); ++i) {
    const char next = i + 1 < roff.size() ? roff[i + 1] : '\0';
    if (roff[i] == '\\' && (next == '-' || next == 'e' || next == '&')) {
      if (next != '&') page += next == 'e' ? '\\' : '-';
      ++i;
    } else {
      page += roff[i];
    }
  }
  return page;
}

// Both come from the program's one table of commands: the manual page has a
// section for each command the help lists, and no other, each with the
// summary and the examples the command's own help shows.
TEST(OneSpellingTest, TheManualPageTellsEachCommandAsItsHelp) {
  char pattern[] = "/tmp/quillets-docs-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  const std::string help = RunProgram({"--help"}, "", scratch, scratch).out;
  const std::string page = ShownManPage(scratch);
  std::smatch match;
  const std::regex listed("\n  ([a-z]+)  ");
  size_t commands = 0;
  for (auto at = help.cbegin(); std::regex_search(at, help.cend(), match, listed); at = match[0].second) {
    const std::string name = match[1];
    SCOPED_TRACE(name);
    ++commands;
    const std::string own = RunProgram({name, "--help"}, "", scratch, scratch).out;
    const std::string summary = own.substr(0, own.find('\n'));
    EXPECT_NE(page.find(".SS " + name + "\n" + summary + "\n"), std::string::npos) << summary;
    const size_t examples = own.find("\nExample");
    ASSERT_NE(examples, std::string::npos) << own;
    EXPECT_NE(page.find(".nf" + own.substr(examples)), std::string::npos) << own.substr(examples);
  }
  fs::remove_all(scratch);
  EXPECT_GE(commands, 18u);
  size_t sections = 0;
  for (size_t at = page.find("\n.SS "); at != std::string::npos; at = page.find("\n.SS ", at + 1)) ++sections;
  EXPECT_EQ(sections, commands);
}

}  // namespace

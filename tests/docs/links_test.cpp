// Every link of the pages leads somewhere: a relative link names a file of
// the tree, and a link to a place (#anchor) names a heading of its page, as
// the page's renderer makes anchors of headings.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUILLETS_SOURCE_DIR;

std::string ReadPage(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's lines outside fenced code blocks, inline code cut out.
std::vector<std::string> ProseLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool fence = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      fence = !fence;
      continue;
    }
    if (!fence) lines.push_back(std::regex_replace(line, std::regex("`[^`]*`"), "``"));
  }
  return lines;
}

// A heading's anchor: lower case, punctuation dropped but for - and _, each
// blank a -.
std::string Anchor(const std::string& heading) {
  std::string out;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ')
      out += '-';
    else if (std::isalnum(u) != 0 || c == '-' || c == '_' || u >= 0x80)
      out += static_cast<char>(std::tolower(u));
  }
  return out;
}

std::set<std::string> Anchors(const fs::path& page) {
  std::set<std::string> anchors;
  const std::regex heading("^#{1,6} (.*)$");
  std::istringstream in(ReadPage(page));
  bool fence = false;
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fence = !fence;
    if (!fence && std::regex_match(line, match, heading)) anchors.insert(Anchor(match[1]));
  }
  return anchors;
}

std::vector<fs::path> Pages() {
  std::vector<fs::path> pages{kSource / "README.md", kSource / "examples/bbs/README.md"};
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  return pages;
}

TEST(LinksTest, EveryLinkOfThePagesLeadsToAFileAndAHeadingThere) {
  const std::regex link("\\]\\(([^)\\s]+)\\)");
  int links = 0;
  for (const fs::path& page : Pages()) {
    SCOPED_TRACE(page.lexically_relative(kSource).string());
    for (const std::string& line : ProseLines(ReadPage(page))) {
      for (auto at = std::sregex_iterator(line.begin(), line.end(), link); at != std::sregex_iterator(); ++at) {
        const std::string target = (*at)[1];
        if (std::regex_search(target, std::regex("^[a-z]+:"))) continue;  // another site
        ++links;
        const size_t hash = target.find('#');
        const std::string file = target.substr(0, hash);
        const fs::path to = file.empty() ? page : (page.parent_path() / file).lexically_normal();
        EXPECT_TRUE(fs::exists(to)) << target << " names no file";
        if (hash == std::string::npos || !fs::exists(to)) continue;
        EXPECT_EQ(Anchors(to).count(target.substr(hash + 1)), 1u) << target << " names no heading there";
      }
    }
  }
  EXPECT_GT(links, 10);
}

// The README leads on to every page of docs/.
TEST(LinksTest, TheReadmeLinksEveryPageOfTheDocs) {
  const std::string readme = ReadPage(kSource / "README.md");
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() != ".md") continue;
    EXPECT_NE(readme.find("](docs/" + entry.path().filename().string()), std::string::npos) << entry.path().filename();
  }
}

}  // namespace

// The layout docs/layout.md describes holds: every include points down. Each folder's files
// include only the folders below it (and their own), so no layer reaches
// back up: the module's folders none of the reference host's, compiler/ no
// evaluator/ or shell/, the program's common ground and the analysis nothing
// of the workbench, the workbench nothing of the program above it, and the
// language server nothing of the program either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUILLETS_SOURCE_DIR;

struct Layer {
  const char* folder;
  std::vector<std::string> reaches;  // the folders its files may include from
};

TEST(LayoutTest, EveryIncludePointsDown) {
  const std::vector<Layer> layers = {
      {"host", {"host/"}},
      {"compiler", {"host/", "compiler/"}},
      {"evaluator", {"host/", "compiler/", "evaluator/"}},
      {"shell", {"host/", "compiler/", "evaluator/", "shell/"}},
      {"refhost", {"host/", "refhost/"}},
      {"app/common", {"host/", "refhost/", "compiler/", "app/common/"}},
      {"app/analysis", {"host/", "refhost/", "compiler/", "evaluator/", "app/analysis/"}},
      {"app/workbench",
       {"host/", "refhost/", "compiler/", "evaluator/", "app/common/", "app/analysis/", "app/workbench/"}},
      {"app/lsp",
       {"host/", "refhost/", "compiler/", "evaluator/", "app/common/", "app/analysis/", "app/workbench/", "app/lsp/"}},
  };
  const std::regex include("^\\s*#\\s*include\\s*\"([^\"]+)\"");
  size_t files = 0;
  for (const Layer& layer : layers) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kSource / layer.folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::smatch match;
      for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, match, include)) continue;
        const std::string named = match[1];
        bool allowed = false;
        for (const std::string& below : layer.reaches) allowed = allowed || named.rfind(below, 0) == 0;
        EXPECT_TRUE(allowed) << layer.folder << "/" << entry.path().filename().string() << " includes " << named;
      }
    }
  }
  EXPECT_GT(files, 50u);  // the folders were found
}

// The workbench reads what the module holds, and how a check ran, from its
// view for tools (host/tools_view.h: the Quillets, the events of a traced
// check), never from the text of "/qlload dump" or of the debug trace: no
// file of the program names a row of the dump's lines or of the trace's
// entries, so none can read them back. Only the catalogue's reader, which
// reads any row it is handed, knows how a trace entry is told.
TEST(LayoutTest, NoProgramFileReadsTheDumpOrTheTrace) {
  const std::regex row("\\bMSG_(DUMP|TRACE)_[A-Z_]+|\\bMSG_DEBUG\\b");
  const std::regex traceKind("\\b(MESSAGE_TRACE|TRACE_DETAIL)\\b");
  const std::string reader = "app/workbench/module_view.cpp";
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSource / "app")) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    ++files;
    const std::string name = fs::relative(entry.path(), kSource).string();
    std::ifstream in(entry.path());
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      EXPECT_FALSE(std::regex_search(line, row)) << name << ":" << number << ": " << line;
      EXPECT_FALSE(name != reader && std::regex_search(line, traceKind)) << name << ":" << number << ": " << line;
    }
  }
  EXPECT_GT(files, 50u);
}

}  // namespace

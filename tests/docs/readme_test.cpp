// The README's walk-through runs as it is shown: each command of its console
// blocks is run by the shell on a copy of the example board, with the built
// program as build/quillets and /tmp/ a folder of the test, and prints the
// lines that follow it (up to a line "...", which stands for the rest).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUILLETS_SOURCE_DIR;

struct Example {
  std::string command;
  std::vector<std::string> shown;  // what the page shows it print
  bool cut = false;                // the page shows the beginning only
};

std::vector<Example> ConsoleExamples(const std::string& page) {
  std::vector<Example> examples;
  std::istringstream in(page);
  bool console = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      console = !console && line == "```console";
      continue;
    }
    if (!console) continue;
    if (line.rfind("$ ", 0) == 0)
      examples.push_back({line.substr(2), {}, false});
    else if (!examples.empty() && line == "...")
      examples.back().cut = true;
    else if (!examples.empty() && !examples.back().cut)
      examples.back().shown.push_back(line);
  }
  return examples;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(ReadmeTest, TheWalkThroughRunsAsShown) {
  char pattern[] = "/tmp/quillets-readme-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  fs::create_directories(scratch / "build");
  fs::create_directories(scratch / "tmp");
  fs::create_symlink(QUILLETS_BINARY, scratch / "build/quillets");
  fs::create_directories(scratch / "examples");
  fs::copy(kSource / "examples/bbs", scratch / "examples/bbs", fs::copy_options::recursive);
  fs::remove(scratch / "examples/bbs/audit.log");
  const std::vector<Example> examples = ConsoleExamples(ReadAll(kSource / "README.md"));
  EXPECT_GE(examples.size(), 6u);
  const std::string tmp = (scratch / "tmp").string() + "/";
  for (const Example& e : examples) {
    SCOPED_TRACE(e.command);
    const std::string command = Replaced(e.command, "/tmp/", tmp);
    const RunResult run = RunProgram({"-c", command + " 2>&1"}, "", scratch, scratch, "/bin/bash");
    std::vector<std::string> printed = Lines(Replaced(run.out, tmp, "/tmp/"));
    if (e.cut && printed.size() > e.shown.size()) printed.resize(e.shown.size());
    EXPECT_EQ(printed, e.shown);
  }
  fs::remove_all(scratch);
}

}  // namespace

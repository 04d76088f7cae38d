// The end-to-end tests' board: the built quillets program, with its module,
// runs on a host directory made for each test, with a fixed clock and the
// audit trail and console written to files that the test reads back.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr const char* kNow = "1995-03-15 14:30";  // a Wednesday
inline constexpr const char* kStamp = "1995-03-15 14:30:00\t";

// An audit field with its escapes (\n, \t, \r, \xNN, \\) undone; the tabs
// between fields are left as they are.
inline std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 't')
      out += '\t';
    else if (c == 'r')
      out += '\r';
    else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

inline const char* const kUsers = R"({
  "users": [
    { "name": "Sysop", "class": "SYSOP", "sex": "M", "birthdate": "03/15/60",
      "credits": 5000, "keys": ["SYSOP"] },
    { "name": "Bob", "class": "USER", "sex": "M", "birthdate": "03/16/77",
      "credits": 40 }
  ]
})";

inline std::string Options(const std::string& keyFiles) {
  return "# test board\n"
         "QLUNUSED1 {placeholder}\n"
         "CMDKEY {SYSOP}\n"
         "QLUNUSED3 {placeholder}\n"
         "KEYPFX {QL_}\n"
         "KEYFILES {" +
         keyFiles +
         "}\n"
         "NOPGDEF {LOCK}\n"
         "NOPPDEF {LOCK}\n";
}

// A host directory of its own for each test, holding a small board: options,
// two users (Sysop holds the command key, Bob does not) and macro files.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillets-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    board = root / "board";
    fs::create_directories(board);
    WriteFile(board / "VE_VO.MCV", Options("keys/*.mac"));
    WriteFile(board / "users.json", kUsers);
    WriteFile(board / "keys/adult.mac", "$AGE >= 18");
    WriteFile(board / "keys/bank.mac", "$RPN $credits 1000 ge");
    WriteFile(board / "keys/club.mac", "$KEY_QL_ADULT AND $KEY_SYSOP");
  }
  void TearDown() override { fs::remove_all(root); }

  // The program on the board, with the fixed clock and the audit trail and
  // console in files of the test.
  RunResult Run(std::vector<std::string> args, const std::string& input = "", const Output& output = {}) {
    return RunProgram(Arguments(std::move(args)), input, root, root, output);
  }

  // The same with --format json, parsed; a failed parse fails the test.
  nlohmann::json Json(std::vector<std::string> args, int status = 0) {
    args.push_back("--format");
    args.push_back("json");
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, status) << result.err;
    nlohmann::json parsed = nlohmann::json::parse(result.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << result.out;
    return parsed;
  }

  // The arguments of a run on the board: the directory, the fixed clock, the
  // audit trail and console files, then the given ones.
  std::vector<std::string> Arguments(std::vector<std::string> args) const {
    std::vector<std::string> full{"--dir",     board.string(),
                                  "--now",     kNow,
                                  "--audit",   (root / "audit.log").string(),
                                  "--console", (root / "console.log").string()};
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }

  // The audit trail so far, each entry without its time stamp (which is
  // checked to be the fixed clock's) and with its fields' escapes undone, so
  // that it reads as the module wrote it.
  std::vector<std::string> Audit() {
    std::vector<std::string> entries;
    for (const std::string& line : Lines(ReadAll(root / "audit.log"))) {
      EXPECT_EQ(line.rfind(kStamp, 0), 0u) << line;
      entries.push_back(Unescaped(line.substr(std::string(kStamp).size())));
    }
    return entries;
  }

  // The audit entries after start-up's closing entry.
  std::vector<std::string> AuditAfterStartup() {
    std::vector<std::string> entries = Audit();
    auto done = std::find(entries.begin(), entries.end(), "QLLOAD Complete\tQuillets");
    EXPECT_NE(done, entries.end());
    return done == entries.end() ? entries : std::vector<std::string>(done + 1, entries.end());
  }

  fs::path root;
  fs::path board;
};

// Every host error: exit status 2, nothing on standard output, and exactly
// one line on standard error that begins with the program's name.
inline void ExpectHostError(const RunResult& result, const std::string& mentions) {
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(result.err.rfind("quillets: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(mentions), std::string::npos) << result.err;
  EXPECT_EQ(result.err.back(), '\n');
}

}  // namespace e2e

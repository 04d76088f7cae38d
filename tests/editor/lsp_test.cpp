// quillets lsp through the built program on a board: a session of an
// editor's messages, and what the server answers: the diagnostics of lint,
// hover, definition, references, completion, formatting and code actions.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/lsp/protocol.h"
#include "tests/support/program_board.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class LspTest : public e2e::ProgramTest {
 protected:
  std::string Uri(const std::string& file) const { return "file://" + (board / file).string(); }

  // One session: initialize, the messages, shutdown and exit; every
  // message the server sent, in order.
  std::vector<json> Session(const std::vector<json>& messages, int* status = nullptr) {
    std::string input = lsp::Framed(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    for (const json& m : messages) input += lsp::Framed(m.dump());
    input += lsp::Framed(R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})") +
             lsp::Framed(R"({"jsonrpc":"2.0","method":"exit"})");
    const RunResult r = RunProgram({"--now", e2e::kNow, "lsp"}, input, root, root);
    if (status != nullptr) *status = r.status;
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<json> out;
    std::string rest = r.out;
    while (!rest.empty()) {
      const size_t blank = rest.find("\r\n\r\n");
      if (blank == std::string::npos) break;
      const size_t length = std::stoul(rest.substr(rest.find(':') + 1, blank));
      out.push_back(json::parse(rest.substr(blank + 4, length)));
      rest.erase(0, blank + 4 + length);
    }
    return out;
  }
  static json Open(const std::string& uri, const std::string& text) {
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", uri}, {"languageId", "quillets"}, {"version", 1}, {"text", text}}}}}};
  }
  static json Change(const std::string& uri, int version, const std::string& text) {
    return {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params", {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", {{{"text", text}}}}}}};
  }
  static json At(int id, const std::string& method, const std::string& uri, int line, int character) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", method},
            {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}}}};
  }
  static json Reply(const std::vector<json>& out, int id) {
    for (const json& m : out)
      if (m.contains("id") && m["id"] == id) return m;
    ADD_FAILURE() << "no reply " << id;
    return json();
  }
  // The diagnostics published for a URI, by version.
  static std::map<int, json> Diagnostics(const std::vector<json>& out, const std::string& uri) {
    std::map<int, json> by;
    for (const json& m : out)
      if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri)
        by[m["params"].value("version", 0)] = m["params"]["diagnostics"];
    return by;
  }
  static json Range(int l0, int c0, int l1, int c1) {
    return {{"start", {{"line", l0}, {"character", c0}}}, {"end", {{"line", l1}, {"character", c1}}}};
  }
};

TEST_F(LspTest, DiagnosticsAreLintsFindingsAtTheirRangeAndClearWhenFixed) {
  WriteFile(board / "keys/late.mac", "$TIME >= 2300 AND $TIME < 500\n");
  const std::string bad = Uri("keys/bad.mac"), late = Uri("keys/late.mac");
  const std::vector<json> out =
      Session({Open(bad, "$AGE >= 18 AND\n  $CREDIT > 5\n"), Open(late, "$TIME >= 2300 AND $TIME < 500\n"),
               At(50, "textDocument/hover", bad, 0, 0), Change(bad, 2, "$AGE >= 18 AND $CREDITS > 5\n")});
  std::map<int, json> d = Diagnostics(out, bad);
  ASSERT_EQ(d[1].size(), 1u) << d[1].dump();
  EXPECT_EQ(d[1][0]["severity"], 1);
  EXPECT_EQ(d[1][0]["range"], Range(1, 2, 1, 9));
  EXPECT_NE(d[1][0]["message"].get<std::string>().find("did you mean $CREDITS?"), std::string::npos);
  EXPECT_TRUE(d[2].empty()) << "fixed, the diagnostic is cleared: " << d[2].dump();
  d = Diagnostics(out, late);
  ASSERT_EQ(d[1].size(), 1u);
  EXPECT_EQ(d[1][0]["severity"], 2);
  EXPECT_EQ(d[1][0]["range"]["start"], Range(0, 0, 0, 0)["start"]);
  EXPECT_EQ(d[1][0]["message"].get<std::string>().rfind("never passes", 0), 0u) << d[1][0].dump();
}

TEST_F(LspTest, HoverDefinitionReferencesAndCompletion) {
  const std::string club = Uri("keys/club.mac"), adult = Uri("keys/adult.mac");
  const std::vector<json> out = Session(
      {Open(club, "$KEY_QL_ADULT AND $KEY_SYSOP\n"), Open(adult, "$AGE >= 18"), At(1, "textDocument/hover", club, 0, 7),
       At(2, "textDocument/hover", adult, 0, 2), At(3, "textDocument/definition", club, 0, 3),
       At(4, "textDocument/references", adult, 0, 0), At(5, "textDocument/completion", club, 0, 9)});
  const std::string quillet = Reply(out, 1)["result"]["contents"]["value"];
  EXPECT_NE(quillet.find("**QL_ADULT**: the Quillet ADULT, from `keys/adult.mac`"), std::string::npos) << quillet;
  EXPECT_NE(quillet.find("analyze: can pass and can lock"), std::string::npos) << quillet;
  EXPECT_NE(quillet.find("passes now for 1 of 2 users"), std::string::npos) << quillet;
  const std::string fact = Reply(out, 2)["result"]["contents"]["value"];
  EXPECT_NE(fact.find("`$AGE`: `SV_AGE` (40), the user's age in whole years"), std::string::npos) << fact;
  EXPECT_NE(fact.find("`$AGE >= 18` is true now for 1 of 2 users"), std::string::npos) << fact;
  EXPECT_EQ(Reply(out, 3)["result"]["uri"], Uri("keys/adult.mac"));
  const json refs = Reply(out, 4)["result"];
  ASSERT_EQ(refs.size(), 1u) << refs.dump();
  EXPECT_EQ(refs[0]["uri"], club);
  EXPECT_EQ(refs[0]["range"], Range(0, 5, 0, 13));
  std::vector<std::string> labels;
  const json completion = Reply(out, 5);
  for (const json& item : completion["result"]["items"]) labels.push_back(item["label"].get<std::string>());
  EXPECT_EQ(completion["result"]["items"][0]["textEdit"]["range"], Range(0, 0, 0, 9));
  for (const char* want : {"$KEY_QL_ADULT", "$KEY_QL_BANK", "$KEY_SYSOP"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
}

TEST_F(LspTest, FormattingAndCodeActionsEditTheText) {
  const std::string uri = Uri("keys/new.mac");
  const std::vector<json> out =
      Session({Open(uri, "$age>=18 && $KEY_SYSOPP\n"),
               {{"jsonrpc", "2.0"},
                {"id", 1},
                {"method", "textDocument/formatting"},
                {"params", {{"textDocument", {{"uri", uri}}}, {"options", json::object()}}}},
               {{"jsonrpc", "2.0"},
                {"id", 2},
                {"method", "textDocument/codeAction"},
                {"params",
                 {{"textDocument", {{"uri", uri}}},
                  {"range", Range(0, 17, 0, 17)},
                  {"context", {{"diagnostics", json::array()}}}}}},
               Change(uri, 2, "$AGE >"),
               {{"jsonrpc", "2.0"},
                {"id", 3},
                {"method", "textDocument/formatting"},
                {"params", {{"textDocument", {{"uri", uri}}}, {"options", json::object()}}}}});
  const json edits = Reply(out, 1)["result"];
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["newText"], "$AGE >= 18 AND $KEY_SYSOPP\n");
  EXPECT_EQ(edits[0]["range"], Range(0, 0, 1, 0));
  const json actions = Reply(out, 2)["result"];
  ASSERT_EQ(actions.size(), 2u) << actions.dump();
  EXPECT_EQ(actions[0]["title"], "Replace with SYSOP");
  EXPECT_EQ(actions[0]["edit"]["changes"][uri][0]["range"], Range(0, 17, 0, 23));
  EXPECT_EQ(actions[0]["edit"]["changes"][uri][0]["newText"], "SYSOP");
  EXPECT_EQ(actions[1]["title"], "Convert to RPN");
  EXPECT_EQ(actions[1]["edit"]["changes"][uri][0]["newText"], "$RPN $age 18 >= $key_sysopp and\n");
  EXPECT_EQ(Reply(out, 3)["error"]["code"], -32803) << "a text with an error is not formatted";
}

// A server the test talks with, message by message, over pipes.
class LiveServer {
 public:
  LiveServer(const fs::path& cwd, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      alarm(120);
      std::vector<char*> argv{const_cast<char*>(QUILLETS_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(QUILLETS_BINARY, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LiveServer() {
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  void Send(const json& message) {
    const std::string framed = lsp::Framed(message.dump());
    ASSERT_EQ(write(to_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  // The next message whose id is `id`, or a notification of `method`.
  json Await(const json& id, const std::string& method = "") {
    for (;;) {
      const size_t blank = buffer_.find("\r\n\r\n");
      if (blank != std::string::npos) {
        const size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, blank));
        if (buffer_.size() >= blank + 4 + length) {
          const json m = json::parse(buffer_.substr(blank + 4, length));
          buffer_.erase(0, blank + 4 + length);
          if ((!id.is_null() && m.contains("id") && m["id"] == id) ||
              (!method.empty() && m.value("method", "") == method))
            return m;
          continue;
        }
      }
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return json();
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

TEST_F(LspTest, UsersAndQuilletsChangedOnDiskAreReadAgain) {
  LiveServer server(root, {"--now", e2e::kNow, "lsp"});
  server.Send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}});
  server.Await(0);
  const std::string club = Uri("keys/club.mac");
  server.Send(Open(club, "$KEY_QL_ADULT AND $KEY_SYSOP\n"));
  server.Send(At(1, "textDocument/hover", club, 0, 20));
  EXPECT_NE(server.Await(1)["result"]["contents"]["value"].get<std::string>().find("1 of 2 users hold the key SYSOP"),
            std::string::npos);
  server.Send(At(2, "textDocument/hover", club, 0, 8));
  EXPECT_NE(server.Await(2)["result"]["contents"]["value"].get<std::string>().find("passes now for 1 of 2 users"),
            std::string::npos);
  // Bob gets the key, and ADULT becomes a rule everyone passes.
  std::string users = e2e::kUsers;
  users.replace(users.find("\"credits\": 40"), 13, "\"credits\": 40, \"keys\": [\"SYSOP\"]");
  WriteFile(board / "users.json", users);
  WriteFile(board / "keys/adult.mac", "$AGE >= 0\n");
  server.Send(
      {{"jsonrpc", "2.0"}, {"method", "textDocument/didSave"}, {"params", {{"textDocument", {{"uri", club}}}}}});
  server.Send(At(3, "textDocument/hover", club, 0, 20));
  EXPECT_NE(server.Await(3)["result"]["contents"]["value"].get<std::string>().find("2 of 2 users hold the key SYSOP"),
            std::string::npos);
  server.Send(At(4, "textDocument/hover", club, 0, 8));
  const std::string adult = server.Await(4)["result"]["contents"]["value"];
  EXPECT_NE(adult.find("$AGE >= 0"), std::string::npos) << adult;
  EXPECT_NE(adult.find("passes now for 2 of 2 users"), std::string::npos) << adult;
  server.Send({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "shutdown"}});
  server.Await(5);
  server.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
}

}  // namespace

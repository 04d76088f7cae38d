// The language server's wire and dispatch in the test's own process: the
// message reader over a table of framings, good and bad, and the server
// over a table of bad inputs, each answered as the protocol says with the
// server going on. No board is started: none of these opens a file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/lsp/protocol.h"
#include "app/lsp/server.h"

using nlohmann::json;

namespace {

// A source that hands out a text a few bytes at a time, so that every
// message and header is split across reads; then, if given, `filler` bytes
// of 'x' (generated, never held), then the rest.
struct Source {
  Source(std::string t, std::string r = "", size_t f = 0) : text(std::move(t)), rest(std::move(r)), filler(f) {}
  std::string text, rest;
  size_t filler = 0, at = 0, step = 7;
  size_t operator()(char* buffer, size_t size) {
    if (at < text.size()) {
      const size_t n = std::min({size, step, text.size() - at});
      std::memcpy(buffer, text.data() + at, n);
      at += n;
      return n;
    }
    if (filler > 0) {
      const size_t n = std::min(size, filler);
      std::memset(buffer, 'x', n);
      filler -= n;
      return n;
    }
    text.swap(rest);
    rest.clear();
    at = 0;
    return text.empty() ? 0 : (*this)(buffer, size);
  }
};

std::string Frame(const std::string& body) { return lsp::Framed(body); }

// What the reader gives, in order: "message BODY", "bad ERROR", "end".
std::vector<std::string> ReadAll(Source source) {
  lsp::MessageReader reader([&source](char* b, size_t n) { return source(b, n); });
  std::vector<std::string> got;
  for (int k = 0; k < 20; ++k) {
    const lsp::Incoming in = reader.Next();
    if (in.kind == lsp::Incoming::end) break;
    got.push_back(in.kind == lsp::Incoming::message ? "message " + in.body : "bad " + in.error);
  }
  got.push_back("end");
  return got;
}

TEST(MessageReaderTest, FramesMessagesAndGoesPastEveryFaultOfTheFraming) {
  struct Case {
    const char* name;
    Source source;
    std::vector<std::string> expected;
  };
  const std::string ok = Frame("{\"a\":1}");
  const std::vector<Case> cases = {
      {"two messages", {ok + Frame("[]")}, {"message {\"a\":1}", "message []", "end"}},
      {"header names in any case, a content type, bare line feeds",
       {"content-length: 2\nContent-Type: application/vscode-jsonrpc; charset=utf-8\n\n{}"},
       {"message {}", "end"}},
      {"blank lines between messages", {"\r\n\r\n" + ok}, {"message {\"a\":1}", "end"}},
      {"no Content-Length",
       {"Content-Type: x\r\n\r\n" + ok},
       {"bad a header without Content-Length; the header is skipped", "message {\"a\":1}", "end"}},
      {"a length that is no number",
       {"Content-Length: 12a\r\n\r\n" + ok},
       {"bad a Content-Length that is no length in bytes; the header is skipped", "message {\"a\":1}", "end"}},
      {"a length past 64 MiB, skipped unread",
       {"Content-Length: 67108865\r\n\r\n", ok, 67108865},
       {"bad a message of 67108865 bytes, past the 64 MiB the server reads; it is skipped", "message {\"a\":1}",
        "end"}},
      {"a header line past 8 KiB",
       {"X-Long: " + std::string(9000, 'y') + "\r\nContent-Length: 2\r\n\r\n{}" + ok},
       {"bad a header past 8192 bytes; the message is skipped", "message {\"a\":1}", "end"}},
      {"the input ends in the body", {"Content-Length: 10\r\n\r\n{}"}, {"end"}},
      {"the input ends in the header", {"Content-Length: 10\r\n"}, {"end"}},
      {"no input", {""}, {"end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll(c.source), c.expected);
  }
}

// The server with no board: what it sends for each message.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest()
      : server_([this](const json& m) { sent_.push_back(m); },
                [this](const std::string&, workbench::Session*) {
                  ++starts_;
                  return 2;
                }) {}

  // The messages sent for one message in, the server's Idle included.
  std::vector<json> Send(const std::string& body, bool* goesOn = nullptr) {
    sent_.clear();
    const bool on = server_.Handle(body);
    if (goesOn != nullptr) *goesOn = on;
    server_.Idle();
    return sent_;
  }
  std::vector<json> Send(const json& message, bool* goesOn = nullptr) { return Send(message.dump(), goesOn); }
  void Initialize() {
    const std::vector<json> out =
        Send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0]["result"].contains("capabilities"));
  }
  static json Request(int id, const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
  }
  static json Note(const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  }

  lsp::Server server_;
  std::vector<json> sent_;
  int starts_ = 0;
};

TEST_F(ServerTest, BadInputsAreAnsweredAsTheProtocolSaysAndTheServerGoesOn) {
  struct Case {
    const char* name;
    std::string body;
    int code;  // the error's code; 0: nothing is sent back
    json id;   // the error's id
  };
  const std::vector<Case> before = {
      {"broken JSON", "{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\"", lsp::kParseError, nullptr},
      {"no object", "[1, 2]", lsp::kInvalidRequest, nullptr},
      {"a request before initialize", Request(4, "textDocument/hover").dump(), lsp::kServerNotInitialized, 4},
      {"a notification before initialize", Note("textDocument/didOpen").dump(), 0, nullptr},
  };
  const std::vector<Case> after = {
      {"an unknown method", Request(5, "textDocument/rename").dump(), lsp::kMethodNotFound, 5},
      {"an unknown notification", Note("workspace/didChangeConfiguration").dump(), 0, nullptr},
      {"a request without a method", json{{"jsonrpc", "2.0"}, {"id", 6}}.dump(), lsp::kInvalidRequest, 6},
      {"an id of another kind", json{{"jsonrpc", "2.0"}, {"id", json::array()}, {"method", "shutdown"}}.dump(),
       lsp::kInvalidRequest, nullptr},
      {"a question about a file never opened",
       Request(7, "textDocument/hover",
               {{"textDocument", {{"uri", "file:///nowhere/a.mac"}}}, {"position", {{"line", 0}, {"character", 0}}}})
           .dump(),
       lsp::kInvalidParams, 7},
      {"a second initialize", Request(8, "initialize").dump(), lsp::kInvalidRequest, 8},
  };
  auto run = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      bool goesOn = false;
      const std::vector<json> out = Send(c.body, &goesOn);
      EXPECT_TRUE(goesOn);
      if (c.code == 0) {
        EXPECT_TRUE(out.empty()) << out[0].dump();
        continue;
      }
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0]["jsonrpc"], "2.0");
      EXPECT_EQ(out[0]["id"], c.id);
      EXPECT_EQ(out[0]["error"]["code"], c.code) << out[0].dump();
      EXPECT_FALSE(out[0]["error"]["message"].get<std::string>().empty());
    }
  };
  run(before);
  Initialize();
  run(after);
  // A change to a file never opened is a notification: it is only logged.
  const std::vector<json> out =
      Send(Note("textDocument/didChange", {{"textDocument", {{"uri", "file:///x/a.mac"}, {"version", 2}}},
                                           {"contentChanges", {{{"text", "$AGE"}}}}}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["method"], "window/logMessage");
  EXPECT_EQ(starts_, 0) << "no board is started for a file never opened";
  // A framing error has no id to answer.
  sent_.clear();
  server_.Bad("a header without Content-Length; the header is skipped");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0]["id"], nullptr);
  EXPECT_EQ(sent_[0]["error"]["code"], lsp::kInvalidRequest);
}

TEST_F(ServerTest, ShutdownThenExitEndsWithZeroAndExitAloneWithOne) {
  Initialize();
  std::vector<json> out = Send(Request(2, "shutdown"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0]["result"].is_null());
  out = Send(Request(3, "textDocument/hover"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["error"]["code"], lsp::kInvalidRequest) << "after shutdown only exit is left";
  bool goesOn = true;
  Send(Note("exit"), &goesOn);
  EXPECT_FALSE(goesOn);
  EXPECT_EQ(server_.ExitStatus(), 0);

  lsp::Server alone([](const json&) {}, [](const std::string&, workbench::Session*) { return 2; });
  EXPECT_FALSE(alone.Handle(Note("exit").dump()));
  EXPECT_EQ(alone.ExitStatus(), 1);
}

TEST_F(ServerTest, AFileOutsideAnyBoardGetsADiagnosticSayingSo) {
  Initialize();
  const std::vector<json> out =
      Send(Note("textDocument/didOpen",
                {{"textDocument", {{"uri", "file:///nowhere/a%20b.mac"}, {"version", 1}, {"text", "$AGE"}}}}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(out[0]["params"]["uri"], "file:///nowhere/a%20b.mac");
  const json& d = out[0]["params"]["diagnostics"];
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["message"],
            "no VE_VO.MCV in the directory of /nowhere/a b.mac or any above it: the server checks "
            "the macro files of a board");
  EXPECT_EQ(starts_, 0);
}

}  // namespace

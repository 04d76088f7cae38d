// The language server's dispatch: one message in, the replies and
// notifications out, over a board session.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/lsp/board.h"

namespace lsp {

class Server {
 public:
  using Send = std::function<void(const nlohmann::json&)>;
  Server(Send send, BoardStarter start) : send_(std::move(send)), board_(std::move(start)) {}

  // One message's body; false when the server is to end, with ExitStatus.
  bool Handle(const std::string& body);
  // A framing error of the input, answered as a request whose id could not be read.
  void Bad(const std::string& error);
  // Nothing more to read for now: the diagnostics of the files changed.
  void Idle();
  int ExitStatus() const { return exitStatus_; }

 private:
  struct Document {
    std::string path;
    std::string text;
    int version = 0;
    std::vector<Diagnostic> diagnostics;  // as last published
  };
  void Request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  bool Notification(const std::string& method, const nlohmann::json& params);  // false: end
  void Reply(const nlohmann::json& id, const nlohmann::json& result);
  void Error(const nlohmann::json& id, int code, const std::string& message);
  void Log(const std::string& message);
  void Publish(const std::string& uri);
  Document* Find(const nlohmann::json& params);
  nlohmann::json Answer(const std::string& method, const nlohmann::json& params, int* code, std::string* error);
  nlohmann::json CodeActions(const std::string& uri, Document& doc, const nlohmann::json& params);
  nlohmann::json Formatting(const Document& doc, int* code, std::string* error);
  nlohmann::json References(const Document& doc);
  nlohmann::json HoverAt(const Document& doc, size_t offset);
  nlohmann::json DefinitionAt(const Document& doc, size_t offset);
  nlohmann::json CompletionAt(const Document& doc, size_t offset);
  void DidOpen(const nlohmann::json& params, bool hasUri);    // the text of a file opened
  void DidChange(const nlohmann::json& params, bool hasUri);  // edits to an open file's text
  void DidClose(const nlohmann::json& params, bool hasUri);   // the file back to its text on disk
  void DidChangeFiles();  // the board's files changed on disk: every open file checked again

  Send send_;
  BoardSession board_;
  bool initialized_ = false, shutDown_ = false;
  int exitStatus_ = 0;
  std::map<std::string, Document> documents_;  // by URI
  std::set<std::string> pending_;              // URIs whose diagnostics are to be published
};

}  // namespace lsp

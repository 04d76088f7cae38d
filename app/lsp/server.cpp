// The language server's methods: the lifecycle (initialize, shutdown,
// exit), the open files' texts, and the answers, each from the board.
#include "app/lsp/server.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/lsp/protocol.h"
#include "app/workbench/canonical.h"
#include "compiler/letter_case.h"

namespace lsp {

using nlohmann::json;

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file: URI's path, its escapes undone; "" for a URI of another scheme.
std::string PathOf(const std::string& uri) {
  if (uri.rfind("file://", 0) != 0) return "";
  std::string path;
  for (size_t i = 7; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && Hex(uri[i + 1]) >= 0 && Hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(Hex(uri[i + 1]) * 16 + Hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

std::string UriOf(const std::string& path) {
  static const char* digits = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain)
      uri += static_cast<char>(c);
    else
      uri += std::string("%") + digits[c >> 4] + digits[c & 15];
  }
  return uri;
}

json PlaceJson(const Place& p) { return {{"line", p.line}, {"character", p.character}}; }
json RangeJson(const Range& r) { return {{"start", PlaceJson(r.start)}, {"end", PlaceJson(r.end)}}; }

bool ReadPlace(const json& j, Place* p) {
  if (!j.is_object() || !j.contains("line") || !j.contains("character") || !j["line"].is_number_integer() ||
      !j["character"].is_number_integer())
    return false;
  p->line = std::max(0, j["line"].get<int>());
  p->character = std::max(0, j["character"].get<int>());
  return true;
}

// An edit that puts text in place of the whole of old.
json WholeEdit(const std::string& old, const std::string& text) {
  return {{"range", RangeJson(Range{Place{}, PlaceOf(old, old.size())})}, {"newText", text}};
}

// Whether two ranges share a place (an empty range touches its ends).
bool Touch(const Range& a, const Range& b) {
  auto before = [](const Place& x, const Place& y) {
    return x.line < y.line || (x.line == y.line && x.character < y.character);
  };
  return !before(a.end, b.start) && !before(b.end, a.start);
}

}  // namespace

void Server::Reply(const json& id, const json& result) { send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

void Server::Error(const json& id, int code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::Log(const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", 3}, {"message", message}}}});
}

void Server::Bad(const std::string& error) { Error(nullptr, kInvalidRequest, error); }

bool Server::Handle(const std::string& body) {
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    Error(nullptr, kParseError, "the message is no JSON");
    return true;
  }
  if (!message.is_object()) {
    Error(nullptr, kInvalidRequest, "a message is a JSON object");
    return true;
  }
  const bool hasId = message.contains("id") && (message["id"].is_number_integer() || message["id"].is_string());
  if (!message.contains("method") || !message["method"].is_string()) {
    if (!message.contains("result") && !message.contains("error"))
      Error(hasId ? message["id"] : json(nullptr), kInvalidRequest, "a request names its method");
    return true;  // a reply to the server: it asks nothing
  }
  const std::string method = message["method"];
  const json params = message.contains("params") ? message["params"] : json::object();
  if (message.contains("id") && !hasId) {
    Error(nullptr, kInvalidRequest, "a request's id is a number or a text");
    return true;
  }
  if (hasId) {
    Request(message["id"], method, params);
    return true;
  }
  return Notification(method, params);
}

void Server::Request(const json& id, const std::string& method, const json& params) {
  if (method == "initialize") {
    if (initialized_) return Error(id, kInvalidRequest, "the server is initialized already");
    initialized_ = true;
    json capabilities = {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", true}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"completionProvider", {{"triggerCharacters", {"$", "_"}}}},
        {"documentFormattingProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix", "refactor.rewrite"}}}},
    };
    return Reply(id, {{"capabilities", capabilities}, {"serverInfo", {{"name", "quillets"}}}});
  }
  if (!initialized_) return Error(id, kServerNotInitialized, "the server is not initialized: send initialize first");
  if (shutDown_) return Error(id, kInvalidRequest, "the server is shut down: only exit is left");
  if (method == "shutdown") {
    shutDown_ = true;
    return Reply(id, nullptr);
  }
  // The module holds each file's latest text before a question about it.
  Idle();
  int code = 0;
  std::string error;
  const json result = Answer(method, params, &code, &error);
  if (code != 0) return Error(id, code, error);
  Reply(id, result);
}

Server::Document* Server::Find(const json& params) {
  if (!params.is_object() || !params.contains("textDocument") || !params["textDocument"].is_object()) return nullptr;
  const json& doc = params["textDocument"];
  if (!doc.contains("uri") || !doc["uri"].is_string()) return nullptr;
  auto found = documents_.find(doc["uri"].get<std::string>());
  return found == documents_.end() ? nullptr : &found->second;
}

json Server::Answer(const std::string& method, const json& params, int* code, std::string* error) {
  static const std::set<std::string> methods = {"textDocument/hover",      "textDocument/definition",
                                                "textDocument/references", "textDocument/completion",
                                                "textDocument/formatting", "textDocument/codeAction"};
  if (methods.count(method) == 0) {
    *code = kMethodNotFound;
    *error = "no method " + method;
    return nullptr;
  }
  Document* doc = Find(params);
  if (doc == nullptr) {
    *code = kInvalidParams;
    *error = method + " of a file that is not open";
    return nullptr;
  }
  std::string why;
  if (!board_.Ready(doc->path, &why)) {
    *code = kRequestFailed;
    *error = why;
    return nullptr;
  }
  Place place;
  const bool placed = params.contains("position") && ReadPlace(params["position"], &place);
  const size_t offset = OffsetOf(doc->text, place);
  const std::string uri = params["textDocument"]["uri"];
  if (method == "textDocument/formatting") return Formatting(*doc, code, error);
  if (method == "textDocument/codeAction") return CodeActions(uri, *doc, params);
  if (method == "textDocument/references") return References(*doc);
  if (!placed) {
    *code = kInvalidParams;
    *error = method + " needs a position";
    return nullptr;
  }
  if (method == "textDocument/hover") return HoverAt(*doc, offset);
  if (method == "textDocument/definition") return DefinitionAt(*doc, offset);
  return CompletionAt(*doc, offset);
}

json Server::Formatting(const Document& doc, int* code, std::string* error) {
  const workbench::Rewritten r = board_.Rewrite(doc.path, doc.text, workbench::FormOf(doc.text), false);
  if (!r.ok) {
    *code = kRequestFailed;
    *error = r.error;
    return nullptr;
  }
  return r.text == doc.text ? json::array() : json::array({WholeEdit(doc.text, r.text)});
}

json Server::References(const Document& doc) {
  json out = json::array();
  for (const Location& l : board_.References(doc.path))
    out.push_back({{"uri", UriOf(l.path)}, {"range", RangeJson(l.range)}});
  return out;
}

json Server::HoverAt(const Document& doc, size_t offset) {
  const std::string text = board_.Hover(doc.path, doc.text, offset);
  if (text.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

json Server::DefinitionAt(const Document& doc, size_t offset) {
  Location where;
  if (!board_.Definition(doc.text, offset, &where)) return nullptr;
  return {{"uri", UriOf(where.path)}, {"range", RangeJson(where.range)}};
}

json Server::CompletionAt(const Document& doc, size_t offset) {
  size_t start = 0;
  json items = json::array();
  for (const Completion& c : board_.Complete(doc.text, offset, &start))
    items.push_back(
        {{"label", c.label},
         {"kind", c.kind},
         {"detail", c.detail},
         {"textEdit",
          {{"range", RangeJson(Range{PlaceOf(doc.text, start), PlaceOf(doc.text, offset)})}, {"newText", c.label}}}});
  return {{"isIncomplete", false}, {"items", items}};
}

json Server::CodeActions(const std::string& uri, Document& doc, const json& params) {
  Range range{};
  if (params.contains("range") && params["range"].is_object()) {
    ReadPlace(params["range"].value("start", json()), &range.start);
    ReadPlace(params["range"].value("end", json()), &range.end);
  }
  json actions = json::array();
  for (const Diagnostic& d : doc.diagnostics) {
    if (d.fix.empty() || !Touch(d.range, range)) continue;
    const json edit = {{"range", RangeJson(d.range)}, {"newText", d.fix}};
    actions.push_back({{"title", "Replace with " + d.fix},
                       {"kind", "quickfix"},
                       {"diagnostics", json::array({{{"range", RangeJson(d.range)}, {"message", d.message}}})},
                       {"isPreferred", true},
                       {"edit", {{"changes", {{uri, json::array({edit})}}}}}});
  }
  const bool rpn = workbench::FormOf(doc.text) == workbench::MacroForm::rpn;
  const workbench::Rewritten r =
      board_.Rewrite(doc.path, doc.text, rpn ? workbench::MacroForm::infix : workbench::MacroForm::rpn, true);
  json convert = {{"title", rpn ? "Convert to infix" : "Convert to RPN"}, {"kind", "refactor.rewrite"}};
  if (r.ok)
    convert["edit"] = {{"changes", {{uri, json::array({WholeEdit(doc.text, r.text)})}}}};
  else
    convert["disabled"] = {{"reason", r.error}};
  actions.push_back(convert);
  // The module is given the file's own text back after the rewrite.
  pending_.insert(uri);
  return actions;
}

bool Server::Notification(const std::string& method, const json& params) {
  if (method == "exit") {
    exitStatus_ = shutDown_ ? 0 : 1;
    return false;
  }
  if (!initialized_ || method == "initialized" || method.rfind("$/", 0) == 0) return true;
  const bool hasUri = params.is_object() && params.contains("textDocument") && params["textDocument"].is_object() &&
                      params["textDocument"].contains("uri") && params["textDocument"]["uri"].is_string();
  if (method == "textDocument/didOpen")
    DidOpen(params, hasUri);
  else if (method == "textDocument/didChange")
    DidChange(params, hasUri);
  else if (method == "textDocument/didClose")
    DidClose(params, hasUri);
  else if (method == "textDocument/didSave" || method == "workspace/didChangeWatchedFiles")
    DidChangeFiles();
  return true;  // a notification the server does not know is ignored
}

void Server::DidOpen(const json& params, bool hasUri) {
  if (!hasUri || !params["textDocument"].contains("text") || !params["textDocument"]["text"].is_string()) {
    Log("didOpen without a file's uri and text: ignored");
    return;
  }
  const std::string uri = params["textDocument"]["uri"];
  const std::string path = PathOf(uri);
  if (path.empty()) {
    Log("not a file: " + uri + ": ignored");
    return;
  }
  Document& doc = documents_[uri];
  doc.path = path;
  doc.text = params["textDocument"]["text"];
  doc.version = params["textDocument"].value("version", 0);
  pending_.insert(uri);
}

void Server::DidChange(const json& params, bool hasUri) {
  Document* doc = hasUri ? Find(params) : nullptr;
  if (doc == nullptr) {
    Log("didChange of a file that is not open: ignored");
    return;
  }
  if (params.contains("contentChanges") && params["contentChanges"].is_array())
    for (const json& change : params["contentChanges"]) {
      if (!change.is_object() || !change.contains("text") || !change["text"].is_string()) continue;
      Place from, to;
      if (change.contains("range") && change["range"].is_object() &&
          ReadPlace(change["range"].value("start", json()), &from) &&
          ReadPlace(change["range"].value("end", json()), &to)) {
        const size_t a = OffsetOf(doc->text, from), b = std::max(a, OffsetOf(doc->text, to));
        doc->text.replace(a, b - a, change["text"].get<std::string>());
      } else {
        doc->text = change["text"];
      }
    }
  if (params["textDocument"].contains("version") && params["textDocument"]["version"].is_number_integer())
    doc->version = params["textDocument"]["version"];
  pending_.insert(params["textDocument"]["uri"].get<std::string>());
}

void Server::DidClose(const json& params, bool hasUri) {
  Document* doc = hasUri ? Find(params) : nullptr;
  if (doc == nullptr) return;
  const std::string uri = params["textDocument"]["uri"];
  board_.Closed(doc->path);
  documents_.erase(uri);
  pending_.erase(uri);
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::DidChangeFiles() {
  board_.Refresh();
  for (auto& [uri, doc] : documents_) pending_.insert(uri);
}

void Server::Publish(const std::string& uri) {
  auto found = documents_.find(uri);
  if (found == documents_.end()) return;
  Document& doc = found->second;
  std::string why;
  if (!board_.Ready(doc.path, &why)) {
    doc.diagnostics = {Diagnostic{Range{}, true, why, ""}};
  } else {
    doc.diagnostics = board_.Diagnose(doc.path, doc.text);
  }
  json list = json::array();
  for (const Diagnostic& d : doc.diagnostics)
    list.push_back(
        {{"range", RangeJson(d.range)}, {"severity", d.error ? 1 : 2}, {"source", "quillets"}, {"message", d.message}});
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"version", doc.version}, {"diagnostics", list}}}});
}

void Server::Idle() {
  const std::set<std::string> pending = std::move(pending_);
  pending_.clear();
  for (const std::string& uri : pending) Publish(uri);
}

}  // namespace lsp

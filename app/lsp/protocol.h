// The language server's wire: messages framed by a Content-Length header,
// read from a byte stream and written to one, and the JSON-RPC error codes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace lsp {

// No message the server reads may be longer than this; a longer one is
// skipped unread and answered with an error.
constexpr size_t kMessageLimit = 64u << 20;
// Nor may its header lines together.
constexpr size_t kHeaderLimit = 8u << 10;

// JSON-RPC 2.0 and LSP 3.17 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;

// One message read, or why none was.
struct Incoming {
  enum Kind {
    message,  // body holds one message's bytes
    bad,      // a framing error, said in error; the reader has gone past it
    end,      // the input has ended
  } kind = end;
  std::string body;
  std::string error;
};

// Reads framed messages from a source of bytes: read(buffer, size) gives
// the bytes read, 0 at the end of the input.
class MessageReader {
 public:
  using Source = std::function<size_t(char*, size_t)>;
  explicit MessageReader(Source source) : source_(std::move(source)) {}
  Incoming Next();
  // Bytes read and not yet handed out: more input is already there.
  bool Buffered() const { return at_ < buffer_.size(); }

 private:
  bool Fill();  // false at the end of the input
  bool ReadLine(std::string* line, bool* tooLong);
  bool Skip(size_t bytes);  // false when the input ends first

  Source source_;
  std::string buffer_;
  size_t at_ = 0;
};

// The framed bytes of one message.
std::string Framed(const std::string& body);

}  // namespace lsp

// The language server's message reader over any bytes: every message it
// hands out is no longer than its limit and is parsed as JSON without a
// throw; every framing fault is said in one line; the reader always ends.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/lsp/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  // Reads of a few bytes each, as a pipe may give them.
  lsp::MessageReader reader([&](char* buffer, size_t room) {
    const size_t n = std::min({room, size - at, static_cast<size_t>(1 + (at % 13))});
    std::memcpy(buffer, data + at, n);
    at += n;
    return n;
  });
  for (size_t messages = 0;; ++messages) {
    const lsp::Incoming in = reader.Next();
    if (in.kind == lsp::Incoming::end) break;
    if (messages > size + 1) __builtin_trap();  // each message or fault takes input
    if (in.kind == lsp::Incoming::bad) {
      if (in.error.empty() || in.error.find('\n') != std::string::npos) __builtin_trap();
      continue;
    }
    if (in.body.size() > lsp::kMessageLimit || in.body.size() > size) __builtin_trap();
    const nlohmann::json parsed = nlohmann::json::parse(in.body, nullptr, false);
    (void)parsed.is_discarded();
  }
  return 0;
}

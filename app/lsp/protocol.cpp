// The wire of the language server: a header block of lines ending in
// "\r\n" (Content-Length, and Content-Type, which is not read), an empty
// line, then the body. Every fault of the framing is said and gone past, so
// that no input ends the server or makes it hold more than its limits.
#include "app/lsp/protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace lsp {

namespace {

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal length; one past what a size holds is the largest size.
bool ReadLength(const std::string& text, size_t* length) {
  if (text.empty()) return false;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const size_t digit = static_cast<size_t>(c - '0');
    value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
  }
  *length = value;
  return true;
}

}  // namespace

bool MessageReader::Fill() {
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  char chunk[65536];
  const size_t n = source_(chunk, sizeof chunk);
  if (n == 0) return false;
  buffer_.append(chunk, n);
  return true;
}

// A header line without its "\r\n" (a bare "\n" ends one too); *tooLong when
// the line ran past the header limit (the rest of it is dropped).
bool MessageReader::ReadLine(std::string* line, bool* tooLong) {
  line->clear();
  for (;;) {
    const size_t end = buffer_.find('\n', at_);
    if (end != std::string::npos) {
      if (line->size() + (end - at_) <= kHeaderLimit)
        line->append(buffer_, at_, end - at_);
      else
        *tooLong = true;
      at_ = end + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (line->size() + (buffer_.size() - at_) <= kHeaderLimit)
      line->append(buffer_, at_, buffer_.size() - at_);
    else
      *tooLong = true;
    at_ = buffer_.size();
    if (!Fill()) return false;
  }
}

bool MessageReader::Skip(size_t bytes) {
  while (bytes > 0) {
    if (at_ == buffer_.size() && !Fill()) return false;
    const size_t n = std::min(bytes, buffer_.size() - at_);
    at_ += n;
    bytes -= n;
  }
  return true;
}

Incoming MessageReader::Next() {
  Incoming in;
  size_t length = 0, headerBytes = 0;
  bool haveLength = false, badLength = false, tooLong = false, any = false;
  std::string line;
  for (;;) {
    if (!ReadLine(&line, &tooLong)) {
      // The input ended inside a header block: there is nothing to answer.
      in.kind = Incoming::end;
      return in;
    }
    if (line.empty()) {
      if (!any && !tooLong) continue;  // blank lines between messages
      break;
    }
    any = true;
    headerBytes += line.size() + 2;
    if (headerBytes > kHeaderLimit) tooLong = true;
    const size_t colon = line.find(':');
    if (colon != std::string::npos && SameName(Trimmed(line.substr(0, colon)), "Content-Length")) {
      haveLength = ReadLength(Trimmed(line.substr(colon + 1)), &length);
      badLength = !haveLength;
    }
  }
  in.kind = Incoming::bad;
  if (tooLong) {
    in.error = "a header past " + std::to_string(kHeaderLimit) + " bytes; the message is skipped";
    if (haveLength && length <= kMessageLimit) Skip(length);
    return in;
  }
  if (!haveLength) {
    in.error = badLength ? "a Content-Length that is no length in bytes; the header is skipped"
                         : "a header without Content-Length; the header is skipped";
    return in;
  }
  if (length > kMessageLimit) {
    // Skipped as it comes, never held: the reader's memory stays flat.
    in.error = "a message of " + std::to_string(length) + " bytes, past the 64 MiB the server reads; it is skipped";
    Skip(length);
    return in;
  }
  while (buffer_.size() - at_ < length)
    if (!Fill()) {
      in.kind = Incoming::end;
      return in;
    }
  in.kind = Incoming::message;
  in.body.assign(buffer_, at_, length);
  at_ += length;
  return in;
}

std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace lsp

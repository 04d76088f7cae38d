// A macro file's text as the module reads it: its bytes, its RPN tokens,
// and places in it.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/workbench/macro_text.h"
#include "compiler/letter_case.h"
#include "compiler/rpn_tokens.h"
#include "compiler/settings.h"
#include "host/host.h"

namespace workbench {

std::string MacroText(const std::string& path, bool* opened, size_t* fullSize) {
  // No more is read than the module reads: the file's size comes from the
  // file system, so that a huge file costs no more than a small one.
  std::string text;
  *fullSize = 0;
  FILE* file = HostOpenFile(path.c_str(), "rt");
  *opened = file != nullptr;
  if (file == nullptr) return text;
  struct stat info {};
  if (fstat(fileno(file), &info) == 0) *fullSize = static_cast<size_t>(info.st_size);
  text.resize(MACRO_TEXT_LIMIT);
  size_t got = 0;
  for (size_t n; got < text.size() && (n = HostReadFile(text.data() + got, 1, text.size() - got, file)) > 0;) got += n;
  HostCloseFile(file);
  text.resize(got);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  text.shrink_to_fit();  // a short text keeps no room for the longest
  return text;
}

bool ReadAtMost(FILE* file, size_t limit, std::string* text) {
  text->clear();
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    if (text->size() + n > limit) {
      text->clear();
      return false;
    }
    text->append(buffer, n);
  }
  return true;
}

std::string SizeText(size_t bytes) {
  constexpr size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

void LineColumn(const std::string& text, size_t offset, int* line, int* column) {
  *line = 1;
  *column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}

// The RPN tokens of a text with their offsets, lower case, the header
// dropped: the units the RPN compiler reads, in its order.
std::vector<RpnToken> RpnTokens(const std::string& text) {
  // Cut as the module cuts them.
  const size_t length = text.size();
  std::vector<RpnToken> tokens;
  size_t at = 0;
  RpnSpan span{};
  if (!NextRpnSpan(text.c_str(), length, &at, &span)) return tokens;  // the header
  while (NextRpnSpan(text.c_str(), length, &at, &span))
    tokens.push_back({LowerCased(text.substr(span.start, span.end - span.start)), span.start});
  return tokens;
}

bool IsRpnText(const std::string& text) { return text.compare(0, RPN_HEADER_LENGTH, RPN_HEADER) == 0; }

}  // namespace workbench

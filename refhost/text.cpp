// Standard routines: text comparison, number text and the date reader.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "host/host.h"
#include "refhost/state.h"

using refhost::Folded;

namespace {

// Whole texts equal ignoring case. Written out rather than strcasecmp: the
// texts compared in a key check are a few characters long, and the call
// costs more than the comparison.
inline bool SameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a == *b) {  // the usual case: the same byte
      if (*a == '\0') return true;
      continue;
    }
    if (Folded(*a) != Folded(*b)) return false;
  }
}

enum class ScanStep { kRead, kMismatch, kEnd };

// One "%d" of the C library's scanf: blanks skipped (the C library's own
// isspace, as scanf skips them; the module's scanner has blanks of its own,
// which the language defines), an optional sign, then
// at least one digit. The value is what strtol gives (saturated to the range
// of long), cut to int. kEnd when the text ends before the number starts.
ScanStep ScanDecimal(const char*& text, int* value) {
  while (std::isspace(static_cast<unsigned char>(*text)) != 0) ++text;
  if (*text == '\0') return ScanStep::kEnd;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return ScanStep::kMismatch;
  constexpr uint64_t kLongMax = static_cast<uint64_t>(std::numeric_limits<long>::max());
  const uint64_t limit = negative ? kLongMax + 1 : kLongMax;
  uint64_t magnitude = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9' && digits < 18; ++text, ++digits)
    magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
  // Only a number of 18 digits or more can leave the range of long.
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (magnitude <= limit) magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
    if (magnitude > limit) magnitude = limit + 1;  // stays out of range to the last digit
  }
  if (magnitude > limit) magnitude = limit;
  const uint64_t bits = negative ? ~magnitude + 1 : magnitude;  // two's complement
  *value = static_cast<int>(static_cast<uint32_t>(bits));
  return ScanStep::kRead;
}

}  // namespace

int HostSameText(const char* a, const char* b) { return SameIgnoringCase(a, b); }

const char* HostNumberText(int32_t value) {
  char* text = refhost::State().numberScratch;
  std::snprintf(text, sizeof refhost::State().numberScratch, "%d", value);
  return text;
}

// sscanf(text, "%d/%d/%d", ...) without the stream machinery: the numbers
// read, or EOF when the text ends before the first one.
int HostScanDate(const char* text, int* month, int* day, int* year) {
  // The form every account stores, "MM/DD/YY" with nothing more to the
  // number behind it, is read straight away.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(text[0]) && digit(text[1]) && text[2] == '/' && digit(text[3]) && digit(text[4]) && text[5] == '/' &&
      digit(text[6]) && digit(text[7]) && !digit(text[8])) {
    *month = (text[0] - '0') * 10 + (text[1] - '0');
    *day = (text[3] - '0') * 10 + (text[4] - '0');
    *year = (text[6] - '0') * 10 + (text[7] - '0');
    return 3;
  }
  int* const targets[3] = {month, day, year};
  int read = 0;
  for (int* target : targets) {
    if (read > 0) {
      if (*text == '\0') return read;
      if (*text != '/') return read;
      ++text;
    }
    const ScanStep step = ScanDecimal(text, target);
    if (step == ScanStep::kEnd) return read > 0 ? read : EOF;
    if (step == ScanStep::kMismatch) return read;
    ++read;
  }
  return read;
}

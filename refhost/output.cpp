// Output services and the audit trail: what the module writes for users, for
// the console and for the audit file, and the records kept of it.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/host.h"
#include "refhost/host_state.h"
#include "refhost/state.h"

using refhost::Clock;
using refhost::HostStateRecord;
using refhost::State;

namespace {

std::string Vformat(const char* format, va_list args) {
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

// Appends one byte as it is shown: a control byte as \n, \t, \r or \xNN,
// and with `backslash` a backslash as \\.
void AppendShown(std::string& out, char c, bool backslash) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u != 0x7f && !(backslash && c == '\\')) {
    out += c;
    return;
  }
  out += '\\';
  switch (c) {
    case '\n': out += 'n'; break;
    case '\t': out += 't'; break;
    case '\r': out += 'r'; break;
    case '\\': out += '\\'; break;
    default: {
      static const char kHex[] = "0123456789abcdef";
      out += 'x';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    }
  }
}

// The invisible format character that the UTF-8 bytes at p begin, or 0: the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), which reorder what a terminal shows, and the zero-width
// ones (U+200B-U+200D, U+2060-U+2064, U+FEFF), which hide what it holds.
// `left` bytes are there to read.
unsigned InvisibleAt(const char* p, size_t left) {
  const auto b = [p](size_t i) { return static_cast<unsigned char>(p[i]); };
  if (left >= 2 && b(0) == 0xD8 && b(1) == 0x9C) return 0x061C;
  if (left < 3) return 0;
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 0xFEFF;
  if (b(0) != 0xE2 || (b(1) != 0x80 && b(1) != 0x81) || (b(2) & 0xC0) != 0x80) return 0;
  const unsigned code = 0x2000 + ((b(1) & 0x3Fu) << 6) + (b(2) & 0x3Fu);
  const bool invisible = (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
                         (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069);
  return invisible ? code : 0;
}

// Appends a text as it is shown: each byte as AppendShown shows it, and each
// invisible format character as \uXXXX, so that a name can neither drive the
// terminal nor show as something it is not.
// Whether a byte is shown as it is and begins no invisible format character.
inline bool PlainByte(unsigned char u, bool backslash) {
  return u >= 0x20 && u != 0x7f && !(backslash && u == '\\') && u != 0xD8 && u != 0xE2 && u != 0xEF;
}

void AppendShownText(std::string& out, const char* text, size_t size, bool backslash) {
  for (size_t i = 0; i < size; ++i) {
    // A run of plain bytes goes in at once.
    size_t plain = i;
    while (plain < size && PlainByte(static_cast<unsigned char>(text[plain]), backslash)) ++plain;
    if (plain > i) {
      out.append(text + i, plain - i);
      i = plain;
      if (i == size) break;
    }
    const auto u = static_cast<unsigned char>(text[i]);
    const unsigned code = u == 0xD8 || u == 0xE2 || u == 0xEF ? InvisibleAt(text + i, size - i) : 0;
    if (code == 0) {
      AppendShown(out, text[i], backslash);
      continue;
    }
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xf];
    i += code == 0x061C ? 1 : 2;
  }
}

void AppendEscaped(std::string& out, const char* text, bool backslash) {
  AppendShownText(out, text, std::strlen(text), backslash);
}

// One conversion of a format ("%-8s", "%02d", "%lu") formatted alone.
template <class Value>
void AppendConverted(std::string& out, const std::string& spec, Value value) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// What stands between a conversion's '%' and its letter: flags, width,
// precision and length. p is left at the letter.
struct Conversion {
  int stars = 0;      // widths and precisions taken from the arguments
  int longs = 0;      // l or ll
  bool size = false;  // z
};

Conversion ReadConversion(const char*& p) {
  Conversion conversion;
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;  // flags
  if (*p == '*') ++conversion.stars, ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    if (*p == '*') ++conversion.stars, ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == 'h') {
    ++p;
    if (*p == 'h') ++p;
  } else if (*p == 'l') {
    ++conversion.longs, ++p;
    if (*p == 'l') ++conversion.longs, ++p;
  } else if (*p == 'z') {
    conversion.size = true, ++p;
  }
  return conversion;
}

// The text of a format as a terminal is to show it: the format's own bytes
// as they are (its "\r" ends a line), and every text argument (a file's
// name, a user's word) with its control bytes escaped, so that a name can
// neither break the line it stands on nor drive the terminal. False for a
// conversion this reader does not know; the caller then escapes the whole.
bool FormatShown(const char* format, va_list args, std::string* out) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      *out += *p;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      *out += '%';
      continue;
    }
    const Conversion conversion = ReadConversion(p);
    if (conversion.stars > 0 || *p == '\0') return false;  // widths from arguments: not used by the module
    const std::string spec(start, static_cast<size_t>(p - start + 1));
    switch (*p) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (conversion.size)
          AppendConverted(*out, spec, va_arg(args, size_t));
        else if (conversion.longs == 2)
          AppendConverted(*out, spec, va_arg(args, long long));
        else if (conversion.longs == 1)
          AppendConverted(*out, spec, va_arg(args, long));
        else
          AppendConverted(*out, spec, va_arg(args, int));
        break;
      case 'c': {
        std::string one;
        AppendConverted(one, spec, va_arg(args, int));
        AppendShownText(*out, one.data(), one.size(), false);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (spec.size() == 2 && text != nullptr) {  // plain "%s", the usual case
          AppendEscaped(*out, text, false);
          break;
        }
        std::string converted;
        AppendConverted(converted, spec, text != nullptr ? text : "(null)");
        AppendShownText(*out, converted.data(), converted.size(), false);
        break;
      }
      case 'p': AppendConverted(*out, spec, va_arg(args, void*)); break;
      default: return false;
    }
  }
  return true;
}

// Writes the text whole to a sink with one write(2) (more only if the system
// writes less than asked); a failure is noted once, under the sink's name.
void WriteWhole(FILE* file, const std::string& name, const std::string& text) {
  if (std::fflush(file) != 0) {  // whatever the stream still holds goes first
    HostNoteWriteFailure("cannot write to " + name, errno);
    return;
  }
  const int fd = fileno(file);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      HostNoteWriteFailure("cannot write to " + name, n < 0 ? errno : EIO);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string HostEscapeText(const std::string& text, bool backslash) {
  std::string out;
  out.reserve(text.size());
  AppendShownText(out, text.data(), text.size(), backslash);
  return out;
}

const std::string& HostWriteFailure() { return State().writeFailure; }

void HostNoteWriteFailure(const std::string& what, int error) {
  std::string& failure = State().writeFailure;
  if (failure.empty()) failure = what + ": " + std::strerror(error);
}

namespace {

// The moment as an audit line begins, "YYYY-MM-DD HH:MM:SS", formatted again
// only when the moment is another than the last one's: entries come in runs
// within one second.
std::string AuditStamp(const std::tm& moment) {
  static std::tm last{};
  static std::string stamp;
  if (stamp.empty() || moment.tm_sec != last.tm_sec || moment.tm_min != last.tm_min || moment.tm_hour != last.tm_hour ||
      moment.tm_mday != last.tm_mday || moment.tm_mon != last.tm_mon || moment.tm_year != last.tm_year) {
    std::tm t = moment;
    char text[32];
    stamp.assign(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t));
    last = moment;
  }
  return stamp;
}

}  // namespace

void HostAudit(const char* summary, const char* detail) {
  HostStateRecord& s = State();
  if (s.recording) s.audit.push_back({summary, detail});
  if (s.sinks.audit != nullptr) {
    // The line is formatted whole, each field escaped so that it stays on
    // its line and no line can be forged.
    std::string line = AuditStamp(Clock().moment);
    line += '\t';
    AppendEscaped(line, summary, true);
    line += '\t';
    AppendEscaped(line, detail, true);
    line += '\n';
    WriteWhole(s.sinks.audit, s.sinks.auditName, line);
  }
}

const char* HostFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted apart first: an argument may be the last text this returned.
  // A text that fits the buffer is copied into the scratch's own block, so
  // formatting allocates nothing once the scratch has grown.
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  std::string& scratch = State().formatScratch;
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) {
    scratch.assign(buffer, static_cast<size_t>(n));
  } else {
    // The scratch grows to whatever the text needs, so no entry is cut short.
    std::string text = Vformat(format, args);
    scratch = std::move(text);
  }
  va_end(args);
  return scratch.c_str();
}

void HostPrint(const char* format, ...) {
  HostStateRecord& s = State();
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const std::string text = Vformat(format, args);
  s.pending += text;
  // Shown only while there is a terminal to show it on. A format this
  // reader does not know is shown as before: every "\r" breaks the line.
  if (s.sinks.output == nullptr) {
    s.pendingUnshown = true;
  } else {
    std::string shown;
    s.pendingShown += FormatShown(format, copy, &shown) ? shown : text;
  }
  va_end(copy);
  va_end(args);
}

void HostSend(int16_t user) {
  HostStateRecord& s = State();
  if (s.sinks.output != nullptr) {
    // The format's "\r" breaks the line; the texts put into it were escaped
    // as they were formatted, and any other control byte is shown escaped.
    // Printed while no output was set: shown as the module's text is.
    const std::string& pending = s.pendingUnshown ? s.pending : s.pendingShown;
    std::string shown;
    shown.reserve(pending.size());
    for (size_t start = 0; start <= pending.size();) {
      size_t end = pending.find('\r', start);
      if (end == std::string::npos) end = pending.size();
      AppendShownText(shown, pending.data() + start, end - start, false);
      if (end < pending.size()) shown += '\n';
      start = end + 1;
    }
    WriteWhole(s.sinks.output, s.sinks.outputName, shown);
  }
  if (s.recording) s.sends.push_back({user, std::move(s.pending)});
  s.pending.clear();
  s.pendingShown.clear();
  s.pendingUnshown = false;
}

void HostConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Vformat(format, args);
  va_end(args);
  HostStateRecord& s = State();
  if (s.sinks.console != nullptr) {
    // A console text is a line: its closing newline breaks it, and any other
    // control byte is shown escaped.
    const bool closed = !text.empty() && text.back() == '\n';
    std::string shown;
    shown.reserve(text.size());
    AppendShownText(shown, text.data(), text.size() - (closed ? 1 : 0), false);
    if (closed) shown += '\n';
    WriteWhole(s.sinks.console, s.sinks.consoleName, shown);
  }
  if (s.recording) s.console.push_back(std::move(text));
}

void HostErrorStream(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void HostSetSinks(const HostSinks& sinks) { State().sinks = sinks; }
HostSinks HostSinksInUse() { return State().sinks; }

const std::vector<HostAuditEntry>& HostAuditLog() { return State().audit; }
const std::vector<std::string>& HostConsoleLog() { return State().console; }
const std::vector<HostSendRecord>& HostSendLog() { return State().sends; }

void HostStartRecording() { State().recording = true; }
void HostStopRecording() { State().recording = false; }
bool HostIsRecording() { return State().recording; }

void HostClearRecords() {
  HostStateRecord& s = State();
  s.audit.clear();
  s.console.clear();
  s.sends.clear();
}

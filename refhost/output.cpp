// Output services and the audit trail: what the module writes for users, for
// the console and for the audit file, and the records kept of it.
#include <cstdarg>
#include <cstdio>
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

}  // namespace

void HostAudit(const char* summary, const char* detail) {
  HostStateRecord& s = State();
  if (s.recording) s.audit.push_back({summary, detail});
  if (s.sinks.audit != nullptr) {
    std::tm t = Clock().moment;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    std::fprintf(s.sinks.audit, "%s\t%s\t%s\n", stamp, summary, detail);
    std::fflush(s.sinks.audit);
  }
}

const char* HostFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted apart first: an argument may be the last text this returned.
  std::string text = Vformat(format, args);
  va_end(args);
  // The scratch grows to whatever the text needs, so no entry is cut short.
  std::string& scratch = State().formatScratch;
  scratch = std::move(text);
  return scratch.c_str();
}

void HostPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  State().pending += Vformat(format, args);
  va_end(args);
}

void HostSend(int16_t user) {
  HostStateRecord& s = State();
  if (s.sinks.output != nullptr) {
    std::string shown = s.pending;
    for (char& c : shown)
      if (c == '\r') c = '\n';
    std::fwrite(shown.data(), 1, shown.size(), s.sinks.output);
    std::fflush(s.sinks.output);
  }
  if (s.recording) s.sends.push_back({user, std::move(s.pending)});
  s.pending.clear();
}

void HostConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Vformat(format, args);
  va_end(args);
  HostStateRecord& s = State();
  if (s.sinks.console != nullptr) {
    std::fwrite(text.data(), 1, text.size(), s.sinks.console);
    std::fflush(s.sinks.console);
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

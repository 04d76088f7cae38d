// What the module wrote around one load or one check, as the host recorded
// it, and lines offered to the module as the sysop's.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/workbench/module_view.h"
#include "app/workbench/records.h"
#include "refhost/host_state.h"

namespace workbench {

std::vector<ModuleEntry> Record(bool quiet, const std::function<void()>& what) {
  // The outermost call turns the host's records on for its span alone and
  // forgets them after, so that a long session stays flat.
  const bool started = !HostIsRecording();
  if (started) HostStartRecording();
  const size_t audit = HostAuditLog().size();
  const size_t console = HostConsoleLog().size();
  // Quiet, the sinks are off for the span and put back as they were, so
  // that a quiet call inside another stays quiet after it.
  const HostSinks sinks = HostSinksInUse();
  if (quiet) HostSetSinks(HostSinks{});
  what();
  if (quiet) HostSetSinks(sinks);
  std::vector<ModuleEntry> entries = EntriesSince(audit, console);
  if (started) {
    HostStopRecording();
    HostClearRecords();
  }
  return entries;
}

std::vector<ModuleEntry> EntriesSince(size_t audit, size_t console) {
  std::vector<ModuleEntry> entries;
  const std::vector<HostAuditEntry>& log = HostAuditLog();
  for (size_t i = audit; i < log.size(); ++i) entries.push_back({false, log[i].summary, log[i].detail});
  const std::vector<std::string>& lines = HostConsoleLog();
  for (size_t i = console; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\n') line.pop_back();
    entries.push_back({true, line, ""});
  }
  return entries;
}

std::vector<std::string> SysopLine(const std::string& line) {
  std::vector<std::string> sends;
  Record(true, [&] {
    const size_t mark = HostSendLog().size();
    HostSetInputLine(line);
    HostOfferCommand(HOST_CONSOLE_USER);
    const std::vector<HostSendRecord>& log = HostSendLog();
    for (size_t i = mark; i < log.size(); ++i) sends.push_back(log[i].text);
  });
  return sends;
}

}  // namespace workbench

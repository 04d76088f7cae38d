// What the module holds: "/qlload dump" and "/qlload list" read back.
#include <cstddef>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/dump.h"
#include "app/workbench/module_view.h"
#include "app/workbench/records.h"
#include "app/workbench/workbench.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench {

const CompiledQuillet* ModuleDump::Find(const std::string& name) const {
  if (indexed_ != quillets.size()) {
    index_.clear();
    for (size_t i = 0; i < quillets.size(); ++i) index_.emplace(UpperCased(quillets[i].name), i);
    indexed_ = quillets.size();
  }
  const auto found = index_.find(UpperCased(name));
  return found == index_.end() ? nullptr : &quillets[found->second];
}

std::vector<std::string> ModuleDump::Names() const {
  std::vector<std::string> names;
  names.reserve(quillets.size());
  for (const CompiledQuillet& q : quillets) names.push_back(q.name);
  return names;
}

// Read from the module's view for tools, as it holds them now.
bool ReadDump(const HostSetup& setup, ModuleDump* dump, std::string* error) {
  const QlToolsView* view = setup.tools != nullptr ? setup.tools(QL_TOOLS_VERSION) : nullptr;
  if (view == nullptr) {
    *error = "the module " + setup.modulePath + " gives the workbench no view of its Quillets (_QL_TOOLS, version " +
             std::to_string(QL_TOOLS_VERSION) + "); rebuild it, or name another with --module PATH";
    return false;
  }
  dump->quillets.clear();
  dump->strings.clear();
  QlToolsQuillet q{};
  for (int32_t i = 0; view->quillet(i, &q) != 0; ++i)
    dump->quillets.push_back(CompiledQuillet{q.name, std::vector<int32_t>(q.code, q.code + q.count), q.faulty != 0,
                                             q.row, q.at >= 0 ? static_cast<size_t>(q.at) : std::string::npos});
  for (int32_t i = 0; const char* text = view->string(i); ++i) dump->strings.emplace_back(text);
  return true;
}

bool CompileText(const HostSetup& setup, const std::string& text, CompiledText* out, std::string* error) {
  const QlToolsView* view = setup.tools != nullptr ? setup.tools(QL_TOOLS_VERSION) : nullptr;
  QlToolsCompiled c{};
  if (view == nullptr || view->compile(text.data(), static_cast<int32_t>(text.size()), &c) == 0) {
    *error = view == nullptr
                 ? "the module " + setup.modulePath + " gives the workbench no compile (_QL_TOOLS, version " +
                       std::to_string(QL_TOOLS_VERSION) + "); rebuild it, or name another with --module PATH"
                 : "the module had no memory to compile the text";
    return false;
  }
  out->code.assign(c.code, c.code + c.count);
  out->ranges.assign(c.ranges, c.ranges + c.count);
  out->strings.assign(c.strings, c.strings + c.stringCount);
  out->rpn = c.rpn != 0;
  out->faulty = c.faulty != 0;
  out->row = c.row;
  out->at = c.at >= 0 ? static_cast<size_t>(c.at) : std::string::npos;
  return true;
}

int FaultRowOf(const HostSetup& setup, const std::string& name) {
  const QlToolsView* view = setup.tools != nullptr ? setup.tools(QL_TOOLS_VERSION) : nullptr;
  if (view == nullptr) return -1;
  QlToolsQuillet q{};
  for (int32_t i = 0; view->quillet(i, &q) != 0; ++i)
    if (SameIgnoringCase(q.name, name)) return q.faulty != 0 ? q.row : -1;
  return -1;
}

// Asked as the host's own console user. The listing is not shown: the output
// sink is off for the call, and its sends are recorded for the call alone and
// read back.
bool ListQuillets(const HostSetup& setup, std::vector<std::string>* names, std::string* error) {
  const bool wasRecording = HostIsRecording();
  const size_t mark = wasRecording ? HostSendLog().size() : 0;
  if (!wasRecording) {
    HostClearRecords();
    HostStartRecording();
  }
  const HostSinks sinks = HostSinksInUse();
  HostSinks quiet = sinks;
  quiet.output = nullptr;
  HostSetSinks(quiet);
  HostSetInputLine("/qlload list");
  const int taken = HostOfferCommand(HOST_CONSOLE_USER);
  HostSetSinks(sinks);

  const std::vector<HostSendRecord>& sends = HostSendLog();
  std::vector<std::string> texts;
  for (size_t i = mark; i < sends.size(); ++i) texts.push_back(sends[i].text);
  const bool answered = taken != 0 && workbench::ReadList(texts, 0, names);
  if (!wasRecording) {
    HostStopRecording();
    HostClearRecords();
  }
  // The host's console user holds every key but the module's own: a command
  // key with the key prefix is a Quillet's, and may lock the host out.
  const std::string& commandKey = Option(setup, OPTION_CMDKEY);
  if (!answered && HostCheckKey(HOST_CONSOLE_USER, commandKey.c_str()) == 0)
    *error = "the module refused \"/qlload list\" to the host: its command key CMDKEY " + commandKey +
             " is a Quillet's key " +
             (setup.keyPrefix.empty()
                  ? std::string("(KEYPFX is empty, so every key is one); give KEYPFX a prefix")
                  : "(it begins with KEYPFX " + setup.keyPrefix + "); give CMDKEY a key without the prefix");
  else if (!answered)
    *error = "the module did not answer \"/qlload list\"; check that --module names VE_VO.so";
  return answered;
}

}  // namespace workbench

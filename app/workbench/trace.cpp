// One key check's debug trace read back: the module traces the check while
// it runs, and the trace laid over the Quillet's code words as "/qlload
// dump" shows them gives each step's value; nested checks are read in turn.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/module_view.h"
#include "app/workbench/records.h"
#include "app/workbench/trace.h"
#include "compiler/messages.h"
#include "compiler/opcodes.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

// The number a trace row (MSG_TRACE_PUSH, MSG_TRACE_COMMAND) names.
bool TraceValue(const ModuleEntry& e, MessageId row, int32_t* value) {
  MessageFields fields;
  if (!ReadsAs(row, e, &fields)) return false;
  *value = static_cast<int32_t>(std::strtol(fields[0].c_str(), nullptr, 10));
  return true;
}

std::unique_ptr<CheckTrace> ReadCheck(const std::vector<ModuleEntry>& entries, size_t& i, const ModuleDump& dump);

// The head of a check from its MSG_TRACE_LOCK entry: its key, the errors met
// before its run, and whether its Quillet ran or answered as remembered from
// earlier in the check; i is left at the first step.
void ReadCheckHead(const std::vector<ModuleEntry>& entries, size_t& i, CheckTrace* check) {
  MessageFields lock;
  if (ReadsAs(MSG_TRACE_LOCK, entries[i], &lock)) check->key = lock[0];
  ++i;
  for (; i < entries.size() && !entries[i].console; ++i) {
    if (IsModuleError(entries[i])) {
      check->errors.push_back(entries[i].detail);
      continue;
    }
    MessageFields fields;
    if (ReadsAs(MSG_TRACE_RUN, entries[i], &fields)) {
      check->quillet = fields[0];
      check->ran = true;
      ++i;
    } else if (ReadsAs(MSG_TRACE_REMEMBERED, entries[i], &fields)) {
      check->quillet = fields[0];
      check->remembered = true;
      ++i;
    }
    break;
  }
}

// What follows an operator's own trace row, up to the value it pushed: the
// errors it met and the checks it nested (a key test of a Quillet).
void ReadOperatorResult(const std::vector<ModuleEntry>& entries, size_t& i, const ModuleDump& dump, Step* step) {
  while (i < entries.size()) {
    const ModuleEntry& e = entries[i];
    if (IsModuleError(e)) {
      step->errors.push_back(e.detail);
      ++i;
    } else if (ReadsAs(MSG_TRACE_LOCK, e)) {
      step->nested.push_back(ReadCheck(entries, i, dump));
    } else if (TraceValue(e, MSG_TRACE_PUSH, &step->value)) {
      step->pushed = true;
      ++i;
      return;
    } else if (e.console) {
      ++i;
    } else {
      return;
    }
  }
}

// The steps of a Quillet that ran, one per code word the trace shows, in the
// order of its code words; stops where the trace leaves the code.
void ReadSteps(const std::vector<ModuleEntry>& entries, size_t& i, const ModuleDump& dump,
               const std::vector<int32_t>& code, CheckTrace* check) {
  for (size_t at = 0; at < code.size() && i < entries.size(); ++at) {
    Step step;
    step.at = at;
    step.word = code[at];
    if (code[at] == OP_PUSHNUM || code[at] == OP_PUSHSTR) {
      if (at + 1 >= code.size()) break;
      ++at;
      step.pushed = TraceValue(entries[i], MSG_TRACE_PUSH, &step.value);
      if (step.pushed) ++i;
      check->steps.push_back(std::move(step));
      continue;
    }
    int32_t word = 0;
    if (!TraceValue(entries[i], MSG_TRACE_COMMAND, &word) || word != code[at]) break;
    ++i;
    if (StackEffectOf(code[at]).pushes > 0) ReadOperatorResult(entries, i, dump, &step);
    check->steps.push_back(std::move(step));
  }
}

// Reads one check from its MSG_TRACE_LOCK entry on; i is left behind it.
std::unique_ptr<CheckTrace> ReadCheck(const std::vector<ModuleEntry>& entries, size_t& i, const ModuleDump& dump) {
  auto check = std::make_unique<CheckTrace>();
  ReadCheckHead(entries, i, check.get());
  if (!check->ran) return check;
  const CompiledQuillet* program = dump.Find(check->quillet);
  if (program == nullptr) return check;
  ReadSteps(entries, i, dump, program->code, check.get());
  for (; i < entries.size() && IsModuleError(entries[i]); ++i) check->errors.push_back(entries[i].detail);
  return check;
}

}  // namespace

std::unique_ptr<CheckTrace> TraceCheck(int16_t user, const std::string& key, int* answer, const ModuleDump& dump) {
  std::vector<ModuleEntry> entries = Record(true, [&] {
    // The trace is switched on for this check alone.
    if (!DebugNowOn(SysopLine("/qlload debug"))) SysopLine("/qlload debug");
    *answer = HostCheckKey(user, key.c_str());
    SysopLine("/qlload debug");
  });
  for (size_t i = 0; i < entries.size(); ++i)
    if (ReadsAs(MSG_TRACE_LOCK, entries[i])) return ReadCheck(entries, i, dump);
  // A key without the prefix never reaches the module.
  auto check = std::make_unique<CheckTrace>();
  check->key = key;
  return check;
}

}  // namespace workbench

// One key check's run read from the module's events: while the debug trace
// is on for the check alone, the module hands the workbench's hook (through
// its view for tools) each check begun and ended, each code word with the
// value it pushed, and the error that failed the check, as they happen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/expression.h"
#include "app/workbench/module_view.h"
#include "app/workbench/records.h"
#include "app/workbench/trace.h"
#include "compiler/opcodes.h"
#include "host/tools_view.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

bool IsPush(int32_t word) { return word == OP_PUSHNUM || word == OP_PUSHSTR; }

// The checks the events tell, built as they come: the outermost, and the
// checks begun and not yet ended, innermost last.
struct EventReader {
  std::unique_ptr<CheckTrace> outermost;
  std::vector<CheckTrace*> open;

  static void Hook(const QlToolsEvent* event, void* context) { static_cast<EventReader*>(context)->Take(*event); }
  void Take(const QlToolsEvent& e);

 private:
  void Begin(const char* key);
  void Fail(const QlToolsEvent& e);
  void End(int answer);
};

// A check nested in another begins inside the word of the outer check that
// runs now (a key test).
void EventReader::Begin(const char* key) {
  auto check = std::make_unique<CheckTrace>();
  check->key = key;
  CheckTrace* begun = check.get();
  if (open.empty()) {
    if (outermost != nullptr) return;  // one outermost check is read
    outermost = std::move(check);
  } else if (!open.back()->steps.empty()) {
    open.back()->steps.back().nested.push_back(std::move(check));
  } else {
    return;  // no word to be nested in: not a check the module makes
  }
  open.push_back(begun);
}

// A push whose operand the program lacks runs no step: it pushes nothing and
// the run ends with it.
void DropUnfinishedPush(CheckTrace* check) {
  if (!check->steps.empty() && IsPush(check->steps.back().word) && !check->steps.back().pushed) check->steps.pop_back();
}

// The error is the word's when it came while the word ran and before it
// pushed; else the check's (met before its run, or after its last word).
void EventReader::Fail(const QlToolsEvent& e) {
  CheckTrace* check = open.back();
  DropUnfinishedPush(check);
  Step* step = check->steps.empty() ? nullptr : &check->steps.back();
  const bool during = step != nullptr && !step->pushed && StackEffectOf(step->word).pushes > 0;
  (during ? step->errors : check->errors).emplace_back(e.text);
}

void EventReader::End(int answer) {
  DropUnfinishedPush(open.back());
  open.back()->answer = answer;
  open.pop_back();
}

void EventReader::Take(const QlToolsEvent& e) {
  if (e.kind == QL_EVENT_CHECK) return Begin(e.text);
  if (open.empty()) return;
  CheckTrace* check = open.back();
  switch (e.kind) {
    case QL_EVENT_RUN:
      check->quillet = e.text;
      check->ran = true;
      break;
    case QL_EVENT_REMEMBERED:
      check->quillet = e.text;
      check->remembered = true;
      break;
    case QL_EVENT_WORD: {
      Step step;
      step.at = static_cast<size_t>(e.at);
      step.word = e.word;
      check->steps.push_back(std::move(step));
      break;
    }
    case QL_EVENT_PUSHED:
      if (!check->steps.empty()) {
        check->steps.back().pushed = true;
        check->steps.back().value = e.value;
      }
      break;
    case QL_EVENT_ERROR: Fail(e); break;
    case QL_EVENT_VERDICT: End(e.value); break;
    default: break;  // an event of a later version
  }
}

}  // namespace

std::unique_ptr<CheckTrace> TraceCheck(const HostSetup& setup, int16_t user, const std::string& key, int* answer) {
  const QlToolsView* view = setup.tools != nullptr ? setup.tools(QL_TOOLS_VERSION) : nullptr;
  EventReader reader;
  if (view != nullptr) view->events(&EventReader::Hook, &reader);
  Record(true, [&] {
    // The trace is switched on for this check alone.
    if (!DebugNowOn(SysopLine("/qlload debug"))) SysopLine("/qlload debug");
    *answer = HostCheckKey(user, key.c_str());
    SysopLine("/qlload debug");
  });
  if (view != nullptr) view->events(nullptr, nullptr);
  if (reader.outermost != nullptr) return std::move(reader.outermost);
  // A key without the prefix never reaches the module.
  auto check = std::make_unique<CheckTrace>();
  check->key = key;
  return check;
}

}  // namespace workbench

// Key checks: _QL_PSUEDOKEY, the answer of a run, and the check's failure.
//
// Each check runs in a frame of the one work stack: its floor is the WorkTop
// of an empty stack in the frame (-1 for the outermost), which the check
// hands down its own calls. A check that a system variable starts while
// another runs (a Quillet testing another Quillet's key) opens its frame above
// the outer check's live entries and hands the outer run back (WorkTop and
// CurrentKey, kept in its own C frame) when it returns; the outer program's
// pc is never touched, because a program already on the chain of running
// checks is refused rather than run again.
//
// Quillets are locks, so a check fails closed: the first error it reports
// (an empty-stack pop, values left over, a refused or unknown nested check, a
// Quillet that did not compile, a spent budget) decides the outermost check.
// The outermost check's record (OutermostCheck, on its C stack, reached by
// the checks nested in it through Work.check) says so, a run of code words
// stops there (a run form, never traced, goes on to its end unseen), every
// nested check returns 0 at once without an entry, and the outermost check
// answers 0 with that one entry.
//
// One outermost check runs each Quillet at most once: a Quillet's answer is
// the same for the same user and moment, so a nested check of a Quillet that
// already answered in this outermost check takes the remembered answer. A
// nested check is first asked whether it may run where it stands (a cycle,
// the depth, the work stack's room), and only then is the memory asked: a
// check refused in one place is refused there whatever ran before it, so the
// answer does not hang on the order of the terms.
//
// The work of one outermost check is bounded twice: by the loaded code (each
// Quillet runs once) and by CHECK_BUDGET over all its runs, counted as each
// nested run starts: a code word is one, and so is each byte of a key name
// handed to the host, whose key check compares it with the user's keys.
//
// The usual check (outermost, without the trace, of a Quillet that compiled,
// has a run form and fits the work stack) takes a way of its own: the key's
// length is read once, the Quillet found with it (at once for the very bytes
// of the last usual check's key, LastUsual), and the run form runs with the
// outermost check's bookkeeping (runform.cpp). A nested check of a name that
// a run form's key test asked for takes its Quillet from a record kept by the
// name's string-stack index, and its remembered answer, where it has one and
// may run where it stands, without CheckKey's way.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "evaluator/internal.h"
#include "host/host.h"

WorkStackState Work;
UsualKey LastUsual;

namespace {

// The tools' hook on traced checks, when a tool set one; and the traced
// checks begun and not yet ended, by their keys, outermost first. A check
// refused for its depth is begun one deeper than the deepest that runs.
struct CheckEvents {
  QlToolsEventHook hook = nullptr;
  void* context = nullptr;
  int32_t open = 0;
  const char* keys[NEST_LIMIT + 2] = {};
};
CheckEvents Events;

// The trace of a check's events that are not code words: each writes its
// trace line, then hands the tools its event. Kept out of the checks' way.
[[gnu::cold, gnu::noinline]] void TraceCheckBegins(const char* key) {
  HostAudit(HostFormat(Message(MSG_TRACE_LOCK), key), TRACE_DETAIL);
  CheckEvents& events = Events;
  if (Work.depth == 0) events.open = 0;
  if (events.open < static_cast<int32_t>(std::size(events.keys))) events.keys[events.open] = key;
  ++events.open;
  TraceEvent(QlToolsEvent{.kind = QL_EVENT_CHECK, .text = key});
}

[[gnu::cold, gnu::noinline]] void TraceRun(const KeyProgram* quillet) {
  HostAudit(HostFormat(Message(MSG_TRACE_RUN), quillet->name), TRACE_DETAIL);
  TraceEvent(QlToolsEvent{.kind = QL_EVENT_RUN, .text = quillet->name});
}

[[gnu::cold, gnu::noinline]] void TraceRemembered(const KeyProgram* quillet) {
  const int16_t answer = quillet->remembered.answer;
  HostAudit(HostFormat(Message(MSG_TRACE_REMEMBERED), quillet->name, HostNumberText(answer)), TRACE_DETAIL);
  TraceEvent(QlToolsEvent{.kind = QL_EVENT_REMEMBERED, .value = answer, .text = quillet->name});
}

// The end of a traced check: no line of its own (the host writes what the
// check answered), only the tools' event.
void TraceVerdict(const char* key, int32_t answer) {
  Events.open = Events.open > 0 ? Events.open - 1 : 0;
  TraceEvent(QlToolsEvent{.kind = QL_EVENT_VERDICT, .value = answer, .text = key});
}

// The end of the outermost traced check.
[[gnu::cold, gnu::noinline]] void TraceOutermostVerdict(const char* key, int16_t answer) { TraceVerdict(key, answer); }

// The first error of a check: its audit entry, and the outermost check fails.
void FailCheck(MessageId row, const char* detail, const char* const* arguments, int32_t count) {
  HostAudit(ERROR_SUMMARY, detail);
  Work.check->failed = 1;
  if (Settings.DebugTrace != 0) [[unlikely]]
    TraceEvent(QlToolsEvent{
        .kind = QL_EVENT_ERROR, .row = row, .argumentCount = count, .arguments = arguments, .text = detail});
}

// The key name after the prefix. The prefix's characters are skipped without
// being looked at, except that a name shorter than the prefix gives the empty
// rest instead of a read past its end.
const char* KeyNameRest(const char* key) {
  const int16_t length = Settings.KeyPrefixLength;
  for (int16_t i = 0; i < length; ++i)
    if (key[i] == '\0') return key + i;
  return length > 0 ? key + length : key;
}

// Leaves CurrentKey at the program whose name equals rest ignoring case, the
// first of the registry's walk, or none. The search goes through the name
// index, so its cost does not grow with the number of Quillets.
KeyProgram* FindCurrentByName(const char* rest) {
  Model.CurrentKey = FindKeyProgram(rest);
  return Model.CurrentKey;
}

// The Quillets of names that run forms' key tests asked for, by the names'
// string-stack index. What a name finds depends only on its text, the
// registry and the prefix length, and the registry only grows, so the
// records are kept while the registry and its count and the prefix length
// stay as they were, and forgotten as soon as any of them has changed; an
// index names the same text until the string stack's texts move, which
// forgets them too (ForgetStringIndices). Only names that found a Quillet are
// kept.
struct KnownQuillet {
  int32_t index;  // -1 where the record is empty
  KeyProgram* quillet;
};
struct KnownQuillets {
  const ItemList* registry;  // what the records hold for
  int16_t count;
  int16_t prefixLength;
  KnownQuillet records[256];
};
KnownQuillets Known;

// Whether the records hold for the registry and the prefix length as they are.
inline bool KnownHold() {
  return Known.registry == Model.KeyRegistry && Model.KeyRegistry != nullptr &&
         Known.count == Model.KeyRegistry->count && Known.prefixLength == Settings.KeyPrefixLength;
}

void ForgetKnownQuillets() {
  Known.registry = Model.KeyRegistry;
  Known.count = Model.KeyRegistry != nullptr ? Model.KeyRegistry->count : int16_t{0};
  Known.prefixLength = Settings.KeyPrefixLength;
  for (KnownQuillet& record : Known.records) record = KnownQuillet{-1, nullptr};
}

// The Quillet a key finds, by its name after the prefix: the prefix skipped
// is the shorter of the key and the prefix, as KeyNameRest skips it.
KeyProgram* FindByKey(const char* key, size_t length) {
  const int16_t prefix = Settings.KeyPrefixLength;
  const size_t skip = prefix <= 0 ? 0 : static_cast<size_t>(prefix) < length ? static_cast<size_t>(prefix) : length;
  return FindKeyProgramOfLength(key + skip, length - skip);
}

// The Quillet of a nested check of the very name Asked names: FindKeyProgram
// of the key's rest, through its record when it has one.
KeyProgram* FindAskedQuillet(const char* key) {
  if (!KnownHold()) [[unlikely]]
    ForgetKnownQuillets();
  KnownQuillet& record = Known.records[static_cast<uint32_t>(Asked.index) % std::size(Known.records)];
  if (record.index == Asked.index) return record.quillet;
  KeyProgram* program = FindKeyProgram(KeyNameRest(key));
  if (program != nullptr) record = KnownQuillet{Asked.index, program};
  return program;
}

// Whether a nested check of the program would run it again while it runs:
// it is the outermost program, or a nested run of it is under way.
bool RunsNow(const KeyProgram* quillet) { return quillet == Work.chain[0] || quillet->running != 0; }

// Why the program may not run in a frame whose empty WorkTop is floor, or
// none. A nested check of a program that runs now is refused (a cycle). A
// frame needs room for count entries above floor (no code word adds more
// than one), inside both the block and the range of the 16-bit WorkTop; so a
// push needs no bound check.
enum class Refusal { kNone, kCycle, kTooDeep, kTooLong };
inline Refusal RefusalOf(const KeyProgram* quillet, int16_t floor, bool nested) {
  if (nested && RunsNow(quillet)) return Refusal::kCycle;
  if (Work.depth >= NEST_LIMIT) return Refusal::kTooDeep;
  const int32_t top = int32_t{floor} + quillet->count;  // highest WorkTop the run can reach
  if (quillet->count > Work.MaxCodeCount || top + 1 > Work.slots || top > INT16_MAX) return Refusal::kTooLong;
  return Refusal::kNone;
}

// Whether the program may run in a frame whose empty WorkTop is floor; writes
// the one audit entry of a refusal.
bool MayRun(const KeyProgram* quillet, int16_t floor, bool nested) {
  switch (RefusalOf(quillet, floor, nested)) {
    case Refusal::kNone: return true;
    case Refusal::kCycle: ReportCheckError(MSG_SELF_REFERENCE, quillet->name); return false;
    case Refusal::kTooDeep: ReportCheckError(MSG_NESTED_TOO_DEEPLY, quillet->name); return false;
    default: ReportCheckError(MSG_TOO_LONG, quillet->name); return false;
  }
}

// The answer of a finished run: the value on top when it is the one value of
// the frame. The frame's depth alone tells an empty stack and values left
// over, whatever they are; both are reported and answer 0. A run that stopped
// at an error answers 0 with nothing more to report.
inline int16_t RunAnswer(const char* keyName, int16_t floor) {
  if (Work.WorkTop == floor + 1) {
    const int32_t result = Work.stack[Work.WorkTop];
    Work.WorkTop = floor;
    return result != 0 ? 1 : 0;
  }
  if (Work.check->failed == 0) {
    if (Work.WorkTop <= floor)
      EmptyStackPop();
    else
      ReportCheckError(MSG_LEFTOVER, KeyNameRest(keyName));
  }
  Work.WorkTop = floor;
  return 0;
}

// Runs the program once from its first word in the frame above floor and
// gives the answer; keyName is the key name as the check was asked.
int16_t RunKeyProgram(KeyProgram* quillet, int16_t user, const char* keyName, int16_t floor) {
  if (Settings.DebugTrace) TraceRun(quillet);
  Work.WorkTop = floor;
  Work.chain[Work.depth++] = quillet;
  if (Settings.DebugTrace == 0 && HasRunForm(quillet)) {
    const int16_t answer = RunForm(quillet, user, floor);
    --Work.depth;
    return answer;
  }
  RunCodeWords(quillet, user, floor);
  --Work.depth;
  return RunAnswer(keyName, floor);
}

// Forgets the answer every Quillet of the registry remembers, and that any
// runs; called where no check runs.
void ForgetAnswers() {
  if (Model.KeyRegistry == nullptr) return;
  for (auto* quillet = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); quillet != nullptr;
       quillet = static_cast<KeyProgram*>(ListNext(quillet))) {
    quillet->remembered = RememberedAnswer{};
    quillet->running = 0;
  }
}

bool HasRememberedAnswer(const KeyProgram* quillet, int16_t user) {
  return quillet->remembered.check == Work.checks && quillet->remembered.user == user;
}

// Counts a nested run of key against the outermost check's budget (its code
// words and the bytes of the key names it hands the host); false, after the
// refusal's entry, when the run would pass it. The outermost run is counted
// with the first nested one (while nothing is spent, the outermost program's
// cost is taken again, which changes nothing when it is 0): a check without
// nested checks runs one program, whose work one macro file bounds. Each
// cost is at most CHECK_BUDGET + 1, so the sum cannot overflow.
bool WithinBudget(const KeyProgram* quillet) {
  OutermostCheck& check = *Work.check;
  if (check.spent == 0) check.spent = RunCostOf(Work.chain[0]);
  check.spent += RunCostOf(quillet);
  if (check.spent <= CHECK_BUDGET) return true;
  ReportCheckError(MSG_BUDGET, quillet->name, CHECK_BUDGET);
  return false;
}

// The answer of one check of the Quillet key for user; keyName is the key
// name as the check was asked. A nested check is first refused where it
// stands, if it must be; then a remembered answer of this outermost check is
// taken; else the Quillet runs, and the answer of a run that did not fail is
// remembered (a failure ends the outermost check). The outermost Quillet runs once
// anyway, and a nested check of it is refused while it runs.
int16_t CheckQuillet(KeyProgram* quillet, int16_t user, const char* keyName, bool nested) {
  if (quillet->faulty != 0) {
    ReportCheckError(MSG_FAULTY, quillet->name);
    return 0;
  }
  const int16_t floor = nested ? Work.WorkTop : int16_t{-1};
  if (!MayRun(quillet, floor, nested)) return 0;  // refused here; it may run elsewhere in the check
  if (nested) {
    if (HasRememberedAnswer(quillet, user)) {
      if (Settings.DebugTrace) TraceRemembered(quillet);
      return quillet->remembered.answer;
    }
    if (!WithinBudget(quillet)) return 0;
    quillet->running = 1;
  }
  const int16_t answer = RunKeyProgram(quillet, user, keyName, floor);
  if (nested) {
    quillet->running = 0;
    if (Work.check->failed == 0) quillet->remembered = RememberedAnswer{Work.checks, user, answer};
  }
  return answer;
}

}  // namespace

// Starts an outermost check: a new number, which no remembered answer
// carries, and no failure yet. When the count wraps, every remembered answer
// is forgotten and the count starts again at 1, so that no answer of an
// earlier check can pass for one of this check.
void StartOutermostCheck(OutermostCheck& check) {
  if (++Work.checks == 0) [[unlikely]] {
    ForgetAnswers();
    Work.checks = 1;
  }
  check = OutermostCheck{};
  Work.check = &check;
}

[[gnu::noinline]] int32_t ProgramCost(const KeyProgram* quillet) {
  return RunCost(quillet->code, quillet->count, [](int32_t index) -> int64_t {
    const char* text = StringAt(index);
    return text != nullptr ? static_cast<int64_t>(std::strlen(text)) : -1;
  });
}

void ForgetStringIndices() {
  Asked = AskedName{nullptr, -1};
  ForgetKnownQuillets();
  if (Model.KeyRegistry == nullptr) return;
  for (auto* quillet = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); quillet != nullptr;
       quillet = static_cast<KeyProgram*>(ListNext(quillet)))
    quillet->remembered = RememberedAnswer{};
}

void ResetEvaluator() {
  ForgetAnswers();
  Asked = AskedName{nullptr, -1};
  Known = KnownQuillets{};
  LastUsual = UsualKey{};
  ResetVariables();
  Work = WorkStackState{};
  Work.WorkTop = -1;
}

int32_t WorkStackSlots(int16_t maxCodeCount) { return int32_t{maxCodeCount} * NEST_LIMIT; }

void ReportCheckError(MessageId row, const char* name) {
  if (Work.check->failed != 0) return;  // the first error alone decides and is written
  const char* const arguments[] = {name};
  FailCheck(row, HostFormat(Message(row), name), arguments, 1);
}

void ReportCheckError(MessageId row, const char* name, int32_t number) {
  if (Work.check->failed != 0) return;
  const char* detail = HostFormat(Message(row), name, static_cast<int>(number));
  const char* const arguments[] = {name, HostNumberText(number)};
  FailCheck(row, detail, arguments, 2);
}

void TraceEvent(const QlToolsEvent& event) {
  if (Events.hook != nullptr) Events.hook(&event, Events.context);
}

void TraceNestedEnds(int32_t answer) {
  CheckEvents& events = Events;
  while (events.open > Work.depth) {
    const int32_t at = events.open - 1;
    TraceVerdict(at < static_cast<int32_t>(std::size(events.keys)) ? events.keys[at] : "", answer);
  }
}

void SetCheckEvents(QlToolsEventHook hook, void* context) { Events = CheckEvents{hook, context}; }

int32_t EmptyStackPop() {
  const char* name = Model.CurrentKey != nullptr ? Model.CurrentKey->name : "";
  ReportCheckError(MSG_EMPTY_POP, name);
  return EMPTY_STACK;
}

int32_t WorkPop(int32_t* destination) {
  int32_t value = EMPTY_STACK;
  if (Work.WorkTop >= 0)
    value = Work.stack[Work.WorkTop--];
  else if (destination != nullptr && Work.depth > 0)
    value = EmptyStackPop();
  if (destination != nullptr) *destination = value;
  return value;
}

namespace {

// The answer of a nested check, without the trace, of the very name a run
// form's key test asked for, whose Quillet has a record, compiled, already
// answered in this outermost check and may run where the check stands: what
// CheckKey would give, its remembered answer, with nothing to report and the
// outer run left as it stands. -1 for any other check.
inline int16_t RememberedNestedAnswer(int16_t user, const char* key) {
  // A key (not null) without the trace comes here only when it is nested.
  if (key != Asked.name || key == nullptr || Settings.DebugTrace != 0 || Work.check->failed != 0 || !KnownHold())
    return -1;
  const KnownQuillet& record = Known.records[static_cast<uint32_t>(Asked.index) % std::size(Known.records)];
  if (record.index != Asked.index) return -1;
  const KeyProgram* quillet = record.quillet;
  if (quillet->faulty != 0 || RefusalOf(quillet, Work.WorkTop, true) != Refusal::kNone ||
      !HasRememberedAnswer(quillet, user))
    return -1;
  return quillet->remembered.answer;
}

// Any key check, as the host asks it: nested, traced, or of a Quillet that
// cannot take the usual check (below). An outermost check keeps its record
// here; a nested one runs in the record of the check it came in from, and
// hands the outer run back exactly as it found it.
[[gnu::noinline]] int16_t CheckKey(int16_t user, const char* key) {
  if (key == nullptr) key = "";
  if (Settings.DebugTrace) TraceCheckBegins(key);

  const bool nested = Work.depth > 0;
  OutermostCheck own;  // this check's record when it is the outermost
  if (!nested)
    StartOutermostCheck(own);
  else if (Work.check->failed != 0)
    return 0;  // the outermost check has failed: nothing more is run or reported
  struct OuterRun {
    KeyProgram* current;
    int16_t top;
  };
  const OuterRun outer{Model.CurrentKey, Work.WorkTop};

  // The rest of a name a run form asked for is read only when it has no
  // record.
  KeyProgram* program =
      nested && key == Asked.name ? (Model.CurrentKey = FindAskedQuillet(key)) : FindCurrentByName(KeyNameRest(key));
  int16_t answer = 0;
  if (program == nullptr)
    ReportCheckError(MSG_UNKNOWN_QUILLET, key);
  else
    answer = CheckQuillet(program, user, key, nested);
  if (Work.check->failed != 0) answer = 0;

  // The outermost check leaves CurrentKey at the program it ran (or none).
  // The end of a nested check is traced by the run of the word that made it
  // (TraceNestedEnds), so that the nested checks without the trace, of the
  // run forms, are not asked about it.
  if (nested) {
    Model.CurrentKey = outer.current;
    Work.WorkTop = outer.top;
  } else if (Settings.DebugTrace) [[unlikely]] {
    TraceOutermostVerdict(key, answer);
  }
  return answer;
}

}  // namespace

int16_t CheckOtherKey(int16_t user, const char* key) { return CheckKey(user, key); }

namespace {

// A check that is nested, traced or without a key: a remembered answer of a
// nested check at once, any other by CheckKey.
[[gnu::noinline]] int16_t CheckUnusualKey(int16_t user, const char* key) {
  if (const int16_t answer = RememberedNestedAnswer(user, key); answer >= 0) return answer;
  return CheckKey(user, key);
}

}  // namespace

KeyProgram* FindUsualQuillet(const char* key, size_t length) {
  KeyProgram* program = FindByKey(key, length);
  if (program == nullptr || !TakesUsualCheck(program)) return nullptr;
  if (length >= 1 && length <= 16) {
    const ItemList* registry = Model.KeyRegistry;
    LastUsual = UsualKey{program,
                         registry,
                         registry->count,
                         Settings.KeyPrefixLength,
                         static_cast<uint32_t>(length),
                         KeyWords(key, length)};
  }
  return program;
}

extern "C" __attribute__((visibility("default"))) int16_t _QL_PSUEDOKEY(int16_t user, const char* key) {
  if (key == nullptr || (Work.depth | Settings.DebugTrace) != 0) [[unlikely]]
    return CheckUnusualKey(user, key);
  return CheckUsualKey(user, key);  // a call at the end: this entry keeps no state
}

// Key checks: _QL_PSUEDOKEY, the answer of a run, and the check's failure.
//
// Each check runs in a frame of the one work stack: Work.floor is the WorkTop
// of an empty stack in the running check (-1 for the outermost). A check that
// a system variable starts while another runs (a Quillet testing another
// Quillet's key) opens its frame above the outer check's live entries and
// restores the outer WorkTop, floor and CurrentKey when it returns; the outer
// program's pc is never touched, because a program already on the chain of
// running checks is refused rather than run again.
//
// Quillets are locks, so a check fails closed: any error it reports (an
// empty-stack pop, values left over, a refused or unknown nested check, a
// Quillet that did not compile) makes it answer 0, and so does a nested check
// that failed, all the way out. The running check's status is Work.failed;
// a nested check saves the outer status, runs with its own, and hands back
// the outer status joined with its own.
//
// One outermost check runs each Quillet at most once: a Quillet's answer is
// the same for the same user and moment, so a nested check of a Quillet that
// already answered in this outermost check takes the remembered answer and
// status. So the work of one check is bounded by the loaded code, however
// the Quillets test each other's keys.
#include <cstdint>

#include "compiler/compiler.h"
#include "evaluator/internal.h"
#include "host/host.h"
#include "shell/shell.h"

WorkStackState Work;

namespace {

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

// Whether the program may run in a frame whose empty WorkTop is floor; writes
// the one audit entry of a refusal. A frame needs room for count entries above
// floor (no code word adds more than one), inside both the block and the range
// of the 16-bit WorkTop; so a push needs no bound check.
bool MayRun(const KeyProgram* key, int16_t floor) {
  for (int16_t i = 0; i < Work.depth; ++i) {
    if (Work.chain[i] == key) {
      ReportCheckError(HostFormat("%s refers to itself", key->name));
      return false;
    }
  }
  if (Work.depth >= NEST_LIMIT) {
    ReportCheckError(HostFormat("%s nested too deeply", key->name));
    return false;
  }
  const int32_t top = int32_t{floor} + key->count;  // highest WorkTop the run can reach
  if (key->count > Work.MaxCodeCount || top + 1 > Work.slots || top > INT16_MAX) {
    ReportCheckError(HostFormat("%s is too long for the work stack", key->name));
    return false;
  }
  return true;
}

// The answer of a finished run: the value on top, or 0 for an empty stack;
// what is left is reported. The usual end, one value alone in the frame, is
// answered at once: the pops could report nothing there.
inline int16_t RunAnswer(const char* rest) {
  if (Work.WorkTop == Work.floor + 1) {
    const int32_t result = Work.stack[Work.WorkTop];
    Work.WorkTop = Work.floor;
    return result != 0 ? 1 : 0;
  }
  const bool empty = Work.WorkTop <= Work.floor;
  int32_t result = 0;
  WorkPop(&result);
  // Only one further value is looked at; a leftover -99 goes unseen.
  if (WorkPop(nullptr) != EMPTY_STACK)
    ReportCheckError(HostFormat("%s not completely used", rest));
  if (empty) return 0;
  return result != 0 ? 1 : 0;
}

// Runs the program once from its first word in the frame above Work.floor and
// gives the answer; rest is the key name after the prefix.
int16_t RunKeyProgram(KeyProgram* key, int16_t user, const char* rest) {
  if (Settings.DebugTrace) HostAudit(HostFormat("QL RUN %s", key->name), TRACE_DETAIL);
  Work.WorkTop = Work.floor;
  RunCodeWords(key, user);
  return RunAnswer(rest);
}

// Forgets the answer every Quillet of the registry remembers.
void ForgetAnswers() {
  if (Model.KeyRegistry == nullptr) return;
  for (auto* key = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); key != nullptr;
       key = static_cast<KeyProgram*>(ListNext(key)))
    key->remembered = RememberedAnswer{};
}

// Starts an outermost check: a new number, which no remembered answer
// carries. Before the count would wrap, every remembered answer is forgotten,
// so that no answer of an earlier check can pass for one of this check.
void StartOutermostCheck() {
  if (Work.checks == UINT32_MAX) {
    ForgetAnswers();
    Work.checks = 0;
  }
  ++Work.checks;
}

bool HasRememberedAnswer(const KeyProgram* key, int16_t user) {
  return key->remembered.check == Work.checks && key->remembered.user == user;
}

// The answer of one check of the Quillet key for user, with Work.failed set
// when the check fails; rest is the key name after the prefix. Only nested
// checks remember and reuse answers: the outermost Quillet runs once anyway,
// and a nested check of it is refused while it runs.
int16_t CheckQuillet(KeyProgram* key, int16_t user, const char* rest, bool nested) {
  if (nested && HasRememberedAnswer(key, user)) {
    if (Settings.DebugTrace)
      HostAudit(HostFormat("QL REMEMBERED %s=%s", key->name,
                           HostNumberText(key->remembered.answer)),
                TRACE_DETAIL);
    Work.failed = key->remembered.failed;
    return key->remembered.answer;
  }
  int16_t answer = 0;
  if (key->faulty != 0) {
    ReportCheckError(HostFormat("%s did not compile: it locks every user", key->name));
  } else {
    const int16_t floor = nested ? Work.WorkTop : int16_t{-1};
    if (!MayRun(key, floor)) return 0;  // refused here; it may run elsewhere in the check
    Work.floor = floor;
    Work.chain[Work.depth++] = key;
    answer = RunKeyProgram(key, user, rest);
    --Work.depth;
  }
  if (Work.failed != 0) answer = 0;
  if (nested) key->remembered = RememberedAnswer{Work.checks, user, answer, Work.failed};
  return answer;
}

}  // namespace

void ResetEvaluator() {
  ForgetAnswers();
  ResetVariables();
  Work = WorkStackState{};
  Work.WorkTop = -1;
  Work.floor = -1;
}

int32_t WorkStackSlots(int16_t maxCodeCount) { return int32_t{maxCodeCount} * NEST_LIMIT; }

void ReportCheckError(const char* detail) {
  HostAudit(ERROR_SUMMARY, detail);
  Work.failed = 1;
}

int32_t EmptyStackPop() {
  const char* name = Model.CurrentKey != nullptr ? Model.CurrentKey->name : "";
  ReportCheckError(HostFormat("%s attempt to pop from empty stack", name));
  return EMPTY_STACK;
}

int32_t WorkPop(int32_t* destination) {
  int32_t value = EMPTY_STACK;
  if (Work.WorkTop > Work.floor)
    value = Work.stack[Work.WorkTop--];
  else if (destination != nullptr)
    value = EmptyStackPop();
  if (destination != nullptr) *destination = value;
  return value;
}

extern "C" __attribute__((visibility("default"))) int16_t _QL_PSUEDOKEY(int16_t user,
                                                                         const char* key) {
  if (key == nullptr) key = "";
  if (Settings.DebugTrace) HostAudit(HostFormat("lock=|%s|", key), TRACE_DETAIL);

  const bool nested = Work.depth > 0;
  if (!nested) StartOutermostCheck();
  KeyProgram* const outerKey = Model.CurrentKey;
  const int16_t outerTop = Work.WorkTop;
  const int16_t outerFloor = Work.floor;
  const int16_t outerFailed = nested ? Work.failed : int16_t{0};
  Work.failed = 0;

  const char* rest = KeyNameRest(key);
  KeyProgram* program = FindCurrentByName(rest);
  int16_t answer = 0;
  if (program == nullptr)
    ReportCheckError(HostFormat("what is %s", key));
  else
    answer = CheckQuillet(program, user, rest, nested);
  if (Work.failed != 0) answer = 0;

  // The outermost check leaves CurrentKey at the program it ran (or none);
  // a nested one hands the outer run back exactly as it found it, with its
  // own failure added to the outer check's.
  if (nested) {
    Model.CurrentKey = outerKey;
    Work.WorkTop = outerTop;
    Work.floor = outerFloor;
    Work.failed = static_cast<int16_t>(outerFailed | Work.failed);
  }
  return answer;
}

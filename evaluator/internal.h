// What the evaluator's own files share: the work stack's two operations, the
// run loop, the run form and the system variables. Other folders use evaluator/evaluator.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "evaluator/evaluator.h"
#include "evaluator/operators.h"  // Truth, Apply, Inside

// Pops a value off the whole work stack (the outermost check's frame); with a
// destination an empty stack is reported in the running check and yields
// -99. The run loops pop in their own frames.
int32_t WorkPop(int32_t* destination);
// An error of the running check, the catalogue's row filled in with its
// arguments (a name, and MSG_BUDGET's number): its audit entry, and the
// outermost check (Work.check) fails; only its first error is written.
void ReportCheckError(MessageId row, const char* name);
void ReportCheckError(MessageId row, const char* name, int32_t number);
// Hands the tools' hook an event of a traced check, if a tool set one; called
// only where the trace writes, and only while it is on.
void TraceEvent(const QlToolsEvent& event);
// The ends of the traced checks nested in the word that ran last, whose run
// of code words traces on: each check begun inside the running Quillet's
// check and not yet ended ends now with answer (what the word pushed, or 0
// when the check failed).
void TraceNestedEnds(int32_t answer);
// The report of a pop from the empty stack, by CurrentKey; yields -99.
int32_t EmptyStackPop();

// Whether the program has a run form for its code words as they are now: the
// evaluator's guard, checked at every check. The compiler drops the run form
// (runWords 0) when it appends a word, since a reload can bring the count
// back to the one the run form was made from.
inline bool HasRunForm(const KeyProgram* quillet) {
  return quillet->runWords > 0 && quillet->runAfter == quillet->count;
}
// RunCost of the program's code words, over the string stack as it stands.
int32_t ProgramCost(const KeyProgram* quillet);
// What a run of the program costs against the check's budget: kept since it
// was readied for checks, else counted now, in fewer steps than a run of its
// code words takes.
inline int32_t RunCostOf(const KeyProgram* quillet) {
  return quillet->runCost > 0 ? quillet->runCost : ProgramCost(quillet);
}
// Runs the program's run form (which it has) in the frame above floor, for a
// check without the debug trace, and gives the answer; leaves the program's
// pc at its end and WorkTop at the floor, as a run of its code words that
// ends with one value does.
int16_t RunForm(KeyProgram* quillet, int16_t user, int16_t floor);
// The usual check: outermost, without the trace, of a key (not null) whose
// Quillet compiled, has a run form and fits the work stack: the Quillet
// found, the check started, the Quillet on the chain, its run form run and
// the answer given (runform.cpp). Any other key goes to CheckOtherKey.
int16_t CheckUsualKey(int16_t user, const char* key);
// Any check that is not the usual one, as _QL_PSUEDOKEY takes it (pseudokey.cpp).
int16_t CheckOtherKey(int16_t user, const char* key);

// Whether the program may take the usual check: it compiled, has a run form
// and fits the work stack (the room test for the outermost frame, whose
// floor is -1).
inline bool TakesUsualCheck(const KeyProgram* program) {
  return program->faulty == 0 && HasRunForm(program) && program->count <= Work.MaxCodeCount &&
         program->count <= Work.slots;
}

// The bytes of a key of 1 to 16 bytes as two words: its first eight and its
// last eight (the same word for up to eight; fewer than eight read by two
// loads that may overlap), nothing outside the key read.
struct KeyBytes {
  uint64_t first;
  uint64_t last;
  bool operator==(const KeyBytes&) const = default;
};
template <typename Half>
[[gnu::always_inline]] inline uint64_t EndLoads(const char* p, size_t count) {
  Half first = 0;
  Half last = 0;
  std::memcpy(&first, p, sizeof(Half));
  std::memcpy(&last, p + count - sizeof(Half), sizeof(Half));
  return uint64_t{first} | (uint64_t{last} << (8 * (count - sizeof(Half))));
}
[[gnu::always_inline]] inline uint64_t WordOf(const char* p, size_t count) {
  if (count >= 8) return EndLoads<uint64_t>(p, 8);
  if (count >= 4) return EndLoads<uint32_t>(p, count);
  if (count >= 2) return EndLoads<uint16_t>(p, count);
  return static_cast<unsigned char>(p[0]);
}
[[gnu::always_inline]] inline KeyBytes KeyWords(const char* key, size_t length) {
  const uint64_t first = WordOf(key, length);
  return {first, length > 8 ? WordOf(key + length - 8, 8) : first};
}

// The key of the last usual check, by its bytes, with the Quillet it found.
// What a key finds depends only on its text, the registry (which only grows)
// and the prefix length, so the same bytes find the same Quillet while those
// are as they were; whether that Quillet may still take the usual check is
// asked at every check, since a reload can change it.
struct UsualKey {
  KeyProgram* quillet;       // null for none
  const ItemList* registry;  // what it was found in
  int16_t count;             // the registry's count then
  int16_t prefixLength;
  uint32_t length;  // bytes of the key, 1 to 16; 0 for none
  KeyBytes bytes;
};
extern UsualKey LastUsual;

// The Quillet of the last usual check, when key (of length bytes) has its
// very bytes, finds what it found and the Quillet may still take the usual
// check; else null.
[[gnu::always_inline]] inline KeyProgram* LastUsualQuillet(const char* key, size_t length) {
  const UsualKey& last = LastUsual;
  // A length that matches is 1 to 16, and the registry it names is not null.
  if (length != last.length) return nullptr;
  const ItemList* registry = Model.KeyRegistry;
  if (KeyWords(key, length) == last.bytes && last.registry == registry && last.count == registry->count &&
      last.prefixLength == Settings.KeyPrefixLength && TakesUsualCheck(last.quillet))
    return last.quillet;
  return nullptr;
}
// The Quillet of a key that may take the usual check, kept as the last usual
// check's when the key has 1 to 16 bytes; else null (pseudokey.cpp).
KeyProgram* FindUsualQuillet(const char* key, size_t length);
// Starts an outermost check whose record is check (pseudokey.cpp).
void StartOutermostCheck(OutermostCheck& check);

// The name a run form's key test last handed the host (a text of the string
// stack), with its index there; forgotten whenever the stack's texts move,
// since the text may then be released and its index hold another. A nested
// check whose key is that very text may take its Quillet from a record kept
// by the index (pseudokey.cpp).
struct AskedName {
  const char* name;
  int32_t index;
};
extern AskedName Asked;

// Runs the program's code words from its first, on the work stack as it stands
// (WorkTop, in the frame above floor), in the outermost check Work.check,
// and leaves WorkTop and the program's pc where the run ended, which is
// behind the first error it met. The loop of every traced check and of
// programs without a run form; the debug trace is tested once per word.
void RunCodeWords(KeyProgram* quillet, int16_t user, int16_t floor);

// The value a system variable without a name (SV_AGE .. SV_DAY, SV_ANSI ..
// SV_CS) pushes for a user: a host fact alone.
int32_t PlainVariableValue(int32_t word, int16_t user);
// The value a named one (SV_CLASS .. SV_PPAGENAME) pushes for the string-stack
// index that the run loop popped for it. SV_KEY may run a nested key check,
// which opens its frame above WorkTop.
int32_t NamedVariableValue(int32_t word, int32_t index, int16_t user);
// Forgets what the system variables keep between checks (the last age).
void ResetVariables();

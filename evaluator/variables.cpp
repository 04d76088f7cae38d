// System variables: facts about the user and the moment, read from the host
// when the opcode runs. Each pushes exactly one value; the named ones first
// pop the string-stack index of their name. The facts themselves are in
// facts.h, which the run form calls one by one.
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/settings.h"
#include "evaluator/facts.h"
#include "evaluator/internal.h"
#include "host/host.h"

namespace facts {

AgeMemo LastAge{{}, -1, 0};

// Whole years since the birth date, the birthday itself counting as reached;
// computed in 16 bits and sign-extended. A birth date that does not hold three
// numbers gives 0: there is no age to compare, and 0 passes no age limit.
int32_t AgeOf(const char (&field)[sizeof(HostAccount::birthdate)], int32_t date) {
  const auto birthdate = Terminated(field);
  int month = 0;
  int day = 0;
  int year = 0;
  if (HostScanDate(birthdate.text, &month, &day, &year) != 3) return 0;
  const DateParts today = DateOf(date);
  return AgeOnDay(month, day, year, today.year, today.month, today.day);
}

[[gnu::noinline]] int32_t AgeAnew(const HostAccount* account, int32_t date) {
  std::memcpy(LastAge.birthdate, account->birthdate, sizeof LastAge.birthdate);
  LastAge.date = date;
  LastAge.age = AgeOf(account->birthdate, date);
  return LastAge.age;
}

}  // namespace facts

// A named variable's answer for the string-stack index of its name. An index
// that names no text on the string stack (only a hand-made program has one)
// answers 0 without any test, so nothing outside the stack is read.
int32_t NamedVariableValue(int32_t word, int32_t index, int16_t user) {
  const char* name = StringAt(index);
  if (name == nullptr) return 0;
  return facts::NamedFact(word, name, user);
}

void ResetVariables() { facts::LastAge = facts::AgeMemo{{}, -1, 0}; }

int32_t PlainVariableValue(int32_t word, int16_t user) { return facts::PlainFact(word, user); }

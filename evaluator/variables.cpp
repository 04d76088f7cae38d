// System variables: facts about the user and the moment, read from the host
// when the opcode runs. Each pushes exactly one value; the named ones first
// pop the string-stack index of their name.
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "evaluator/internal.h"
#include "host/host.h"
#include "shell/shell.h"

namespace {

// A fixed-size text field of a host record, copied with a terminator so that
// no read runs past the field even when it is full.
template <size_t N>
struct FieldText {
  char text[N + 1];
};
template <size_t N>
FieldText<N> Terminated(const char (&field)[N]) {
  FieldText<N> out;
  std::memcpy(out.text, field, N);
  out.text[N] = '\0';
  return out;
}

struct DateParts {
  int32_t year;
  int32_t month;
  int32_t day;
};

// The host's packed date: (year - 1980) * 512 + month * 32 + day.
DateParts DateOf(int32_t date) { return {1980 + date / 512, (date / 32) % 16, date % 32}; }
DateParts Today() { return DateOf(HostToday()); }

// The host's packed time: hour * 2048 + minute * 32 + seconds / 2. Hour and
// minute come from one reading, so a minute that turns over between two
// reads cannot pair one hour with the next hour's minute.
struct TimeParts {
  int32_t hour;
  int32_t minute;
};
TimeParts Now() {
  const int32_t time = HostNow();
  return {time / 2048, (time / 32) % 64};
}

// The full birth year. A year from 0 to 99 is a year of the century that
// puts the birth not after this year: 2000 + year up to this year, else
// 1900 + year (so before 2000 always 1900 + year). A year of 100 or more is
// written whole (03/15/1960). A negative year keeps 1900 + year.
int64_t BirthYear(int year, int32_t thisYear) {
  if (year >= 100) return year;
  if (year >= 0 && 2000 + year <= thisYear) return 2000 + year;
  return int64_t{year} + 1900;
}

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
  // 64-bit on the way so that an absurd year cannot overflow before the cut to 16 bits.
  auto age = static_cast<int16_t>(int64_t{today.year} - BirthYear(year, today.year) - 1);
  if (today.month > month || (today.month == month && today.day >= day))
    age = static_cast<int16_t>(age + 1);
  return age;
}

// The age depends on the birth-date field and the date alone: the last one
// computed is kept with both, and given again while neither has changed, so
// a check of a user who is checked again on the same day reads the field and
// the date but scans nothing.
struct AgeMemo {
  char birthdate[sizeof(HostAccount::birthdate)];
  int32_t date;  // the packed date it was computed for; -1 for none
  int32_t age;
};
AgeMemo LastAge{{}, -1, 0};

int32_t Age() {
  const HostAccount* account = HostUserAccount();
  const int32_t date = HostToday();
  if (date != LastAge.date ||
      std::memcmp(account->birthdate, LastAge.birthdate, sizeof LastAge.birthdate) != 0) {
    std::memcpy(LastAge.birthdate, account->birthdate, sizeof LastAge.birthdate);
    LastAge.date = date;
    LastAge.age = AgeOf(account->birthdate, date);
  }
  return LastAge.age;
}

// The user's entry of a per-user table, sign-extended. A negative user number
// (the host's own console user) and a number the host knows no user for (it
// has no page record) have no entry and read 0, so the table is never read
// outside its users.
int32_t UserTableEntry(const int16_t* table, int16_t user) {
  if (user < 0 || table == nullptr || HostUserPage(user) == nullptr) return 0;
  return table[user];
}

// The page test on one field of the user's page record: "?" passes every name,
// an empty field gives the option's value, else the name must equal it.
int32_t PageTest(const char (&field)[16], const char* name, int16_t whenEmpty) {
  const auto page = Terminated(field);
  if (page.text[0] == '?') return 1;
  if (page.text[0] == '\0') return whenEmpty;
  return HostSameText(page.text, name) ? 1 : 0;
}

int32_t Exempt() {
  const HostFlagsRecord* flags = HostUserConnection()->flagsRecord;
  return flags != nullptr && (flags->flags & HOST_FLAG_EXEMPT) != 0 ? 1 : 0;
}

// The connection's yes/no field that a connection fact reads.
uint8_t HostConnection::*ConnectionFlag(int32_t word) {
  switch (word) {
    case SV_ANSI:
      return &HostConnection::ansi;
    case SV_CSGUI:
      return &HostConnection::csgui;
    case SV_TERMINAL:
      return &HostConnection::terminal;
    case SV_AA:
      return &HostConnection::aa;
    default:
      return &HostConnection::cs;
  }
}

}  // namespace

// A named variable's answer for the string-stack index of its name. An index
// that names no text on the string stack (only a hand-made program has one)
// answers 0 without any test, so nothing outside the stack is read.
int32_t NamedVariableValue(int32_t word, int32_t index, int16_t user) {
  const char* name = StringAt(index);
  if (name == nullptr) return 0;
  switch (word) {
    case SV_CLASS: {
      const auto usrclass = Terminated(HostUserAccount()->usrclass);
      return HostSameText(name, HostClassName(usrclass.text)) ? 1 : 0;
    }
    case SV_KEY:  // may come back into _QL_PSUEDOKEY for a prefixed key
      return HostHasKey(name) != 0 ? 1 : 0;
    case SV_PAGENAME:
    case SV_PPAGENAME: {
      const HostPage* page = HostUserPage(user);
      if (page == nullptr) return 0;
      return word == SV_PAGENAME ? PageTest(page->name, name, Settings.NOPGDEF)
                                 : PageTest(page->parent, name, Settings.NOPPDEF);
    }
    default:
      return 0;
  }
}

void ResetVariables() { LastAge = AgeMemo{{}, -1, 0}; }

int32_t SystemVariableValue(int32_t word, int32_t index, int16_t user) {
  switch (word) {
    case SV_AGE:
      return Age();
    case SV_MALE:
      return HostUserAccount()->sex == 'M' ? 1 : 0;
    case SV_FEMALE:
      return HostUserAccount()->sex == 'F' ? 1 : 0;
    case SV_CREDITS:
      return HostUserAccount()->credits;
    case SV_BAUD:
      return HostUserConnection()->baud;  // unsigned 16-bit, zero-extended
    case SV_DAYS:
      return HostUserAccount()->days;     // unsigned 16-bit, zero-extended
    case SV_CHANNEL:
      return UserTableEntry(HostChannelTable(), user);
    case SV_CHGROUP:
      return UserTableEntry(HostGroupTable(), user);
    case SV_NOW:
    case SV_TIME: {
      const TimeParts t = Now();
      return t.hour * 100 + t.minute;
    }
    case SV_HOUR:
      return Now().hour;
    case SV_MINUTE:
      return Now().minute;
    case SV_TODAY: {
      const DateParts d = Today();
      return (d.year - 1980) * 10000 + d.month * 100 + d.day;
    }
    case SV_YEAR:
      return Today().year;
    case SV_MONTH:
      return Today().month;
    case SV_DATE:
      return Today().day;
    case SV_DAY:
      return HostDayNumber();
    case SV_EXEMPT:
      return Exempt();
    case SV_ANSI:
    case SV_CSGUI:
    case SV_TERMINAL:
    case SV_AA:
    case SV_CS:
      return HostUserConnection()->*ConnectionFlag(word) != 0 ? 1 : 0;
    case SV_CLASS:
    case SV_KEY:
    case SV_PAGENAME:
    case SV_PPAGENAME:
      return NamedVariableValue(word, index, user);
    default:
      return 0;
  }
}

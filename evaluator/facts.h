// The facts the system variables read, one inline function each, shared by
// the run loop's dispatch (variables.cpp) and the run form, which calls each
// fact by itself. Every value is read from the host when it is asked for;
// only the last age is kept (with what it was computed from).
#pragma once

#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/fact_values.h"
#include "compiler/settings.h"
#include "host/host.h"

namespace facts {

// A fixed-size text field of a host record, copied with a terminator so that
// no read runs past the field even when it is full.
template <size_t N>
struct FieldText {
  char text[N + 1];
};
template <size_t N>
inline FieldText<N> Terminated(const char (&field)[N]) {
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
inline DateParts DateOf(int32_t date) { return {1980 + date / 512, (date / 32) % 16, date % 32}; }
inline DateParts Today() { return DateOf(HostToday()); }

// The host's packed time: hour * 2048 + minute * 32 + seconds / 2. Hour and
// minute come from one reading, so a minute that turns over between two
// reads cannot pair one hour with the next hour's minute.
struct TimeParts {
  int32_t hour;
  int32_t minute;
};
inline TimeParts Now() {
  const int32_t time = HostNow();
  return {time / 2048, (time / 32) % 64};
}

// Whole years since the birth date (variables.cpp): a scan of the field.
int32_t AgeOf(const char (&field)[sizeof(HostAccount::birthdate)], int32_t date);

// The age depends on the birth-date field and the date alone: the last one
// computed is kept with both, and given again while neither has changed, so
// a check of a user who is checked again on the same day reads the field and
// the date but scans nothing.
struct AgeMemo {
  char birthdate[sizeof(HostAccount::birthdate)];
  int32_t date;  // the packed date it was computed for; -1 for none
  int32_t age;
};
extern AgeMemo LastAge;
// A new age, kept as the last one (variables.cpp).
int32_t AgeAnew(const HostAccount* account, int32_t date);

inline int32_t Age() {
  const HostAccount* account = HostUserAccount();
  const int32_t date = HostToday();
  if (date != LastAge.date || std::memcmp(account->birthdate, LastAge.birthdate, sizeof LastAge.birthdate) != 0)
      [[unlikely]]
    return AgeAnew(account, date);
  return LastAge.age;
}

// The user's entry of a per-user table, sign-extended. A negative user number
// (the host's own console user) and a number the host knows no user for (it
// has no page record) have no entry and read 0, so the table is never read
// outside its users.
inline int32_t UserTableEntry(const int16_t* table, int16_t user) {
  if (user < 0 || table == nullptr || HostUserPage(user) == nullptr) return 0;
  return table[user];
}

inline int32_t Exempt() {
  const HostFlagsRecord* flags = HostUserConnection()->flagsRecord;
  return flags != nullptr && (flags->flags & HOST_FLAG_EXEMPT) != 0 ? 1 : 0;
}

// The connection's yes/no field that a connection fact reads.
inline uint8_t HostConnection::*ConnectionFlag(FactReads reads) {
  switch (reads) {
    case READS_ANSI: return &HostConnection::ansi;
    case READS_CSGUI: return &HostConnection::csgui;
    case READS_TERMINAL: return &HostConnection::terminal;
    case READS_AA: return &HostConnection::aa;
    default: return &HostConnection::cs;
  }
}

// The value of a system variable without a name (a fact of the opcode list),
// by what its row reads; 0 for any other word. Inline, so that a caller that
// names the fact gets its code alone. Every kind of fact has its case, and a
// new kind stops the build here until it has one.
[[gnu::always_inline]] inline int32_t PlainFact(int32_t word, int16_t user) {
  const FactReads reads = ReadsOf(word);
  switch (reads) {
    case READS_AGE: return Age();
    case READS_SEX_M: return HostUserAccount()->sex == 'M' ? 1 : 0;
    case READS_SEX_F: return HostUserAccount()->sex == 'F' ? 1 : 0;
    case READS_CREDITS: return HostUserAccount()->credits;
    case READS_BAUD: return HostUserConnection()->baud;  // unsigned 16-bit, zero-extended
    case READS_DAYS: return HostUserAccount()->days;     // unsigned 16-bit, zero-extended
    case READS_CHANNEL: return UserTableEntry(HostChannelTable(), user);
    case READS_CHGROUP: return UserTableEntry(HostGroupTable(), user);
    case READS_CLOCK:
    case READS_HOUR:
    case READS_MINUTE: {
      const TimeParts t = Now();
      return MinuteFact(reads, t.hour, t.minute);
    }
    case READS_TODAY:
    case READS_YEAR:
    case READS_MONTH:
    case READS_DATE: {
      const DateParts d = Today();
      return DayFact(reads, d.year, d.month, d.day, 0);  // these read no weekday
    }
    case READS_WEEKDAY: return HostDayNumber();  // the host's day number for its date
    case READS_EXEMPT: return Exempt();
    case READS_ANSI:
    case READS_CSGUI:
    case READS_TERMINAL:
    case READS_AA:
    case READS_CS: return HostUserConnection()->*ConnectionFlag(reads) != 0 ? 1 : 0;
    case READS_CLASS:  // the name tests: NamedFact
    case READS_KEY:
    case READS_PAGE:
    case READS_PARENT_PAGE:
    case READS_NOTHING: return 0;
  }
  return 0;
}

// The page test on one field of the user's page record.
inline int32_t PageTest(const char (&field)[16], const char* name, int16_t whenEmpty) {
  const auto page = Terminated(field);
  return PageTestOf(
      page.text[0], [&] { return HostSameText(page.text, name) != 0; }, whenEmpty);
}

// The value of a named system variable (a name test of the opcode list) for
// its name, which is a text of the string stack. A key test may come back
// into _QL_PSUEDOKEY for a prefixed key.
[[gnu::always_inline]] inline int32_t NamedFact(int32_t word, const char* name, int16_t user) {
  const FactReads reads = ReadsOf(word);
  switch (reads) {
    case READS_CLASS: {
      const auto usrclass = Terminated(HostUserAccount()->usrclass);
      return HostSameText(name, HostClassName(usrclass.text)) ? 1 : 0;
    }
    case READS_KEY: return HostHasKey(name) != 0 ? 1 : 0;
    case READS_PAGE:
    case READS_PARENT_PAGE: {
      const HostPage* page = HostUserPage(user);
      if (page == nullptr) return 0;
      return reads == READS_PAGE ? PageTest(page->name, name, Settings.NOPGDEF)
                                 : PageTest(page->parent, name, Settings.NOPPDEF);
    }
    default:  // the facts without a name: PlainFact
      return 0;
  }
}

}  // namespace facts

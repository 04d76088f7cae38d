// What each fact means, once: the value of every fact the opcode list's
// reads column names, from the plain values it is made of (a date, a time of
// day, a birth date's three numbers, a page field). The module computes its
// facts with these, and the workbench's analysis models them with the same,
// so the two cannot differ on the weekday of a date or the age on a day.
//
// SubjectOf names every kind of fact and has no default, so a new kind stops
// the build there; the asserts at the end hold every fact of the clock to
// its row's range, so one whose value is not written here stops it too.
//
// A pure header: no state, nothing to link.
#pragma once

#include <cstdint>

#include "compiler/opcodes.h"
#include "host/calendar.h"

// Whom or what a fact is about: the user, the time of day, or the date.
enum FactSubject : int8_t { SUBJECT_USER, SUBJECT_MINUTE, SUBJECT_DAY, SUBJECT_NONE };

constexpr FactSubject SubjectOf(FactReads reads) {
  switch (reads) {
    case READS_AGE:  // the birth date on the day: the user's, though it changes with the date
    case READS_SEX_M:
    case READS_SEX_F:
    case READS_CREDITS:
    case READS_BAUD:
    case READS_DAYS:
    case READS_CHANNEL:
    case READS_CHGROUP:
    case READS_ANSI:
    case READS_CSGUI:
    case READS_EXEMPT:
    case READS_TERMINAL:
    case READS_AA:
    case READS_CS:
    case READS_CLASS:
    case READS_KEY:
    case READS_PAGE:
    case READS_PARENT_PAGE: return SUBJECT_USER;
    case READS_CLOCK:
    case READS_HOUR:
    case READS_MINUTE: return SUBJECT_MINUTE;
    case READS_TODAY:
    case READS_YEAR:
    case READS_MONTH:
    case READS_DATE:
    case READS_WEEKDAY: return SUBJECT_DAY;
    case READS_NOTHING: return SUBJECT_NONE;
  }
  return SUBJECT_NONE;
}
constexpr FactSubject SubjectOfWord(int32_t word) { return SubjectOf(ReadsOf(word)); }

// ---- The age on a day -----------------------------------------------------------

// The full birth year of a birth date's year. A year from 0 to 99 is a year
// of the century that puts the birth not after this year: 2000 + year up to
// this year, else 1900 + year (so before 2000 always 1900 + year). A year of
// 100 or more is written whole (03/15/1960). A negative year keeps 1900 + year.
constexpr int64_t FullBirthYear(int64_t year, int64_t thisYear) {
  if (year >= 100) return year;
  if (year >= 0 && 2000 + year <= thisYear) return 2000 + year;
  return year + 1900;
}

// Whole years from a birth date (month, day, year as written) to a date, the
// birthday itself counting as reached; computed in 16 bits and sign-extended.
// 64-bit on the way so that an absurd year cannot overflow before the cut.
constexpr int32_t AgeOnDay(int64_t birthMonth, int64_t birthDay, int64_t birthYear, int32_t year, int32_t month,
                           int32_t day) {
  auto age = static_cast<int16_t>(int64_t{year} - FullBirthYear(birthYear, year) - 1);
  if (month > birthMonth || (month == birthMonth && day >= birthDay)) age = static_cast<int16_t>(age + 1);
  return age;
}

// ---- The clock ---------------------------------------------------------------------

// The value of a fact of the time of day.
[[gnu::always_inline]] constexpr int32_t MinuteFact(FactReads reads, int32_t hour, int32_t minute) {
  switch (reads) {
    case READS_CLOCK: return hour * 100 + minute;
    case READS_HOUR: return hour;
    case READS_MINUTE: return minute;
    default: return 0;  // no fact of the time of day
  }
}

// The value of a fact of the date; weekday is the host's day number for it.
[[gnu::always_inline]] constexpr int32_t DayFact(FactReads reads, int32_t year, int32_t month, int32_t day,
                                                 int32_t weekday) {
  switch (reads) {
    case READS_TODAY: return (year - 1980) * 10000 + month * 100 + day;
    case READS_YEAR: return year;
    case READS_MONTH: return month;
    case READS_DATE: return day;
    case READS_WEEKDAY: return weekday;
    default: return 0;  // no fact of the date
  }
}

// ---- The page tests ------------------------------------------------------------------

// The page test on one page field: a field that begins with '?' passes every
// name, an empty field gives the option's value (NOPGDEF or NOPPDEF), else
// the name must equal the field (ignoring case: sameName, asked only then).
template <typename SameName>
[[gnu::always_inline]] constexpr int32_t PageTestOf(char first, SameName sameName, int32_t whenEmpty) {
  if (first == '?') return 1;
  if (first == '\0') return whenEmpty;
  return sameName() ? 1 : 0;
}

namespace fact_values_detail {
// Every fact of the clock spans its row's range: its least value at the
// first minute and day the host can give, its greatest at the last.
constexpr bool ClockFactsSpanTheirRanges() {
  for (const OpcodeInfo& row : kOpcodes) {
    const FactSubject subject = SubjectOf(row.reads);
    if (row.role != ROLE_FACT || subject == SUBJECT_USER) continue;
    const int64_t low = subject == SUBJECT_MINUTE ? MinuteFact(row.reads, 0, 0) : DayFact(row.reads, 1980, 1, 1, 0);
    const int64_t high =
        subject == SUBJECT_MINUTE ? MinuteFact(row.reads, 23, 59) : DayFact(row.reads, 2107, 12, 31, 6);
    if (subject == SUBJECT_NONE || low != row.low || high != row.high) return false;
  }
  return true;
}
}  // namespace fact_values_detail
static_assert(fact_values_detail::ClockFactsSpanTheirRanges(),
              "every fact of the clock has its value in MinuteFact or DayFact, spanning its row's low to high");

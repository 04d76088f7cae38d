// The calendar the host's clock and every model of it share: leap years and
// the day of the week of a date, as pure functions. The host's day number is
// WeekdayOf its date; the module reads that number, and the workbench's
// analysis computes it for any date with the same function.
//
// A pure header: no state, nothing to link.
#pragma once

#include <cstdint>

constexpr bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The day of the week of a date of the Gregorian calendar, 0 for Sunday
// (Sakamoto's rule).
constexpr int32_t WeekdayOf(int32_t year, int32_t month, int32_t day) {
  constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int32_t y = month < 3 ? year - 1 : year;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7;
}

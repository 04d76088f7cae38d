// The calendar and the ages the host can give: the days of 1980 to 2107,
// their weekdays and texts, and the age a birth date gives on a day.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "compiler/fact_values.h"

namespace analysis {

namespace {

// Days before 1 January of each year from 1980, and one more for the end.
const std::vector<int>& YearStarts() {
  static const std::vector<int> starts = [] {
    std::vector<int> s;
    int n = 0;
    for (int y = kFirstYear; y <= kLastYear + 1; ++y) {
      s.push_back(n);
      n += IsLeapYear(y) ? 366 : 365;
    }
    return s;
  }();
  return starts;
}

}  // namespace

int DayCount() { return YearStarts().back(); }

int MonthDays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int DayIndex(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > MonthDays(year, month))
    return -1;
  int n = YearStarts()[static_cast<size_t>(year - kFirstYear)];
  for (int m = 1; m < month; ++m) n += MonthDays(year, m);
  return n + day - 1;
}

void DayOfIndex(int index, int* year, int* month, int* day) {
  const std::vector<int>& starts = YearStarts();
  const auto it = std::upper_bound(starts.begin(), starts.end(), index) - 1;
  *year = kFirstYear + static_cast<int>(it - starts.begin());
  int rest = index - *it;
  *month = 1;
  while (rest >= MonthDays(*year, *month)) rest -= MonthDays(*year, (*month)++);
  *day = rest + 1;
}

int Weekday(int year, int month, int day) { return WeekdayOf(year, month, day); }

std::string ClockText(int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
  return text;
}

std::string DateText(int index) {
  int y, m, d;
  DayOfIndex(index, &y, &m, &d);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

int32_t AgeOn(const std::string& birthdate, int year, int month, int day) {
  int parts[3] = {0, 0, 0};
  size_t part = 0;
  bool digits = false;
  for (char c : birthdate) {
    if (c == '/' && part < 2 && digits) {
      ++part;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + (c - '0');
      digits = true;
    } else {
      return 0;
    }
  }
  if (part != 2 || !digits) return 0;
  return AgeOnDay(parts[0], parts[1], parts[2], year, month, day);
}

void AgeBounds(int year, int month, int day, int32_t* low, int32_t* high) {
  // Born 01/01/0100 at the oldest; 12/31/9999 at the youngest, not yet
  // reached but on the 31st of December.
  *high = year - 100;
  *low = year - 9999 - (month == 12 && day == 31 ? 0 : 1);
}

bool BirthdateFor(int32_t age, int year, int month, int day, std::string* birthdate) {
  char text[16];
  const int64_t born = int64_t{year} - age;
  if (born >= 100 && born <= 9999) {
    std::snprintf(text, sizeof text, "01/01/%04d", static_cast<int>(born));
  } else if (born == 10000 && !(month == 12 && day == 31)) {
    std::snprintf(text, sizeof text, "12/31/9999");
  } else {
    return false;
  }
  *birthdate = text;
  return AgeOn(*birthdate, year, month, day) == age;
}

}  // namespace analysis

// Pictures of who gets in when: the week grid of a key (`week`) and one HTML
// page of the whole board (`report`).
//
// A week is taken from the module's own answers: every user's key check at
// every moment at which the answer can change. The clock facts a Quillet
// reads tell those moments: the date facts ($DAY, $TODAY, $AGE, ...) change
// at midnight, $HOUR at each hour, $NOW, $TIME and $MINUTE at each minute; a
// Quillet that tests another's key reads what that one reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/workbench/session.h"

namespace workbench {

struct ModuleDump;

constexpr int kWeekMinutes = 7 * 24 * 60;

// The finest clock step a key's answer can change at, in minutes: 1, 60, or
// 1440 (at midnight only). Unknown code (words that are no opcode, a key
// test of a name built at run time) counts as changing every minute.
int ClockStep(const std::string& key, const std::string& keyPrefix, const ModuleDump& dump);

// One day of a week: its date and the day of the week (0 Sunday).
struct WeekDay {
  int year = 0, month = 0, day = 0, weekday = 0;
  std::string Date() const;  // "YYYY-MM-DD"
};

// A week of answers, minute by minute, for some users.
struct WeekAnswers {
  std::string key;
  std::vector<WeekDay> days;  // seven
  std::vector<int16_t> users;
  std::vector<std::vector<bool>> pass;  // pass[u][minute of the week]
  int clockStep = 1;
};

// The seven days from the given date ("YYYY-MM-DD"; "" for the host's day);
// false with a message when it is no date or the week leaves the clock's
// range.
bool WeekFrom(const std::string& from, std::vector<WeekDay>* days, std::string* error);
// Every user's answer for key at every minute of the week, each asked of the
// module at the moments its clock step allows, quietly. Leaves the clock at
// the host's moment.
WeekAnswers AskWeek(const Session& session, const std::string& key, const std::vector<WeekDay>& days,
                    const std::vector<int16_t>& users, int clockStep);

// Every user's number, in order; and 0 .. n-1, the indices of n users.
std::vector<int16_t> EveryUser();
std::vector<size_t> Indices(size_t n);

// One cell of the grid: the answers from its first minute on.
struct WeekCell {
  int passAtStart = 0;  // users who pass at its first minute
  int fewest = 0, most = 0;
  // Minutes (from the cell's start) at which some user's answer changes,
  // with the count of users passing from then on.
  std::vector<std::pair<int, int>> changes;
};
// The cell of `step` minutes that begins at the given minute of the week,
// over the given users (indices into answers.users).
WeekCell CellOf(const WeekAnswers& answers, const std::vector<size_t>& users, int start, int step);

// "HH:MM" of a minute of the day.
std::string ClockText(int minuteOfDay);
const char* WeekdayName(int weekday);  // "Sunday"

// Text made safe for HTML: &, <, >, " and ' as character references, control
// bytes shown as the host shows them on a terminal ("\x1b", "\n"), and bytes
// that are no UTF-8 as U+FFFD. Every outside text on the page goes through it.
std::string HtmlText(const std::string& text);

// The page of the whole board, as one HTML document written to out as it
// is made; its size in *bytes; false with a message when the module does not
// answer. What it shows one by one is bounded (see report.cpp).
bool WriteBoardPage(const Session& session, FILE* out, size_t* bytes, std::string* error);

// The mark of a cell in which some answer changes inside it, in every grid.
constexpr char kChangeMark = '~';

// The commands: the key's week for the users (none: every user; "all" too),
// from the date ("" for the host's day), in cells of step minutes (60 or 30),
// in format text, csv or json. The report to the file ("" or "-" for
// standard output), a relative path taken from the host directory as every
// path of the command line is (startDirectory is no longer read).
int RunWeek(const Session& session, const std::string& key, const std::vector<std::string>& users,
            const std::string& from, int step, OutputFormat format);
int RunReport(const Session& session, const std::string& startDirectory, const std::string& out);

}  // namespace workbench

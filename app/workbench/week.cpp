// week: a key's answers over the seven days from a date, asked of the module
// at every moment at which they can change, and shown as a grid of days by
// hours (or half hours): one user's answers, or the count of users passing.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/common/format.h"
#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/module_view.h"
#include "app/workbench/picture.h"
#include "app/workbench/records.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

// The finest step at which the facts a program reads change, and the
// Quillets whose keys it tests; false when its code cannot be read for sure.
bool ReadsClock(const std::vector<int32_t>& code, const std::vector<std::string>& strings, int* step,
                std::vector<std::string>* keys) {
  const Expression e = Rebuild(code);
  if (!e.strays.empty()) return false;
  for (const Node& node : e.nodes) {
    switch (node.word) {
      case SV_NOW:
      case SV_TIME:
      case SV_MINUTE: *step = 1; break;
      case SV_HOUR: *step = std::min(*step, 60); break;
      case SV_KEY: {
        const Node& kid = e.nodes[static_cast<size_t>(node.kids[0])];
        if (kid.word != OP_PUSHSTR || kid.operand < 0 || static_cast<size_t>(kid.operand) >= strings.size())
          return false;
        keys->push_back(strings[static_cast<size_t>(kid.operand)]);
        break;
      }
      default: break;  // date facts and the user's own facts hold for the whole day
    }
  }
  return true;
}

}  // namespace

// Walks from the key through the Quillets it tests, directly or through others, and keeps the
// finest step found: 1440, 60 or 1 minutes. A Quillet that reads the hour and tests another that
// reads the minute gives 1. A key that reaches no clock fact keeps 1440, so one question a day is
// enough.
int ClockStep(const std::string& key, const std::string& keyPrefix, const ModuleDump& dump) {
  // Keys with the prefix are Quillets (an empty prefix makes every key one);
  // each Quillet reached is read once.
  int step = 24 * 60;
  std::set<std::string> seen;
  std::vector<std::string> pending{key};
  // Nothing is finer than a minute, so the walk ends as soon as the step is 1, with names perhaps
  // still pending.
  while (!pending.empty() && step > 1) {
    const std::string name = pending.back();
    pending.pop_back();
    if (!StartsWithIgnoringCase(name, keyPrefix)) continue;  // a key the user holds or not
    const std::string quillet = UpperCased(name.substr(keyPrefix.size()));
    // Quillets may test each other's keys in a circle; a name already seen is dropped, or the walk
    // would not end. Names are compared in upper case, so two spellings count as one.
    if (!seen.insert(quillet).second) continue;
    const CompiledQuillet* compiled = dump.Find(quillet);
    if (compiled == nullptr) continue;  // no Quillet of that name: it locks, always
    if (!ReadsClock(compiled->code, dump.strings, &step, &pending)) return 1;
  }
  return step;
}

// Ten characters with the month and day padded by zeros, as in "1995-03-18", the form WeekFrom
// also takes.
std::string WeekDay::Date() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

const char* WeekdayName(int weekday) {
  static const char* const kNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return kNames[((weekday % 7) + 7) % 7];
}

// Minute 1110 gives "18:30"; the hour wraps at 24, so minute 1440 gives "00:00".
std::string ClockText(int minuteOfDay) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60 % 24, minuteOfDay % 60);
  return text;
}

// Fills days with seven dates in a row, starting at from, or at the host's today when from is
// empty. On false, error is set; days is untouched by a bad date, but may be partly filled when
// the week runs past the last year.
bool WeekFrom(const std::string& from, std::vector<WeekDay>* days, std::string* error) {
  std::tm first{};
  if (from.empty()) {
    // The date is packed in one number: the day in the low five bits, the month in the next four,
    // the years since 1980 above them. 7794 is 15 * 512 + 3 * 32 + 18, so 1995-03-18. A tm counts
    // years from 1900 and months from 0, hence the subtractions.
    const unsigned today = HostToday();
    first.tm_year = static_cast<int>(1980 + today / 512) - 1900;
    first.tm_mon = static_cast<int>(today / 32 % 16) - 1;
    first.tm_mday = static_cast<int>(today % 32);
  } else {
    std::string why;
    // The length test holds the input to a bare date, since a week starts at midnight; the
    // parser's own reason is dropped for one message that shows the form wanted.
    if (from.size() != 10 || !ParseMoment(from, &first, &why)) {
      *error = "bad --from \"" + from + "\": give a date YYYY-MM-DD, e.g. 1995-03-18";
      return false;
    }
  }
  days->clear();
  for (int d = 0; d < 7; ++d) {
    std::tm day{};
    day.tm_year = first.tm_year;
    day.tm_mon = first.tm_mon;
    // May run past the month's end, such as March 34; timegm below turns that into April 3 and
    // also fills in tm_wday, which the grid needs.
    day.tm_mday = first.tm_mday + d;
    day.tm_hour = 12;
    timegm(&day);  // a day past the month's end moves into the next month
    // Tested for each day after the carry, because a week can begin in range and leave it: from
    // 2107-12-28 the fifth day is 2108-01-01.
    if (day.tm_year + 1900 > 2107) {
      *error = "the week from " + from + " runs past 2107, the last year the host's clock holds";
      return false;
    }
    days->push_back(WeekDay{day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, day.tm_wday});
  }
  return true;
}

WeekAnswers AskWeek(const Session& session, const std::string& key, const std::vector<WeekDay>& days,
                    const std::vector<int16_t>& users, int clockStep) {
  WeekAnswers answers;
  answers.key = key;
  answers.days = days;
  answers.users = users;
  answers.clockStep = clockStep;
  answers.pass.assign(users.size(), std::vector<bool>(kWeekMinutes, false));
  for (size_t d = 0; d < days.size(); ++d) {
    const WeekDay& day = days[d];
    // The day's moments, made once for every user.
    std::vector<std::tm> moments;
    for (int minute = 0; minute < 24 * 60; minute += clockStep)
      moments.push_back(HostMoment(day.year, day.month, day.day, minute / 60, minute % 60));
    // One day at a time, so that what the module records stays small; one
    // user's whole day after another's, so that what the module keeps of the
    // last user checked (the age of the day) serves the next check.
    Record(true, [&] {
      for (size_t u = 0; u < users.size(); ++u)
        for (size_t i = 0; i < moments.size(); ++i) {
          HostSetClock(moments[i]);
          if (HostCheckKey(users[u], key.c_str()) == 0) continue;
          const int at = static_cast<int>(d) * 24 * 60 + static_cast<int>(i) * clockStep;
          const int end = std::min(at + clockStep, static_cast<int>(d + 1) * 24 * 60);
          std::vector<bool>& row = answers.pass[u];
          std::fill(row.begin() + at, row.begin() + end, true);  // whole words at a time
        }
    });
  }
  RestoreHostMoment(session.setup);
  return answers;
}

// Users are numbered from 0 without gaps up to the host's count; an empty user database gives an
// empty list.
std::vector<int16_t> EveryUser() {
  std::vector<int16_t> users(static_cast<size_t>(HostUserCount()));
  std::iota(users.begin(), users.end(), int16_t{0});
  return users;
}

// The places 0 to n - 1, used to pick every user of a WeekAnswers; CellOf takes places, not user
// numbers.
std::vector<size_t> Indices(size_t n) {
  std::vector<size_t> indices(n);
  std::iota(indices.begin(), indices.end(), size_t{0});
  return indices;
}

WeekCell CellOf(const WeekAnswers& answers, const std::vector<size_t>& users, int start, int step) {
  WeekCell cell;
  auto countAt = [&](int minute) {
    int count = 0;
    for (size_t u : users) count += answers.pass[u][static_cast<size_t>(minute)] ? 1 : 0;
    return count;
  };
  auto changedAt = [&](int minute) {
    for (size_t u : users)
      if (answers.pass[u][static_cast<size_t>(minute)] != answers.pass[u][static_cast<size_t>(minute - 1)]) return true;
    return false;
  };
  cell.passAtStart = cell.fewest = cell.most = countAt(start);
  // Answers change only where the clock step begins a span of them.
  const int every = std::max(answers.clockStep, 1);
  for (int m = (start / every + 1) * every; m < start + step; m += every) {
    if (!changedAt(m)) continue;
    const int count = countAt(m);
    cell.changes.emplace_back(m - start, count);
    cell.fewest = std::min(cell.fewest, count);
    cell.most = std::max(cell.most, count);
  }
  return cell;
}

namespace {

using Json = nlohmann::ordered_json;

// The printers share this. The step must divide 60 evenly, because the text grid groups its cells
// by the hour.
struct Grid {
  WeekAnswers answers;
  std::vector<size_t> all;  // every user of the answers
  int step = 60;
  bool one = false;  // one user's answers, else counts
  int Cells() const { return 24 * 60 / step; }
  // Turns a day and a cell into a minute of the week: day 2, cell 5 with a step of 30 starts at
  // 2880 + 150 = 3030. The cell is worked out anew on each call.
  WeekCell Cell(int day, int cell) const { return CellOf(answers, all, day * 24 * 60 + cell * step, step); }
};

const char* StepWord(int step) { return step == 60 ? "hour" : step == 30 ? "half hour" : "cell"; }

// The widths of the text grid: every cell is as wide as its widest text (a
// glyph for one user, else the count and a mark, with a blank between
// counts); an hour is at least as wide as its label, and hours stand apart.
struct TextLayout {
  // Members are initialized in the order declared here, and the later ones are computed from the
  // earlier, so this order must stay as it is.
  int users, digits, perHour, cellWidth, inner, hourWidth, block, gap;

  // For 120 users by half hours: 3 digits, cells 4 wide, an hour of 2 * 4 + 1 = 9 columns and a
  // gap of 2. For one user by hours the cell is 1 wide, but the block is 2, the width of the
  // hour's label.
  explicit TextLayout(const Grid& grid)
      : users(static_cast<int>(grid.all.size())),
        digits(static_cast<int>(std::to_string(users).size())),
        perHour(60 / grid.step),
        cellWidth(grid.one ? 1 : digits + 1),
        inner(grid.one ? 0 : 1),
        hourWidth(perHour * cellWidth + (perHour - 1) * inner),
        block(std::max(2, hourWidth)),
        gap(perHour > 1 ? 2 : 1) {}
};

std::string TitleLine(const Grid& grid, int users) {
  std::string title = grid.answers.key + " for ";
  if (grid.one)
    title += UserName(grid.answers.users[0]);
  else
    title += std::to_string(users) + " user" + (users == 1 ? "" : "s") + ", the count who pass";
  title += ", the week from " + std::string(WeekdayName(grid.answers.days[0].weekday)) + " " +
           grid.answers.days[0].Date() + " 00:00, one cell a" + (grid.step == 60 ? "n " : " ") + StepWord(grid.step);
  return HostEscapeText(title);
}

// The eight blanks match the width of the label DayLine puts before its cells; if one changes, the
// other must too, or the hours no longer stand over their columns.
std::string HoursLine(const TextLayout& layout) {
  std::string header(8, ' ');
  for (int hour = 0; hour < 24; ++hour) {
    char label[8];
    std::snprintf(label, sizeof label, "%02d", hour);
    header += label + std::string(static_cast<size_t>(layout.block - 2 + layout.gap), ' ');
  }
  while (!header.empty() && header.back() == ' ') header.pop_back();
  return header;
}

// A cell's text and its colour (null: none).
std::string CellText(const Grid& grid, const TextLayout& layout, const WeekCell& cell, const char** paint) {
  if (grid.one) {
    *paint = !cell.changes.empty() ? kYellow : cell.passAtStart > 0 ? kGreen : kRed;
    return !cell.changes.empty() ? std::string(1, kChangeMark) : cell.passAtStart > 0 ? "#" : ".";
  }
  char count[16];
  std::snprintf(count, sizeof count, "%*d", layout.digits, cell.passAtStart);
  *paint = !cell.changes.empty()              ? kYellow
           : cell.passAtStart == 0            ? kRed
           : cell.passAtStart == layout.users ? kGreen
                                              : nullptr;
  return std::string(count) + (cell.changes.empty() ? ' ' : kChangeMark);
}

std::string DayLine(const Grid& grid, const TextLayout& layout, size_t d, bool colour) {
  const WeekDay& day = grid.answers.days[d];
  char label[16];
  // Three letters of the weekday, a blank, two digits of the day and two blanks: eight columns, as
  // in HoursLine.
  std::snprintf(label, sizeof label, "%.3s %02d  ", WeekdayName(day.weekday), day.day);
  std::string line = label;
  for (int c = 0; c < grid.Cells(); ++c) {
    const char* paint = nullptr;
    const std::string text = CellText(grid, layout, grid.Cell(static_cast<int>(d), c), &paint);
    // The colour codes go around the finished text and take no columns on screen, so the widths
    // are reckoned without them.
    line += colour && paint != nullptr ? std::string(paint) + text + kPlain : text;
    // Inside an hour only the inner blank follows a cell; after its last cell the line is filled
    // up to the block's width, then the gap.
    if ((c + 1) % layout.perHour != 0)
      line += std::string(static_cast<size_t>(layout.inner), ' ');
    else
      line += std::string(static_cast<size_t>(layout.block - layout.hourWidth + layout.gap), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void PrintText(const Grid& grid) {
  const bool colour = ColourWanted();
  const TextLayout layout(grid);
  std::printf("%s\n", TitleLine(grid, layout.users).c_str());
  std::printf("%s\n", HoursLine(layout).c_str());
  for (size_t d = 0; d < grid.answers.days.size(); ++d) std::printf("%s\n", DayLine(grid, layout, d, colour).c_str());
  const std::string unit = StepWord(grid.step);
  if (grid.one)
    std::printf(
        "# passes the whole %s, . locked the whole %s, ~ the answer changes inside "
        "the %s (--format json gives the minutes)\n",
        unit.c_str(), unit.c_str(), unit.c_str());
  else
    std::printf(
        "N: the users who pass at the start of the %s; ~ some answer changes inside the "
        "%s (--format json gives the minutes)\n",
        unit.c_str(), unit.c_str());
}

void PrintJsonGrid(const Grid& grid) {
  Json users = Json::array();
  for (int16_t user : grid.answers.users) users.push_back(Json{{"user", UserName(user)}, {"number", user}});
  Json days = Json::array();
  for (size_t d = 0; d < grid.answers.days.size(); ++d) {
    const WeekDay& day = grid.answers.days[d];
    Json cells = Json::array();
    for (int c = 0; c < grid.Cells(); ++c) {
      const WeekCell cell = grid.Cell(static_cast<int>(d), c);
      Json item{{"at", ClockText(c * grid.step)}};
      Json changes = Json::array();
      if (grid.one) {
        item["result"] = AnswerWord(cell.passAtStart > 0);
        for (const auto& [minute, count] : cell.changes)
          changes.push_back(Json{{"at", ClockText(c * grid.step + minute)}, {"result", AnswerWord(count > 0)}});
      } else {
        item["pass"] = cell.passAtStart;
        item["fewest"] = cell.fewest;
        item["most"] = cell.most;
        for (const auto& [minute, count] : cell.changes)
          changes.push_back(Json{{"at", ClockText(c * grid.step + minute)}, {"pass", count}});
      }
      item["changes"] = changes;
      cells.push_back(item);
    }
    days.push_back(Json{{"date", day.Date()}, {"day", WeekdayName(day.weekday)}, {"cells", cells}});
  }
  const Json out{{"key", grid.answers.key},
                 {"from", grid.answers.days[0].Date() + " 00:00"},
                 {"step", grid.step},
                 {"users", users},
                 {"days", days}};
  std::printf("%s\n", out.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
}

void PrintCsvGrid(const Grid& grid) {
  PrintCsvRow(grid.one
                  ? std::vector<std::string>{"key", "user", "date", "day", "at", "result", "changes"}
                  : std::vector<std::string>{"key", "users", "date", "day", "at", "pass", "fewest", "most", "changes"});
  const std::string who = grid.one ? UserName(grid.answers.users[0]) : std::to_string(grid.all.size());
  for (size_t d = 0; d < grid.answers.days.size(); ++d) {
    const WeekDay& day = grid.answers.days[d];
    for (int c = 0; c < grid.Cells(); ++c) {
      const WeekCell cell = grid.Cell(static_cast<int>(d), c);
      std::vector<std::string> row{grid.answers.key, who, day.Date(), WeekdayName(day.weekday),
                                   ClockText(c * grid.step)};
      if (grid.one) {
        row.push_back(AnswerWord(cell.passAtStart > 0));
      } else {
        row.push_back(std::to_string(cell.passAtStart));
        row.push_back(std::to_string(cell.fewest));
        row.push_back(std::to_string(cell.most));
      }
      row.push_back(std::to_string(cell.changes.size()));
      PrintCsvRow(row);
    }
  }
}

}  // namespace

int RunWeek(const Session& session, const std::string& keyWord, const std::vector<std::string>& userNames,
            const std::string& from, int step, OutputFormat format) {
  std::string error;
  std::vector<int16_t> users;
  for (const std::string& name : userNames) {
    if (name == "all") {
      const std::vector<int16_t> every = EveryUser();
      users.insert(users.end(), every.begin(), every.end());
      continue;
    }
    int16_t user = 0;
    if (!FindUser(name, &user, &error)) return ReportError(error);
    users.push_back(user);
  }
  if (userNames.empty()) users = EveryUser();
  if (users.empty()) return ReportError("no user to show: the user database is empty");

  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, &error)) return ReportError(error);
  std::vector<WeekDay> days;
  if (!WeekFrom(from, &days, &error)) return ReportError(error);

  Grid grid;
  const std::string key = KeyFor(session, keyWord, dump);
  const std::string& prefix = session.setup.keyPrefix;
  if (!StartsWithIgnoringCase(key, prefix) || dump.Find(key.substr(prefix.size())) == nullptr)
    return ReportError(NoQuilletMessage(session, keyWord, dump.Names()));
  grid.answers = AskWeek(session, key, days, users, ClockStep(key, session.setup.keyPrefix, dump));
  grid.all = Indices(users.size());
  grid.step = step;
  grid.one = userNames.size() == 1 && userNames[0] != "all";
  if (format == OutputFormat::Json)
    PrintJsonGrid(grid);
  else if (format == OutputFormat::Csv)
    PrintCsvGrid(grid);
  else
    PrintText(grid);
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

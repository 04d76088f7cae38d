// when: the spans of a week (or of the days asked) in which a user passes a
// key, decided by the analysis over the code words the module holds, the
// next change and its moment replayed through the module.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/common.h"
#include "app/common/format.h"
#include "app/workbench/clock.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/records.h"
#include "compiler/opcodes.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;

namespace {

bool ParseDay(const std::string& text, int* index, std::string* error) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The extra %c catches anything after the day, as the count is then 4 instead of 3. The length
  // of 10 demands the padded form, so "1995-3-15" is refused. The index is worked out last, once
  // the text has the right shape, and is negative for a date that does not exist or is out of
  // range.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || text.size() != 10 ||
      (*index = an::DayIndex(y, m, d)) < 0) {
    *error = "\"" + text + "\" is no day: give \"YYYY-MM-DD\" from 1980 to 2107, e.g. 1995-03-15";
    return false;
  }
  return true;
}

// A key check of a board user at a moment, through the module.
bool ModuleAnswerOf(const Session& session, int16_t user, const an::Moment& m, const std::string& key) {
  HostSetClock(HostMoment(m.year, m.month, m.day, m.hour, m.minute));
  bool answer = false;
  Record(true, [&] { answer = HostCheckKey(user, key.c_str()) != 0; });
  RestoreHostMoment(session.setup);
  return answer;
}

// One user's answers, minute by minute, day by day.
class Calendar {
 public:
  Calendar(an::Pool& pool, const an::Board& board, const an::User& user, an::Id answer)
      : pool_(pool), board_(board), user_(user) {
    an::World w = an::WorldOf(user, an::Moment{});
    static const int32_t kClock[] = {SV_AGE,   SV_NOW,  SV_TIME,  SV_HOUR, SV_MINUTE,
                                     SV_TODAY, SV_YEAR, SV_MONTH, SV_DATE, SV_DAY};
    for (int32_t word : kClock) w.known &= ~an::FactBit(word);
    answer_ = pool.Put(answer, w, board.nopgdef, board.noppdef);
  }
  int32_t Age(int day) const {
    int y, m, d;
    an::DayOfIndex(day, &y, &m, &d);
    return an::AgeOn(user_.birthdate, y, m, d);
  }
  // The 1440 answers of a day.
  const std::vector<bool>& Day(int day) {
    int y, m, d;
    an::DayOfIndex(day, &y, &m, &d);
    an::World w;
    an::SetMoment(&w, an::Moment{y, m, d, 0, 0});
    w.known &= ~(an::FactBit(SV_NOW) | an::FactBit(SV_TIME) | an::FactBit(SV_HOUR) | an::FactBit(SV_MINUTE));
    w.Set(SV_AGE, Age(day));
    const an::Id rest = pool_.Settle(pool_.Put(answer_, w, board_.nopgdef, board_.noppdef));
    auto [it, added] = minutes_.emplace(rest, std::vector<bool>());
    if (added) {
      work_ += 24 * 60 * (pool_.at(rest).size + kMomentUnits);
      an::World mw;  // one world for the day, its moment set minute by minute
      for (int minute = 0; minute < 24 * 60; ++minute) {
        an::SetMoment(&mw, an::Moment{y, m, d, minute / 60, minute % 60});
        it->second.push_back(pool_.Value(rest, mw, board_.nopgdef, board_.noppdef) != 0);
      }
    }
    return it->second;
  }

  // The work of the days made so far, in the analysis' units: a node
  // evaluated is one, a moment set kMomentUnits.
  long Work() const { return work_; }

 private:
  static constexpr long kMomentUnits = 20;
  an::Pool& pool_;
  const an::Board& board_;
  an::User user_;
  an::Id answer_;
  std::map<an::Id, std::vector<bool>> minutes_;
  long work_ = 0;
};

// The runs of passing minutes, both ends included: passing from 18:00 to the day's end gives
// (1080, 1439). A day locked throughout gives none.
std::vector<std::pair<int, int>> Spans(const std::vector<bool>& minutes) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < static_cast<int>(minutes.size());) {
    if (!minutes[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    // Stretches j to the last passing minute of the run; the next search starts just after it, so
    // spans never touch or overlap.
    int j = i;
    while (j + 1 < static_cast<int>(minutes.size()) && minutes[static_cast<size_t>(j) + 1]) ++j;
    out.push_back({i, j});
    i = j + 1;
  }
  return out;
}

std::string SpansText(const std::vector<bool>& minutes) {
  const auto spans = Spans(minutes);
  if (spans.empty()) return "locked all day";
  std::string text;
  for (const auto& [a, b] : spans) text += (text.empty() ? "" : ", ") + an::ClockText(a) + "\u2013" + an::ClockText(b);
  return text;
}

// The minute is one of the day, 0 to 1439: 1110 becomes 18:30.
an::Moment MomentOf(int day, int minute) {
  an::Moment m;
  an::DayOfIndex(day, &m.year, &m.month, &m.day);
  m.hour = minute / 60;
  m.minute = minute % 60;
  return m;
}

// The days --from and --to give (the host's day and six days after it by
// default), at most kMaxDays of them.
bool ReadDayRange(const std::string& fromText, const std::string& toText, const an::Moment& now, int* from, int* to,
                  std::string* error) {
  *from = an::DayIndex(now.year, now.month, now.day);
  *to = -1;
  if (!fromText.empty() && !ParseDay(fromText, from, error)) {
    *error = "bad --from " + *error;
    return false;
  }
  if (!toText.empty() && !ParseDay(toText, to, error)) {
    *error = "bad --to " + *error;
    return false;
  }
  if (*to < 0) *to = std::min(*from + 6, an::DayCount() - 1);
  if (*to < *from) {
    *error = "--to " + an::DateText(*to) + " is before --from " + an::DateText(*from);
    return false;
  }
  constexpr int kMaxDays = 3660;
  if (*to - *from + 1 > kMaxDays) {
    *error =
        "--from to --to spans " + std::to_string(*to - *from + 1) + " days; give at most " + std::to_string(kMaxDays);
    return false;
  }
  return true;
}

// What when prints: the answer by day, by weekday, now and at its next change.
struct WhenReport {
  std::string key, userName;
  int from = 0, to = 0;
  json days = json::array();       // each day with its spans
  std::vector<std::string> lines;  // each run of alike days
  json weekdays = json::array();   // each run of alike weekdays, Monday first
  std::vector<std::string> byWeekday;
  bool answerNow = false;
  int changeDay = -1, changeMinute = 0;  // the next change; changeDay -1: none up to the last day
  int searchedTo = -1;                   // the search for it stopped after this day, past its bound
  bool disagree = false;                 // the module answered otherwise
  bool readsAge = true;                  // the answer may change on a birthday
};

// Whether a Quillet's answer can change with the user's age: it, or a
// Quillet it tests (through others too), reads the age. Only then does a
// birthday split the days.
bool ReadsAnAge(const Session& session, const std::string& name, const ModuleDump& dump) {
  std::vector<std::string> todo{name};
  std::set<std::string> seen;
  while (!todo.empty()) {
    const CompiledQuillet* q = dump.Find(todo.back());
    todo.pop_back();
    if (q == nullptr || !seen.insert(q->name).second) continue;
    for (const Node& node : Rebuild(q->code).nodes) {
      const OpcodeInfo* op = FindOpcode(node.word);
      if (op != nullptr && op->reads == READS_AGE) return true;
    }
    for (const std::string& tested : TestedQuillets(session, *q, dump)) todo.push_back(tested);
  }
  return false;
}

// The first minute after the host's moment at which the answer changes.
void FindNextChange(Calendar& calendar, const an::Moment& now, WhenReport* report) {
  const int today = an::DayIndex(now.year, now.month, now.day);
  const int nowMinute = now.hour * 60 + now.minute;
  report->answerNow = calendar.Day(today)[static_cast<size_t>(nowMinute)];
  const long start = calendar.Work();
  for (int day = today, minute = nowMinute + 1; day < an::DayCount() && report->changeDay < 0; ++day, minute = 0) {
    // Bounded as an analysis question is: past it, no claim of no change.
    if (calendar.Work() - start > an::Limits::kWorkBound) {
      report->searchedTo = day - 1;
      return;
    }
    const std::vector<bool>& minutes = calendar.Day(day);
    for (; minute < 24 * 60; ++minute)
      if (minutes[static_cast<size_t>(minute)] != report->answerNow) {
        report->changeDay = day;
        report->changeMinute = minute;
        break;
      }
  }
}

// The answer now and at the next change, both checked through the module.
void ReplayNowAndChange(const Session& session, int16_t number, const an::User& user, const an::Moment& now,
                        WhenReport* report) {
  auto replay = [&](const an::Moment& m, bool expected) {
    Example e;
    e.user = user;
    e.moment = m;
    e.expected = expected;
    e.module = ModuleAnswerOf(session, number, m, report->key);
    if (e.module != e.expected) {
      report->disagree = true;
      Disagreement(report->key, e);
    }
  };
  replay(now, report->answerNow);
  if (report->changeDay >= 0) replay(MomentOf(report->changeDay, report->changeMinute), !report->answerNow);
}

json SpansJson(const std::vector<bool>& minutes) {
  json spans = json::array();
  for (const auto& [a, b] : Spans(minutes)) spans.push_back({an::ClockText(a), an::ClockText(b)});
  return spans;
}

// Day names are indexed from Sunday as 0, which is why ByWeekday shifts by one to begin with
// Monday.
const char* WeekdayNameOfDay(int day) {
  int y, m, d;
  an::DayOfIndex(day, &y, &m, &d);
  return kDayNames[an::Weekday(y, m, d)];
}

// Every day from --from to --to, and a line for each run of days alike (the
// same minutes, the same age), a birthday noted.
void ByDay(Calendar& calendar, WhenReport* report) {
  for (int day = report->from; day <= report->to;) {
    const std::vector<bool>& minutes = calendar.Day(day);
    int last = day;
    while (last + 1 <= report->to && calendar.Day(last + 1) == minutes &&
           (!report->readsAge || calendar.Age(last + 1) == calendar.Age(day)))
      ++last;
    for (int d = day; d <= last; ++d)
      report->days.push_back({{"date", an::DateText(d)},
                              {"weekday", WeekdayNameOfDay(d)},
                              {"age", calendar.Age(d)},
                              {"passes", SpansJson(calendar.Day(d))}});
    std::string head = WeekdayNameOfDay(day) + std::string(" ") + an::DateText(day);
    if (last > day) head += std::string(" \u2013 ") + WeekdayNameOfDay(last) + " " + an::DateText(last);
    std::string line = head + "  " + SpansText(minutes);
    if (report->readsAge && day > 0 && calendar.Age(day) != calendar.Age(day - 1))
      line += "  (birthday: age " + std::to_string(calendar.Age(day)) + " from this day)";
    report->lines.push_back(line);
    day = last + 1;
  }
}

// Over a week or less, also by weekday from Monday ("Mon–Fri 18:00–23:59"),
// when no birthday that the answer can feel falls inside the span.
void ByWeekday(Calendar& calendar, WhenReport* report) {
  const int from = report->from, to = report->to;
  if (!(to - from < 7 && (!report->readsAge || calendar.Age(from) == calendar.Age(to)))) return;
  std::vector<int> dayOf(7, -1);  // weekday -> its day in the span
  for (int d = from; d <= to; ++d) {
    int y, m, dd;
    an::DayOfIndex(d, &y, &m, &dd);
    dayOf[static_cast<size_t>(an::Weekday(y, m, dd))] = d;
  }
  for (int k = 0; k < 7;) {
    const int w = (k + 1) % 7;  // Monday first
    if (dayOf[static_cast<size_t>(w)] < 0) {
      ++k;
      continue;
    }
    const std::vector<bool>& minutes = calendar.Day(dayOf[static_cast<size_t>(w)]);
    int end = k;
    while (end + 1 < 7 && dayOf[static_cast<size_t>((end + 2) % 7)] >= 0 &&
           calendar.Day(dayOf[static_cast<size_t>((end + 2) % 7)]) == minutes)
      ++end;
    const std::string days = end == k ? kDayNames[w] : std::string(kDayNames[w]) + "\u2013" + kDayNames[(end + 1) % 7];
    report->byWeekday.push_back(days + " " + SpansText(minutes));
    report->weekdays.push_back({{"days", days}, {"passes", SpansJson(minutes)}});
    k = end + 1;
  }
}

std::string StoppedWords() { return "it passed " + std::to_string(an::Limits::kWorkBound) + " units of work"; }

void PrintWhen(const WhenReport& r, const an::Moment& now, OutputFormat format) {
  const std::string nowText = MomentWords(now);
  const std::string changeText = r.changeDay >= 0 ? MomentWords(MomentOf(r.changeDay, r.changeMinute)) : "";
  if (format == OutputFormat::Json) {
    json out{{"user", r.userName},
             {"key", r.key},
             {"from", an::DateText(r.from)},
             {"to", an::DateText(r.to)},
             {"days", r.days},
             {"now", {{"moment", nowText}, {"answer", AnswerWord(r.answerNow)}}}};
    if (!r.weekdays.empty()) out["weekdays"] = r.weekdays;
    out["next_change"] = r.changeDay >= 0 ? json{{"moment", changeText}, {"answer", AnswerWord(!r.answerNow)}} : json();
    if (r.searchedTo >= 0)
      out["next_change_unknown"] = {{"searched_to", an::DateText(r.searchedTo)}, {"reason", StoppedWords()}};
    out["replayed"] = !r.disagree;
    std::printf("%s\n", out.dump(2).c_str());
    return;
  }
  std::printf("%s for %s, %s to %s:\n", r.key.c_str(), HostEscapeText(r.userName).c_str(), an::DateText(r.from).c_str(),
              an::DateText(r.to).c_str());
  for (const std::string& line : r.lines) std::printf("  %s\n", line.c_str());
  if (!r.byWeekday.empty()) {
    std::string text;
    for (const std::string& w : r.byWeekday) text += (text.empty() ? "" : "; ") + w;
    std::printf("by weekday: %s\n", text.c_str());
  }
  std::printf("now, %s: %s\n", nowText.c_str(), AnswerWord(r.answerNow));
  if (r.changeDay >= 0)
    std::printf("next change: %s, to %s\n", changeText.c_str(), AnswerWord(!r.answerNow));
  else if (r.searchedTo >= 0)
    std::printf("next change: unknown: none up to %s 23:59, where the search stopped: %s\n",
                an::DateText(r.searchedTo).c_str(), StoppedWords().c_str());
  else
    std::printf("no change up to 2107-12-31 23:59\n");
}

}  // namespace

int RunWhen(const Session& session, const std::string& userWord, const std::string& keyWord,
            const std::string& fromText, const std::string& toText, const Options& options) {
  int16_t number = 0;
  std::string error;
  if (!FindUser(userWord, &number, &error)) return ReportError(error);
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, &error)) return ReportError(error);
  WhenReport report;
  report.key = KeyFor(session, keyWord, dump);
  const std::string name = report.key.substr(std::min(report.key.size(), session.setup.keyPrefix.size()));
  if (dump.Find(name) == nullptr) return ReportError(NoQuilletMessage(session, keyWord, dump.Names()));
  const an::Moment now = HostMomentNow();
  if (!ReadDayRange(fromText, toText, now, &report.from, &report.to, &error)) return ReportError(error);

  an::Board board;
  if (!ReadBoard(session, &board, &error)) return ReportError(error);
  an::Pool pool;
  const an::Check check = an::ModelCheck(pool, board, dump.Find(name)->name);
  if (check.unknown) return ReportError("cannot tell when " + report.key + " passes: " + check.reason);
  const an::User user = UserOf(number);
  report.userName = UserName(number);
  report.readsAge = ReadsAnAge(session, name, dump);
  Calendar calendar(pool, board, user, check.answer);
  FindNextChange(calendar, now, &report);
  ReplayNowAndChange(session, number, user, now, &report);
  ByDay(calendar, &report);
  ByWeekday(calendar, &report);
  PrintWhen(report, now, options.format);
  std::fflush(stdout);
  return report.disagree ? EXIT_DISAGREE : 0;
}

}  // namespace workbench

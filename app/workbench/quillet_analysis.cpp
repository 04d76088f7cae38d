// The ground that analyze, when, diff and lint's analysis notes share: the
// board and the host as the analysis reads them, examples checked through
// the module, and the terms of a Quillet placed in its text.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/analysis/host_user.h"
#include "app/common/format.h"
#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/loads.h"
#include "app/workbench/quillet_analysis.h"
#include "app/workbench/records.h"
#include "compiler/letter_case.h"
#include "compiler/settings.h"
#include "refhost/host_state.h"

namespace workbench {

namespace an = analysis;
using nlohmann::json;

namespace {}  // namespace

void BoardOfDump(const Session& session, const ModuleDump& dump, an::Board* board) {
  board->prefix = session.setup.keyPrefix;
  board->nopgdef = SameIgnoringCase(Option(session.setup, OPTION_NOPGDEF), PASS_WORD) ? 1 : 0;
  board->noppdef = SameIgnoringCase(Option(session.setup, OPTION_NOPPDEF), PASS_WORD) ? 1 : 0;
  board->strings = dump.strings;
  board->quillets.clear();
  for (const CompiledQuillet& q : dump.quillets) board->quillets.push_back(an::BoardQuillet{q.name, q.code, q.faulty});
}

bool ReadBoard(const Session& session, an::Board* board, std::string* error) {
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, error)) return false;
  BoardOfDump(session, dump, board);
  return true;
}

an::Moment HostMomentNow() {
  const std::tm t = HostClockMoment();
  return an::Moment{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

std::string MomentWords(const an::Moment& m) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d (%s)", m.year, m.month, m.day, m.hour, m.minute,
                kDayNames[an::Weekday(m.year, m.month, m.day)]);
  return text;
}

// The number must be that of a user the host knows, as the record is read without a test.
an::User UserOf(int16_t number) {
  const HostUser* u = HostUserByNumber(number);
  an::User user;
  // The length is bounded by the field's size, so a field filled to its last byte without a
  // terminator is still read correctly.
  auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
  user.cls = text(u->account.usrclass, sizeof u->account.usrclass);
  user.sex = u->account.sex != '\0' ? std::string(1, u->account.sex) : "";
  user.birthdate = text(u->account.birthdate, sizeof u->account.birthdate);
  user.page = text(u->page.name, sizeof u->page.name);
  user.parentPage = text(u->page.parent, sizeof u->page.parent);
  user.credits = u->account.credits;
  user.days = u->account.days;
  user.baud = u->connection.baud;
  user.channel = u->channel;
  user.group = u->group;
  user.exempt = (u->flagsRecord.flags & HOST_FLAG_EXEMPT) != 0;
  user.ansi = u->connection.ansi != 0;
  user.csgui = u->connection.csgui != 0;
  user.terminal = u->connection.terminal != 0;
  user.aa = u->connection.aa != 0;
  user.cs = u->connection.cs != 0;
  user.keys = u->keys;
  return user;
}

json UserJson(const an::User& u) {
  // Fields at their zero or empty value are left out, and starting from an object makes a user
  // with nothing set print as {} instead of null.
  json j = json::object();
  if (!u.cls.empty()) j["class"] = u.cls;
  if (!u.sex.empty()) j["sex"] = u.sex;
  if (!u.birthdate.empty()) j["birthdate"] = u.birthdate;
  if (u.credits != 0) j["credits"] = u.credits;
  if (u.days != 0) j["days"] = u.days;
  if (u.baud != 0) j["baud"] = u.baud;
  if (u.exempt) j["exempt"] = true;
  if (u.channel != 0) j["channel"] = u.channel;
  if (u.group != 0) j["group"] = u.group;
  if (!u.page.empty()) j["page"] = u.page;
  if (!u.parentPage.empty()) j["parent_page"] = u.parentPage;
  if (!u.keys.empty()) j["keys"] = u.keys;
  if (u.ansi) j["ansi"] = true;
  if (u.csgui) j["csgui"] = true;
  if (u.terminal) j["terminal"] = true;
  if (u.aa) j["aa"] = true;
  if (u.cs) j["cs"] = true;
  return j;
}

bool ModuleAnswer(const Session& session, const an::User& u, const an::Moment& m, const std::string& key) {
  HostUser user = an::HostUserOf(u);
  std::snprintf(user.account.userid, sizeof user.account.userid, "(example)");
  // One user of the host, added at the first example, holds every example.
  int16_t& number = session.readings.exampleUser;
  if (number < 0 || HostUserByNumber(number) == nullptr)
    number = HostAddUser(user);
  else
    HostReplaceUser(number, user);
  HostSetClock(HostMoment(m.year, m.month, m.day, m.hour, m.minute));
  bool answer = false;
  Record(true, [&] { answer = HostCheckKey(number, key.c_str()) != 0; });
  RestoreHostMoment(session.setup);
  return answer;
}

Example MakeExample(const Session& session, const an::World& world, bool expected, const std::string& key) {
  Example e;
  an::Concrete(world, HostMomentNow(), &e.user, &e.moment);
  e.expected = expected;
  e.module = ModuleAnswer(session, e.user, e.moment, key);
  return e;
}

std::string ExampleText(const Example& e) {
  return "user " + UserJson(e.user).dump() + " at " + MomentWords(e.moment) + ": the module answers " +
         AnswerWord(e.module);
}

json ExampleJson(const Example& e) {
  char moment[24];
  std::snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d:%02d", e.moment.year, e.moment.month, e.moment.day,
                e.moment.hour, e.moment.minute);
  return {{"user", UserJson(e.user)},
          {"moment", moment},
          {"expected", AnswerWord(e.expected)},
          {"module", AnswerWord(e.module)}};
}

void Disagreement(const std::string& key, const Example& e) {
  std::fprintf(stderr,
               "quillets: BUG: the analysis says %s %s for user %s at %s, but the module answers %s; "
               "please report this with the macro file\n",
               key.c_str(), AnswerWord(e.expected), UserJson(e.user).dump().c_str(), MomentWords(e.moment).c_str(),
               AnswerWord(e.module));
}

namespace {

// Where in text each code word came from, as the module compiles the text;
// false when it does not compile to code (the text has changed since).
bool RangesOf(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code,
              std::vector<QlToolsRange>* ranges) {
  CompiledText compiled;
  std::string error;
  if (!CompileText(setup, text, &compiled, &error) || compiled.code.size() != code.size()) return false;
  *ranges = std::move(compiled.ranges);
  return true;
}

}  // namespace

size_t CodeOffset(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code, size_t at) {
  std::vector<QlToolsRange> ranges;
  if (!RangesOf(setup, text, code, &ranges) || at >= ranges.size() || ranges[at].start < 0) return std::string::npos;
  return static_cast<size_t>(ranges[at].start);
}

std::string TermSource(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code, size_t first,
                       size_t last) {
  std::vector<QlToolsRange> ranges;
  if (!RangesOf(setup, text, code, &ranges) || first >= ranges.size() || ranges[first].start < 0) return "";
  // From the first word's token to the end of the last token of any of its words.
  const auto start = static_cast<size_t>(ranges[first].start);
  size_t end = start;
  for (size_t i = first; i <= last && i < ranges.size(); ++i)
    if (ranges[i].end >= 0) end = std::max(end, static_cast<size_t>(ranges[i].end));
  const std::string raw = text.substr(start, end - start);
  std::string out;
  std::vector<size_t> open;
  std::vector<bool> keep(raw.size(), true);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '(') open.push_back(i);
    if (raw[i] == ')') {
      if (open.empty())
        keep[i] = false;
      else
        open.pop_back();
    }
  }
  for (size_t i : open) keep[i] = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (!keep[i]) continue;
    const bool blank = std::string(" \t\r\n\f\v").find(raw[i]) != std::string::npos;
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : raw[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string DeadWords(const DeadTerm& d) {
  return "the term `" + d.text + "` is dead: with it replaced by " + std::to_string(d.replacedBy) +
         " every user gets the same answer at every moment";
}

}  // namespace workbench

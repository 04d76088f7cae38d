// report: the whole board on one HTML page that needs nothing else to open:
// no script, no font, no address outside the file. Every answer on it comes
// from the module, as the other commands give them: the matrix at the host's
// moment with each cell's `why`, every Quillet's text, compiled form and
// week, and the output of `lint`, `test` and `analyze`.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/common/program.h"
#include "app/workbench/clock.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"
#include "app/workbench/loads.h"
#include "app/workbench/module_view.h"
#include "app/workbench/picture.h"
#include "app/workbench/records.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Bytes that are no UTF-8 become U+FFFD, so that the page is UTF-8 whatever a
// name holds.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Read as unsigned, since a plain char may be negative above 0x7F and the comparisons and
    // shifts below need 0 to 255.
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length of the sequence: 0xC3 gives 2, 0xE2 gives 3, 0xF0
    // gives 4. A continuation byte such as 0x80 matches none of them and gives 0, which marks it
    // bad.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is bad; testing this first keeps the loop below
    // within the text.
    bool good = length > 0 && i + length <= text.size();
    for (size_t k = 1; good && k < length; ++k)
      good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (good && length > 1) {
      // No overlong forms, no surrogates, nothing past U+10FFFF.
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      // The second byte settles these cases: E0 80 would spell a character that fits in fewer
      // bytes, ED A0 starts a surrogate, and F4 90 starts U+110000.
      good = !(c == 0xC0 || c == 0xC1 || (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) ||
               (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90) || c > 0xF4);
    }
    if (!good) {
      // One byte is given up, not the whole supposed sequence, so E2 41 becomes one U+FFFD and
      // then A; skipping three bytes would lose the A.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

}  // namespace

// The escaping for HTML comes last, so that whatever HostEscapeText returns is escaped too. Both
// kinds of quote are replaced, so the result fits inside an attribute's value as well as between
// tags.
std::string HtmlText(const std::string& text) {
  std::string out;
  for (char c : ValidUtf8(HostEscapeText(text))) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\\x00"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// A text of several lines: each line as HtmlText gives it, the line breaks
// kept, none at the end.
std::string HtmlLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // The break goes before each line but the first. The test of start covers a text that begins
    // with empty lines, where out is still empty although a line has been passed.
    if (!out.empty() || start > 0) out += "\n";
    out += HtmlText(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// What a command printed, run in this process with its standard output and
// error in files of their own.
struct Captured {
  int status = 0;
  std::string out, err;
};

// The command wrote through a descriptor that shares this file's position, so the position stands
// at the end until the rewind. A read error ends the loop just as the end of the file does.
std::string ReadBack(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// Points descriptors 1 and 2 at two temporary files, runs the command, puts the old descriptors
// back and reads the files. Working on descriptors catches what is written past stdio too. False
// means that run was not called and *captured is as it was.
bool Capture(const std::function<int()>& run, Captured* captured) {
  // Text still waiting in the buffers belongs to the real output; unflushed, it would end up in
  // the scratch files.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
  // The chain stops at the first failure, so the command starts only with both streams redirected.
  // If only the first redirect worked, the lines below undo it all the same.
  const bool ready = out != nullptr && err != nullptr && savedOut >= 0 && savedErr >= 0 &&
                     dup2(fileno(out), STDOUT_FILENO) >= 0 && dup2(fileno(err), STDERR_FILENO) >= 0;
  if (ready) captured->status = run();
  // What the command left in the buffers must reach the scratch files before the descriptors are
  // put back, or it would land on the real output and be missing from the page.
  std::fflush(stdout);
  std::fflush(stderr);
  // The saved copy has done its work once it is put back; left open, each of the report's three
  // captures would cost two more descriptors.
  if (savedOut >= 0) dup2(savedOut, STDOUT_FILENO), close(savedOut);
  if (savedErr >= 0) dup2(savedErr, STDERR_FILENO), close(savedErr);
  if (ready) {
    captured->out = ReadBack(out);
    captured->err = ReadBack(err);
  }
  // Closing a file made by tmpfile also deletes it, so ReadBack has to come before this.
  if (out != nullptr) std::fclose(out);
  if (err != nullptr) std::fclose(err);
  return ready;
}

// The class names are shared with the code below and must change with it: pass, lock and fail
// colour the cells of answers, l0 to l3 are WeekGrid's levels, and p, l and m are the strips'
// passing, locked and changing hours. In the last seven cells of a matrix row the explanation
// opens towards the left, away from the right edge.
const char* kStyle = R"(
:root { color: #111; background: #fff; font: 15px/1.45 sans-serif; }
body { margin: 1.5em auto; max-width: 80em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; }
h2 { font-size: 1.3em; border-bottom: 2px solid #111; margin-top: 2em; }
h3 { font-size: 1.1em; margin: 1.5em 0 .4em; }
nav a { margin-right: 1em; color: #003f9e; }
.matrix thead a { color: #111; }
pre, code, .grid td, .strip td { font-family: monospace; }
pre { background: #f2f2f2; border: 1px solid #888; padding: .5em .7em; overflow-x: auto;
      white-space: pre-wrap; margin: .3em 0; }
table { border-collapse: collapse; margin: .4em 0; }
th, td { border: 1px solid #666; padding: .15em .45em; text-align: left; vertical-align: top; }
thead th { background: #e4e4e4; }
tbody th { font-weight: normal; background: #f4f4f4; }
.pass { background: #c9efc9; }
.lock { background: #f6cccc; }
.fail { background: #f6cccc; font-weight: bold; }
.matrix td { position: relative; padding: 0; }
.analysis .notable { background: #f3e3b5; font-weight: bold; }
.analysis pre { margin: 0; border: 0; background: none; padding: 0; }
.matrix summary { cursor: pointer; padding: .15em .5em; font-weight: bold; list-style: none; }
.matrix summary::-webkit-details-marker { display: none; }
.matrix summary::after { content: " \25B8"; font-weight: normal; }
.matrix details[open] summary::after { content: " \25BE"; }
.matrix details[open] summary { outline: 3px solid #111; outline-offset: -3px; }
.why { position: absolute; left: 0; top: 100%; z-index: 2; margin: 0; font-size: .88em;
       white-space: pre; width: max-content; max-width: 80vw; overflow-x: auto;
       background: #fff; border: 2px solid #111; box-shadow: 3px 3px 0 #999; }
.matrix td:nth-last-child(-n+7) .why { left: auto; right: 0; }
.grid td { text-align: right; min-width: 1.6em; padding: .1em .25em; }
.grid .l0 { background: #f6cccc; } .grid .l1 { background: #f3e3b5; }
.grid .l2 { background: #dcefb8; } .grid .l3 { background: #b5e3b5; }
.strip td { padding: 0 .2em; font-size: 10px; line-height: 1.6; white-space: nowrap; }
.strip th { font-size: .85em; padding: 0 .3em; }
.strip .p { background: #b5e3b5; } .strip .l { background: #f6cccc; }
.strip .m { background: #f3e3b5; }
.legend { font-size: .92em; color: #222; }
.quillet { border-top: 1px solid #888; }
@media print {
  @page { size: A4 landscape; margin: 12mm; }
  :root { font-size: 9pt; }
  nav, .matrix summary::after { display: none; }
  body { max-width: none; margin: 0; padding: 0; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  .strip td { font-size: 7.5px; }
  .quillet, table { break-inside: avoid; }
}
)";

// The sections append to one string in the order of the page; Add leaves the line open, Line ends
// it. Neither escapes anything, so a name or other text from outside goes through HtmlText or
// HtmlLines first.
struct Page {
  std::string html;
  void Add(const std::string& text) { html += text; }
  void Line(const std::string& text) { html += text + "\n"; }
};

// The users shown one by one (a row of the matrix with its explanations, a
// strip of each week): a page of a board with tens of thousands of users
// would run to hundreds of megabytes. The counts always take every user.
constexpr int kUsersShown = 1000;

// "The first 1000 of 2345 users are shown; ..." when some are left out.
std::string UsersLeftOut(int users) {
  if (users <= kUsersShown) return "";
  return "<p class=\"legend\">The first " + std::to_string(kUsersShown) + " of " + std::to_string(users) +
         " users are shown; <code>quillets why USER KEY</code> and <code>quillets week KEY USER</code> "
         "answer for any user.</p>";
}

const char* Verdict(bool pass) { return pass ? "PASS" : "LOCK"; }

// Three letters of the weekday and the date from its ninth character on: a Wednesday dated
// 1995-03-15 shows as Wed 15.
std::string ShortDay(const WeekDay& day) {
  return std::string(WeekdayName(day.weekday)).substr(0, 3) + " " + day.Date().substr(8);
}

// The matrix at the host's moment; each cell opens its explanation.
void MatrixSection(Page& page, const std::vector<std::string>& quillets, const ModuleDump& dump) {
  // With the cap of 1000 applied first, the number fits int16_t however many users the host
  // counts.
  const auto users = static_cast<int16_t>(std::min(HostUserCount(), kUsersShown));
  page.Line("<section id=\"matrix\"><h2>Who passes now</h2>");
  page.Line("<p class=\"legend\">Each cell is the host's key check of the Quillet for the user at " +
            HtmlText(HostMomentText()) + ". Open a cell for its explanation, as <code>why</code> gives it.</p>");
  page.Add("<table class=\"matrix\"><thead><tr><th scope=\"col\">User</th>");
  // Each Quillet's name leads to its section.
  for (size_t q = 0; q < quillets.size(); ++q)
    page.Add("<th scope=\"col\"><a href=\"#q" + std::to_string(q + 1) + "\">" + HtmlText(quillets[q]) +
             "</a></th>");
  page.Line("</tr></thead><tbody>");
  for (int16_t user = 0; user < users; ++user) {
    page.Add("<tr><th scope=\"row\">" + HtmlText(UserName(user)) + "</th>");
    for (const std::string& name : quillets) {
      const std::string key = Program.keyPrefix + name;
      // The cell's word and colour come from the host's check alone; Explain is called separately
      // and supplies only the text that opens.
      bool pass = false;
      Record(true, [&] { pass = HostCheckKey(user, key.c_str()) != 0; });
      const Explanation why = Explain(user, key, dump);
      // Each line is escaped by itself and the breaks are added afterwards, as the pre element
      // shows them unchanged.
      std::string lines;
      for (const std::string& line : why.lines) lines += (lines.empty() ? "" : "\n") + HtmlText(line);
      page.Add(std::string("<td class=\"") + (pass ? "pass" : "lock") + "\"><details><summary>" +
               Verdict(pass) + "</summary><pre class=\"why\">" + lines + "</pre></details></td>");
    }
    page.Line("</tr>");
  }
  // The notice takes the host's full count; the capped number is at most 1000 and would never
  // bring it up.
  page.Line("</tbody></table>" + UsersLeftOut(HostUserCount()) + "</section>");
}

// The count of users passing in each hour, a day a row.
void WeekGrid(Page& page, const WeekAnswers& week) {
  // The grid counts all the users of the week, also those past kUsersShown who get no strip.
  const std::vector<size_t> all = Indices(week.users.size());
  const int users = static_cast<int>(all.size());
  page.Add("<table class=\"grid\"><thead><tr><th scope=\"col\">Day</th>");
  for (int hour = 0; hour < 24; ++hour) page.Add("<th scope=\"col\">" + ClockText(hour * 60).substr(0, 2) + "</th>");
  page.Line("</tr></thead><tbody>");
  for (size_t d = 0; d < week.days.size(); ++d) {
    page.Add("<tr><th scope=\"row\">" + ShortDay(week.days[d]) + "</th>");
    for (int hour = 0; hour < 24; ++hour) {
      // A cell is found by its minutes since the week's first midnight: row 2 (the third day) at
      // 05:00 is 2 * 1440 + 300 = 3180, and 60 is the length of the hour.
      const WeekCell cell = CellOf(week, all, static_cast<int>(d) * 24 * 60 + hour * 60, 60);
      // Of 10 users, 0 passing gives level 0, 4 give level 1 (8 < 10), 5 give level 2 and 10 give
      // level 3. Zero is tested first, so a week without users gets level 0 and not the level for
      // everyone.
      const int level = cell.passAtStart == 0           ? 0
                        : cell.passAtStart == users     ? 3
                        : cell.passAtStart * 2 < users  ? 1
                                                        : 2;
      std::string title;
      // The minute of a change counts from the start of its hour, so minute 30 in hour 17 is shown
      // as 17:30.
      for (const auto& [minute, count] : cell.changes)
        title += (title.empty() ? "changes at " : ", ") + ClockText(hour * 60 + minute) + " (" +
                 std::to_string(count) + " pass)";
      page.Add("<td class=\"l" + std::to_string(level) + "\"" +
               (title.empty() ? "" : " title=\"" + title + "\"") + ">" +
               std::to_string(cell.passAtStart) + (cell.changes.empty() ? "" : "*") + "</td>");
    }
    page.Line("</tr>");
  }
  page.Line("</tbody></table>");
}

// Each user's week as one line of hours: # passes, . locked, ~ changes.
void WeekStrips(Page& page, const WeekAnswers& week) {
  page.Add("<table class=\"strip\"><thead><tr><th scope=\"col\">User</th>");
  for (const WeekDay& day : week.days) page.Add("<th scope=\"col\">" + ShortDay(day) + "</th>");
  page.Line("</tr></thead><tbody>");
  // u is a place in week.users, which is what CellOf takes below; UserName needs the user's
  // number, week.users[u]. The two differ as soon as the list is not simply 0, 1, 2 and so on.
  for (size_t u = 0; u < std::min(week.users.size(), static_cast<size_t>(kUsersShown)); ++u) {
    page.Add("<tr><th scope=\"row\">" + HtmlText(UserName(week.users[u])) + "</th>");
    for (size_t d = 0; d < week.days.size(); ++d) {
      page.Add("<td>");
      // Runs of one glyph share a span.
      std::string run;
      // Zero equals none of the three glyphs, so the first hour counts as a change; its flush
      // finds an empty run and writes nothing.
      char glyph = 0;
      // This reads glyph by reference, so it must be called before glyph takes the next hour's
      // value, or the finished run would get the wrong colour.
      auto flush = [&] {
        if (run.empty()) return;
        const char* cls = glyph == '#' ? "p" : glyph == '.' ? "l" : "m";
        page.Add(std::string("<span class=\"") + cls + "\">" + run + "</span>");
        run.clear();
      };
      for (int hour = 0; hour < 24; ++hour) {
        const WeekCell cell = CellOf(week, {u}, static_cast<int>(d) * 24 * 60 + hour * 60, 60);
        // A change inside the hour outranks the answer at its start: for a user let in from 17:30
        // on, hour 16 shows a dot, hour 17 a ~ and hour 18 a #.
        const char next = !cell.changes.empty() ? '~' : cell.passAtStart > 0 ? '#' : '.';
        if (next != glyph) flush();
        glyph = next;
        run += next;
      }
      // No further hour comes to end the day's last run. With eight locked hours and then sixteen
      // passing ones, the first span is written when hour 8 arrives and the second here.
      flush();
      page.Add("</td>");
    }
    page.Line("</tr>");
  }
  page.Line("</tbody></table>");
}

// Shows for each Quillet its text, its compiled form and its week. The list of days must not be
// empty, as the legend reads days[0]; BoardPage returns early when WeekFrom fails.
void QuilletSections(Page& page, const std::vector<std::string>& quillets, const ModuleDump& dump,
                     const std::vector<WeekDay>& days) {
  const std::vector<int16_t> users = EveryUser();
  page.Line("<section id=\"quillets\"><h2>The Quillets</h2>");
  page.Line("<p class=\"legend\">Each week runs from " + std::string(WeekdayName(days[0].weekday)) + " " +
            days[0].Date() +
            " 00:00. In the grid, each hour shows how many users pass at its start; * marks an "
            "hour in which some answer changes inside it (the cell's tooltip gives the minutes). "
            "In the strips, # passes the whole hour, . is locked the whole hour, ~ changes inside "
            "the hour.</p>");
  for (size_t q = 0; q < quillets.size(); ++q) {
    const std::string& name = quillets[q];
    const std::string key = Program.keyPrefix + name;
    // The matrix links to these ids by position, so both must walk the same list in the same
    // order; q1 is the first Quillet.
    page.Line("<section class=\"quillet\" id=\"q" + std::to_string(q + 1) + "\"><h3>" +
              HtmlText(key) + "</h3>");
    // The file, the load and the compiled form can each be absent, and each part is then left out
    // by itself; the week is shown in every case.
    const std::string file = StartupLoads.FileOf(name);
    const Load* load = StartupLoads.LoadOf(name);
    if (!file.empty()) page.Line("<p>From <code>" + HtmlText(file) + "</code>:</p>");
    if (load != nullptr) page.Line("<pre class=\"text\">" + HtmlLines(TextOf(*load)) + "</pre>");
    const CompiledQuillet* compiled = dump.Find(name);
    if (compiled != nullptr)
      page.Line("<p>Compiled, parenthesised:</p><pre class=\"compiled\">" +
                HtmlText(RenderAll(Rebuild(compiled->code), dump.strings)) + "</pre>");
    // The answers are gathered once for all the users, then read by both the grid and the strips.
    const WeekAnswers week = AskWeek(key, days, users, ClockStep(key, Program.keyPrefix, dump));
    page.Line("<p>Users who pass, hour by hour:</p>");
    WeekGrid(page, week);
    page.Line("<p>Each user's week:</p>");
    WeekStrips(page, week);
    page.Line(UsersLeftOut(static_cast<int>(week.users.size())));
    page.Line("</section>");
  }
  page.Line("</section>");
}

// lint's own report, with each finding's line and caret.
void LintSection(Page& page) {
  Captured lint;
  Options options;
  page.Line("<section id=\"lint\"><h2>Lint</h2>");
  // The empty list stands for every macro file. The two false values leave out the compiled forms
  // and keep warnings from counting as errors.
  if (!Capture([&] { return RunLint({}, false, false, options); }, &lint)) {
    page.Line("<p>lint could not be run: no scratch file for its output.</p></section>");
    return;
  }
  // Warnings alone leave the status at 0, so the printed text is searched for them too. The search
  // relies on the form in which lint writes a finding, FILE:LINE:COLUMN: warning: message.
  const bool clean = lint.status == 0 && lint.out.find(": warning:") == std::string::npos;
  page.Line(std::string("<p>") + (clean ? "No problems in the macro files." : "The findings of <code>lint</code>:") +
            "</p><pre class=\"lint\">" + HtmlLines(lint.out + lint.err) + "</pre></section>");
}

// test's cases, one row each.
void TestSection(Page& page) {
  page.Line("<section id=\"tests\"><h2>Tests</h2>");
  Captured test;
  Options options;
  options.format = OutputFormat::Json;
  if (!Capture([&] { return RunTest({}, options); }, &test)) {
    page.Line("<p>test could not be run: no scratch file for its output.</p></section>");
    return;
  }
  // The false makes text that is not JSON come back as a discarded value instead of an exception.
  // In that case, or without a list of cases, the command's own output and errors are shown as
  // they are.
  const Json result = Json::parse(test.out, nullptr, false);
  if (result.is_discarded() || !result.contains("cases")) {
    page.Line("<pre>" + HtmlLines(test.out + test.err) + "</pre></section>");
    return;
  }
  const int passed = result.value("passed", 0), failed = result.value("failed", 0);
  page.Line("<p>" + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed.</p>");
  if (!result["cases"].empty()) {
    page.Line("<table class=\"cases\"><thead><tr><th scope=\"col\">Case</th><th scope=\"col\">Key</th>"
              "<th scope=\"col\">User</th><th scope=\"col\">Moment</th><th scope=\"col\">Expected</th>"
              "<th scope=\"col\">Got</th><th scope=\"col\">Result</th></tr></thead><tbody>");
    for (const Json& c : result["cases"]) {
      // A case that lacks this field counts as failed.
      const bool ok = c.value("passed", false);
      // A missing or null field gives an empty cell, a string comes without its JSON quotes, and a
      // number is written as JSON writes it. The result is already escaped.
      auto field = [&](const char* name) {
        const Json& value = c.contains(name) ? c[name] : Json();
        return HtmlText(value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump());
      };
      page.Line("<tr><td>" + field("file") + ":" + field("line") + "</td><td>" + field("key") +
                "</td><td>" + field("user") + "</td><td>" + field("moment") + "</td><td>" +
                field("expected") + "</td><td>" + field("got") + "</td><td class=\"" +
                (ok ? "pass\">passed" : "fail\">FAILED") + "</td></tr>");
    }
    page.Line("</tbody></table>");
  }
  if (!test.err.empty()) page.Line("<pre>" + HtmlLines(test.err) + "</pre>");
  page.Line("</section>");
}

// analyze's verdict for every Quillet over every possible user and moment,
// its dead terms and the examples it checked through the module.
void AnalysisSection(Page& page) {
  page.Line("<section id=\"analysis\"><h2>Analysis</h2>");
  Captured analysis;
  Options options;
  options.format = OutputFormat::Json;
  if (!Capture([&] { return RunAnalyze({}, options); }, &analysis)) {
    page.Line("<p>analyze could not be run: no scratch file for its output.</p></section>");
    return;
  }
  const Json result = Json::parse(analysis.out, nullptr, false);
  // The type is checked as well, because the loop below takes each element of the list for one
  // Quillet's row.
  if (result.is_discarded() || !result.contains("quillets") || !result["quillets"].is_array()) {
    page.Line("<pre>" + HtmlLines(analysis.out + analysis.err) + "</pre></section>");
    return;
  }
  // Returns the value unescaped, unlike field in TestSection: the values are first joined into
  // longer texts, and those are escaped once as a whole. Escaping here too would do it twice.
  auto text = [](const Json& item, const char* name) {
    const Json& value = item.contains(name) ? item[name] : Json();
    return value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump();
  };
  page.Line("<p class=\"legend\">What each Quillet can answer for any user the user database "
            "could hold, at any moment the clock can show, as <code>analyze</code> proves it; "
            "each example was checked through the module.</p>");
  page.Line("<table class=\"analysis\"><thead><tr><th scope=\"col\">Quillet</th>"
            "<th scope=\"col\">Verdict</th><th scope=\"col\">Dead terms</th>"
            "<th scope=\"col\">Examples</th></tr></thead><tbody>");
  for (const Json& q : result["quillets"]) {
    // Both are gathered as plain text with one item a line, a dead term as FILE:LINE:COLUMN: TERM
    // is always VALUE, and go through HtmlLines when the row is written.
    std::string dead, examples;
    if (q.contains("dead_terms") && q["dead_terms"].is_array())
      for (const Json& d : q["dead_terms"])
        dead += (dead.empty() ? "" : "\n") + text(d, "file") + ":" + text(d, "line") + ":" +
                text(d, "column") + ": " + text(d, "term") + " is always " + text(d, "replaced_by");
    if (q.contains("examples") && q["examples"].is_array())
      for (const Json& e : q["examples"])
        examples += (examples.empty() ? "" : "\n") + text(e, "expected") + ": user " + text(e, "user") +
                    " at " + text(e, "moment") + ", the module answers " + text(e, "module");
    // A Quillet that cannot go both ways is what the sysop looks for here.
    const std::string verdict = text(q, "verdict");
    // Compared with analyze's exact words, so the two must change together. Every other verdict is
    // highlighted, unknown included.
    const bool both = verdict == "can pass and can lock";
    page.Line("<tr><th scope=\"row\">" + HtmlText(text(q, "key")) + "</th><td" +
              (both ? "" : " class=\"notable\"") + ">" + HtmlText(verdict) + "</td><td><pre>" + (dead.empty() ? "none" : HtmlLines(dead)) +
              "</pre></td><td><pre>" + HtmlLines(examples) + "</pre></td></tr>");
  }
  page.Line("</tbody></table>");
  if (!analysis.err.empty()) page.Line("<pre>" + HtmlLines(analysis.err) + "</pre>");
  page.Line("</section>");
}

}  // namespace

// The Quillets, the dump and the week are read before any HTML is made. If one of them fails the
// result is empty and *error says why; RunReport relies on this, as a finished page is never
// empty.
std::string BoardPage(const std::string& startDirectory, std::string* error) {
  std::vector<std::string> quillets;
  if (!ListQuillets(&quillets, error)) return "";
  ModuleDump dump;
  if (!ReadDump(&dump, error)) return "";
  std::vector<WeekDay> days;
  if (!WeekFrom("", &days, error)) return "";

  Page page;
  // The host directory as the sysop knows it: from where the program started
  // when it lies below, else in full.
  std::error_code ignored;
  const fs::path here = fs::current_path(ignored);
  // Started in /srv, a board in /srv/examples/bbs shows as examples/bbs. One in /home/bbs gives
  // ../home/bbs, which begins with two dots, and so shows in full. The path is empty when none can
  // be formed, for instance between an absolute and a relative one.
  const fs::path below = here.lexically_relative(startDirectory);
  const std::string board =
      below.empty() || *below.begin() == ".." ? here.string() : below.string();
  page.Line("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">");
  // Nothing on the page may load or run: it holds names from outside.
  page.Line("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'\">");
  page.Line("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  page.Line("<title>Quillets board " + HtmlText(board) + "</title><style>" + kStyle + "</style></head><body>");
  page.Line("<header><h1>Quillets board report</h1>");
  page.Line("<p>The board in <code>" + HtmlText(board) + "</code> at " + HtmlText(HostMomentText()) + " (" +
            WeekdayName(days[0].weekday) + "): " +
            std::to_string(HostUserCount()) + " users, " + std::to_string(quillets.size()) +
            " Quillets, key prefix <code>" + HtmlText(Program.keyPrefix) +
            "</code>. Written by quillets " + QUILLETS_VERSION + ".</p>");
  page.Line("<nav><a href=\"#matrix\">Who passes now</a><a href=\"#quillets\">The Quillets</a>"
            "<a href=\"#lint\">Lint</a><a href=\"#tests\">Tests</a><a href=\"#analysis\">Analysis</a>"
            "</nav></header><main>");
  MatrixSection(page, quillets, dump);
  QuilletSections(page, quillets, dump, days);
  // The checks above leave the module as start-up made it; lint and test load
  // and run files of their own, so they come last.
  LintSection(page);
  TestSection(page);
  // The analysis replays its examples as users of its own, added to the
  // host: it comes after everything that counts the board's users.
  AnalysisSection(page);
  page.Line("</main></body></html>");
  return page.html;
}

int RunReport(const std::string& startDirectory, const std::string& out) {
  std::string error;
  if (out.empty() || out == "-") {
    const std::string html = BoardPage(startDirectory, &error);
    if (html.empty()) return ReportError(error);
    std::fwrite(html.data(), 1, html.size(), stdout);
    return 0;
  }
  OutputFile file;
  if (!OpenOutputFile(out, BoardDirectory(), "the report", &file, &error)) return ReportError(error);
  const std::string html = BoardPage(startDirectory, &error);
  if (html.empty()) {
    AbandonOutputFile(&file);
    return ReportError(error);
  }
  std::fwrite(html.data(), 1, html.size(), file.file);
  if (!FinishOutputFile(&file, "the report", &error)) return ReportError(error);
  std::printf("wrote %s (%zu KB)\n", HostEscapeText(out).c_str(), (html.size() + 1023) / 1024);
  return 0;
}

}  // namespace workbench

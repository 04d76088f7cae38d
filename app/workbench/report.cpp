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
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/analysis/analysis.h"
#include "app/common/format.h"
#include "app/common/common.h"
#include "app/common/output_file.h"
#include "app/workbench/board_graph.h"
#include "app/workbench/clock.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"
#include "app/workbench/lint.h"
#include "app/workbench/loads.h"
#include "app/workbench/module_view.h"
#include "app/workbench/picture.h"
#include "app/workbench/records.h"
#include "app/workbench/results.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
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
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool good = length > 0 && i + length <= text.size();
    for (size_t k = 1; good && k < length; ++k) good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (good && length > 1) {
      // No overlong forms, no surrogates, nothing past U+10FFFF.
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      good = !(c == 0xC0 || c == 0xC1 || (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) ||
               (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90) || c > 0xF4);
    }
    if (!good) {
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
    if (!out.empty() || start > 0) out += "\n";
    out += HtmlText(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

const char* kStyle = R"(
:root { color: #111; background: #fff; font: 15px/1.45 sans-serif; }
body { margin: 1.5em auto; max-width: 80em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; overflow-wrap: anywhere; }
h2 { font-size: 1.3em; border-bottom: 2px solid #111; margin-top: 2em; }
h3 { font-size: 1.1em; margin: 1.5em 0 .4em; }
nav a { margin-right: 1em; color: #003f9e; }
.matrix thead a, .summary a { color: #003f9e; }
pre, code, .grid td, .strip td { font-family: monospace; }
pre { background: #f2f2f2; border: 1px solid #888; padding: .5em .7em; overflow-x: auto;
      white-space: pre-wrap; margin: .3em 0; }
.wide { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; margin: .4em 0; }
th, td { border: 1px solid #666; padding: .15em .45em; text-align: left; vertical-align: top; }
thead th { background: #e4e4e4; }
tbody th { font-weight: normal; background: #f4f4f4; }
.pass { background: #c9efc9; }
.lock { background: #f6cccc; }
.fail { background: #f6cccc; font-weight: bold; }
.notable { background: #f3e3b5; font-weight: bold; }
.analysis pre { margin: 0; border: 0; background: none; padding: 0; }
.matrix td { padding: 0; }
.matrix summary { cursor: pointer; padding: .15em .5em; font-weight: bold; list-style: none; }
.matrix summary::-webkit-details-marker { display: none; }
.matrix summary::after { content: " \25B8"; font-weight: normal; }
.matrix details[open] summary::after { content: " \25BE"; }
.matrix details[open] summary { outline: 3px solid #111; outline-offset: -3px; }
/* No ancestor of a panel is positioned: it opens below its cell, at the
   page's left edge, and is never wider than the window, whichever column it
   belongs to. */
.why { position: absolute; left: max(1em, calc(50vw - 40em)); top: auto; z-index: 2; margin: 0;
       font-size: .88em; white-space: pre; width: max-content; max-width: calc(100vw - 2em);
       box-sizing: border-box; overflow-x: auto; background: #fff; border: 2px solid #111;
       box-shadow: 3px 3px 0 #999; }
.grid td { text-align: right; min-width: 1.6em; padding: .1em .25em; }
.grid .l0 { background: #f6cccc; } .grid .l1 { background: #f3e3b5; }
.grid .l2 { background: #dcefb8; } .grid .l3 { background: #b5e3b5; }
.strip td { padding: .1em .3em; white-space: nowrap; letter-spacing: .05em; }
.strip .p { background: #b5e3b5; } .strip .l { background: #f6cccc; }
.strip .m { background: #f3e3b5; }
.legend { font-size: .92em; color: #222; }
.quillet { border-top: 1px solid #888; }
.graph svg { max-width: 100%; height: auto; }
details.passed summary { cursor: pointer; }
@media print {
  @page { size: A4 landscape; margin: 12mm; }
  :root { font-size: 9pt; }
  nav, .matrix summary::after { display: none; }
  body { max-width: none; margin: 0; padding: 0; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  .wide { overflow: visible; }
  .quillet, table { break-inside: avoid; }
}
)";

// A page written as it is made, to a file; its size counted.
struct Page {
  FILE* file = nullptr;
  size_t bytes = 0;
  void Add(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    bytes += text.size();
  }
  void Line(const std::string& text) { Add(text + "\n"); }
};

// What the page shows one by one is bounded, so that it stays a page and is
// made in seconds whatever the board holds; past each bound it shows the
// first ones and says so. The counts of the summary and the matrix take
// every user the weeks take.
constexpr size_t kQuilletsShown = 100;      // sections, summary rows, lint, analysis
constexpr size_t kCellsShown = 20000;       // matrix cells, each with its explanation
constexpr int kUsersShown = 1000;           // rows of the matrix and of each week's strips
constexpr long kWeekChecks = 3000000;       // key checks for the weeks of all Quillets shown
constexpr size_t kCasesShown = 1000;        // test cases listed, passed or failed
constexpr size_t kCoverageCases = 2000;     // test cases the coverage is measured from
constexpr long kAnalysisWork = 1000000000;  // units of work the analysis begins no Quillet past
constexpr size_t kGraphEdges = 1000;        // edges of the picture of which Quillets test which

std::string Number(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Plural(size_t n, const char* one, const char* many) { return Number(n) + " " + (n == 1 ? one : many); }

std::string ShortDay(const WeekDay& day) {
  return std::string(WeekdayName(day.weekday)).substr(0, 3) + " " + day.Date().substr(8);
}

std::string Anchor(size_t q) { return "q" + std::to_string(q + 1); }

// What the page is made of: the board's Quillets and users as far as they
// are shown, and what each shown Quillet's summary row needs.
struct Board {
  std::vector<std::string> quillets;  // every one, registry order
  size_t shown = 0;                   // the first ones shown
  int users = 0;                      // the board's users, before any command adds its own
  int matrixUsers = 0;                // rows of the matrix
  ModuleDump dump;
  std::vector<WeekDay> days;
  int nowMinute = 0;  // the host's moment in the week's first day
  struct Row {
    int counted = 0, passNow = 0;  // users the week counts, and those passing now
    std::string file;
    int lintErrors = 0, lintWarnings = 0;
    std::string verdict;
    int covered = -1, terms = 0;  // coverage of the test files; -1: no case
  };
  std::vector<Row> rows;  // by shown Quillet
};

std::string QuilletsLeftOut(const Board& board, const char* what) {
  if (board.shown == board.quillets.size()) return "";
  return "<p class=\"legend\">" + std::string(what) + " the first " + Number(board.shown) + " of " +
         Number(board.quillets.size()) +
         " Quillets; <code>quillets lint</code>, <code>analyze</code> and <code>week</code> answer for "
         "every one.</p>";
}

std::string UsersLeftOut(int shown, int users, const char* what) {
  if (shown >= users) return "";
  return "<p class=\"legend\">" + std::string(what) + " the first " + Number(static_cast<size_t>(shown)) + " of " +
         Number(static_cast<size_t>(users)) +
         " users; <code>quillets why USER KEY</code> and <code>quillets week KEY USER</code> answer for "
         "any user.</p>";
}

// The matrix at the host's moment; each cell opens its explanation.
void MatrixSection(const Session& session, Page& page, const Board& board) {
  page.Line("<section id=\"matrix\"><h2>Who passes now</h2>");
  page.Line("<p class=\"legend\">Each cell is the host's key check of the Quillet for the user at " +
            HtmlText(HostMomentText()) + ". Open a cell for its explanation, as <code>why</code> gives it.</p>");
  page.Add("<div class=\"wide\"><table class=\"matrix\"><thead><tr><th scope=\"col\">User</th>");
  // Each Quillet's name leads to its section.
  for (size_t q = 0; q < board.shown; ++q)
    page.Add("<th scope=\"col\"><a href=\"#" + Anchor(q) + "\">" + HtmlText(board.quillets[q]) + "</a></th>");
  page.Line("</tr></thead><tbody>");
  for (int16_t user = 0; user < board.matrixUsers; ++user) {
    page.Add("<tr><th scope=\"row\">" + HtmlText(UserName(user)) + "</th>");
    for (size_t q = 0; q < board.shown; ++q) {
      const std::string key = session.setup.keyPrefix + board.quillets[q];
      bool pass = false;
      Record(true, [&] { pass = HostCheckKey(user, key.c_str()) != 0; });
      const Explanation why = Explain(session, user, key, board.dump);
      std::string lines;
      for (const std::string& line : why.lines) lines += (lines.empty() ? "" : "\n") + HtmlText(line);
      page.Add(std::string("<td class=\"") + (pass ? "pass" : "lock") + "\"><details><summary>" + AnswerWord(pass) +
               "</summary><pre class=\"why\">" + lines + "</pre></details></td>");
    }
    page.Line("</tr>");
  }
  page.Line("</tbody></table></div>" + UsersLeftOut(board.matrixUsers, board.users, "The matrix shows") +
            QuilletsLeftOut(board, "It shows") + "</section>");
}

// The count of users passing in each hour, a day a row.
void WeekGrid(Page& page, const WeekAnswers& week) {
  const std::vector<size_t> all = Indices(week.users.size());
  const int users = static_cast<int>(all.size());
  page.Add("<div class=\"wide\"><table class=\"grid\"><thead><tr><th scope=\"col\">Day</th>");
  for (int hour = 0; hour < 24; ++hour) page.Add("<th scope=\"col\">" + ClockText(hour * 60).substr(0, 2) + "</th>");
  page.Line("</tr></thead><tbody>");
  for (size_t d = 0; d < week.days.size(); ++d) {
    page.Add("<tr><th scope=\"row\">" + ShortDay(week.days[d]) + "</th>");
    for (int hour = 0; hour < 24; ++hour) {
      const WeekCell cell = CellOf(week, all, static_cast<int>(d) * 24 * 60 + hour * 60, 60);
      const int level = cell.passAtStart == 0          ? 0
                        : cell.passAtStart == users    ? 3
                        : cell.passAtStart * 2 < users ? 1
                                                       : 2;
      std::string title;
      for (const auto& [minute, count] : cell.changes)
        title += (title.empty() ? "changes at " : ", ") + ClockText(hour * 60 + minute) + " (" + std::to_string(count) +
                 " pass)";
      page.Add("<td class=\"l" + std::to_string(level) + "\"" + (title.empty() ? "" : " title=\"" + title + "\"") +
               ">" + std::to_string(cell.passAtStart) + (cell.changes.empty() ? "" : std::string(1, kChangeMark)) +
               "</td>");
    }
    page.Line("</tr>");
  }
  page.Line("</tbody></table></div>");
}

// Each user's week as one line of hours: # passes, . locked, ~ changes.
void WeekStrips(Page& page, const WeekAnswers& week, int shown) {
  page.Add("<div class=\"wide\"><table class=\"strip\"><thead><tr><th scope=\"col\">User</th>");
  for (const WeekDay& day : week.days) page.Add("<th scope=\"col\">" + ShortDay(day) + "</th>");
  page.Line("</tr></thead><tbody>");
  for (size_t u = 0; u < std::min(week.users.size(), static_cast<size_t>(shown)); ++u) {
    page.Add("<tr><th scope=\"row\">" + HtmlText(UserName(week.users[u])) + "</th>");
    for (size_t d = 0; d < week.days.size(); ++d) {
      page.Add("<td>");
      // Runs of one glyph share a span.
      std::string run;
      char glyph = 0;
      auto flush = [&] {
        if (run.empty()) return;
        const char* cls = glyph == '#' ? "p" : glyph == '.' ? "l" : "m";
        page.Add(std::string("<span class=\"") + cls + "\">" + run + "</span>");
        run.clear();
      };
      for (int hour = 0; hour < 24; ++hour) {
        const WeekCell cell = CellOf(week, {u}, static_cast<int>(d) * 24 * 60 + hour * 60, 60);
        const char next = !cell.changes.empty() ? kChangeMark : cell.passAtStart > 0 ? '#' : '.';
        if (next != glyph) flush();
        glyph = next;
        run += next;
      }
      flush();
      page.Add("</td>");
    }
    page.Line("</tr>");
  }
  page.Line("</tbody></table></div>");
}

// The users a Quillet's week counts: as many of the board's as its share of
// the checks allows, at least one.
std::vector<int16_t> WeekUsers(const Board& board, int clockStep) {
  const long perUser = kWeekMinutes / clockStep;
  const long share = kWeekChecks / static_cast<long>(std::max<size_t>(board.shown, 1));
  const long counted = std::clamp<long>(share / perUser, 1, board.users);
  std::vector<int16_t> users(static_cast<size_t>(counted));
  for (size_t u = 0; u < users.size(); ++u) users[u] = static_cast<int16_t>(u);
  return users;
}

void QuilletSections(const Session& session, Page& page, Board& board) {
  page.Line("<section id=\"quillets\"><h2>The Quillets</h2>");
  page.Line(std::string("<p class=\"legend\">Each week runs from ") + WeekdayName(board.days[0].weekday) + " " +
            board.days[0].Date() + " 00:00. In the grid, each hour shows how many users pass at its start; " +
            kChangeMark +
            " marks an hour in which some answer changes inside it (the cell's tooltip gives "
            "the minutes). In the strips, # passes the whole hour, . is locked the whole hour, " +
            kChangeMark + " changes inside the hour.</p>");
  for (size_t q = 0; q < board.shown; ++q) {
    const std::string& name = board.quillets[q];
    const std::string key = session.setup.keyPrefix + name;
    page.Line("<section class=\"quillet\" id=\"" + Anchor(q) + "\"><h3>" + HtmlText(key) + "</h3>");
    const std::string file = session.startup.FileOf(name);
    const Load* load = session.startup.LoadOf(name);
    if (!file.empty()) page.Line("<p>From <code>" + HtmlText(file) + "</code>:</p>");
    if (load != nullptr) page.Line("<pre class=\"text\">" + HtmlLines(TextOf(*load)) + "</pre>");
    const CompiledQuillet* compiled = board.dump.Find(name);
    if (compiled != nullptr)
      page.Line("<p>Compiled, parenthesised:</p><pre class=\"compiled\">" +
                HtmlText(RenderAll(Rebuild(compiled->code), board.dump.strings)) + "</pre>");
    const int step = ClockStep(key, session.setup.keyPrefix, board.dump);
    const WeekAnswers week = AskWeek(session, key, board.days, WeekUsers(board, step), step);
    Board::Row& row = board.rows[q];
    row.file = file;
    row.counted = static_cast<int>(week.users.size());
    for (size_t u = 0; u < week.users.size(); ++u)
      row.passNow += week.pass[u][static_cast<size_t>(board.nowMinute)] ? 1 : 0;
    page.Line("<p>Users who pass, hour by hour:</p>");
    WeekGrid(page, week);
    page.Line(UsersLeftOut(row.counted, board.users, "The grid counts"));
    page.Line("<p>Each user's week:</p>");
    const int strips = std::min(row.counted, board.matrixUsers);
    WeekStrips(page, week, strips);
    page.Line(UsersLeftOut(strips, board.users, "The strips show"));
    page.Line("</section>");
  }
  page.Line(QuilletsLeftOut(board, "This part shows") + "</section>");
}

// lint's findings, each with its line and caret.
void LintSection(const Session& session, Page& page, Board& board) {
  page.Line("<section id=\"lint\"><h2>Lint</h2>");
  std::vector<std::string> files;
  if (board.shown < board.quillets.size()) {
    for (size_t q = 0; q < board.shown; ++q)
      if (!board.rows[q].file.empty()) files.push_back(board.rows[q].file);
  } else {
    files = MacroFiles(session.setup);
  }
  std::vector<LintFinding> findings;
  std::string error;
  if (!LintFiles(session, files, &findings, &error)) {
    page.Line("<p>lint could not run: " + HtmlText(error) + "</p></section>");
    return;
  }
  size_t errors = 0, warnings = 0;
  for (const LintFinding& f : findings) {
    (f.error ? errors : warnings) += 1;
    for (Board::Row& row : board.rows)
      if (row.file == f.file) (f.error ? row.lintErrors : row.lintWarnings) += 1;
  }
  if (findings.empty()) {
    page.Line("<p>No problems in the " + Plural(files.size(), "macro file", "macro files") + ".</p></section>");
    return;
  }
  page.Line("<p>The findings of <code>lint</code>: " + Plural(errors, "error", "errors") + ", " +
            Plural(warnings, "warning", "warnings") + " in " + Plural(files.size(), "file", "files") + ".</p>");
  std::string text;
  for (const LintFinding& f : findings) {
    const char* severity = f.error ? "error" : "warning";
    if (f.line == 0) {
      text += f.file + ": " + severity + ": " + f.message + "\n";
      continue;
    }
    text += f.file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + severity + ": " +
            f.message + "\n";
    const size_t before = std::min(static_cast<size_t>(f.column - 1), f.source.size());
    text += "  " + f.source + "\n  " + std::string(HostEscapeText(f.source.substr(0, before)).size(), ' ') + "^\n";
  }
  page.Line("<pre class=\"lint\">" + HtmlLines(text) + "</pre>" + QuilletsLeftOut(board, "lint read the files of") +
            "</section>");
}

void CaseRow(Page& page, const TestOutcome& c) {
  page.Line("<tr><td>" + HtmlText(c.file) + ":" + std::to_string(c.line) + "</td><td>" + HtmlText(c.key) + "</td><td>" +
            HtmlText(c.user) + "</td><td>" + HtmlText(c.moment) + "</td><td>" + c.expected + "</td><td>" + c.got +
            "</td><td class=\"" + (c.passed ? "pass\">passed" : "fail\">FAILED") + "</td></tr>");
  if (!c.passed && !c.why.empty()) {
    std::string why;
    for (const std::string& line : c.why) why += (why.empty() ? "" : "\n") + HtmlText(line);
    page.Line("<tr><td colspan=\"7\"><pre>" + why + "</pre></td></tr>");
  }
}

const char* kCaseHead =
    "<div class=\"wide\"><table class=\"cases\"><thead><tr><th scope=\"col\">Case</th><th scope=\"col\">Key</th>"
    "<th scope=\"col\">User</th><th scope=\"col\">Moment</th><th scope=\"col\">Expected</th>"
    "<th scope=\"col\">Got</th><th scope=\"col\">Result</th></tr></thead><tbody>";

// test's cases: the failed ones in full, the passed ones folded into a count.
void TestSection(const Session& session, Page& page, Board& board) {
  page.Line("<section id=\"tests\"><h2>Tests</h2>");
  TestReport test;
  std::string error;
  if (!TestBoard(session, kCoverageCases, kCasesShown, &test, &error)) {
    page.Line("<p>test could not run: " + HtmlText(error) + "</p></section>");
    return;
  }
  for (const QuilletEffect& e : test.coverage)
    for (size_t q = 0; q < board.shown; ++q)
      if (SameIgnoringCase(e.quillet, board.quillets[q]) && e.checked > 0) {
        board.rows[q].covered = e.Covered();
        board.rows[q].terms = e.Total();
      }
  if (test.files.empty()) {
    page.Line("<p>No expectation file beside the macro files.</p></section>");
    return;
  }
  page.Line("<p>" + std::to_string(test.passed) + " passed, " + std::to_string(test.failed) + " failed.</p>");
  size_t listed = 0;
  if (test.failed > 0) {
    page.Line(kCaseHead);
    for (const TestOutcome& c : test.cases)
      if (!c.passed && listed++ < kCasesShown) CaseRow(page, c);
    page.Line("</tbody></table></div>");
  }
  if (test.passed > 0) {
    page.Line("<details class=\"passed\"><summary>" + Plural(static_cast<size_t>(test.passed), "case", "cases") +
              " passed</summary>" + kCaseHead);
    for (const TestOutcome& c : test.cases)
      if (c.passed && listed++ < kCasesShown) CaseRow(page, c);
    page.Line("</tbody></table></div></details>");
  }
  if (test.coverageCases < test.total)
    page.Line("<p class=\"legend\">The coverage in the summary is measured from the first " +
              Number(test.coverageCases) + " of " + Number(test.total) +
              " cases; <code>quillets test --coverage</code> measures it from them all.</p>");
  if (test.total > kCasesShown)
    page.Line("<p class=\"legend\">The first " + Number(kCasesShown) + " of " + Number(test.total) +
              " cases are listed (the failed ones first); <code>quillets test</code> runs them all.</p>");
  if (!test.uncovered.empty()) {
    std::string names;
    for (const std::string& n : test.uncovered) names += (names.empty() ? "" : " ") + n;
    page.Line("<p>No case for: <code>" + HtmlText(names) + "</code></p>");
  }
  page.Line("</section>");
}

// The number of a shown Quillet's row of the analysis (its section's number).
size_t AnalysisRow(const Board& board, const std::string& name) {
  for (size_t q = 0; q < board.shown; ++q)
    if (SameIgnoringCase(name, board.quillets[q])) return q + 1;
  return 0;
}

// analyze's verdict for every Quillet over every possible user and moment,
// its dead terms and the examples it checked through the module.
void AnalysisSection(const Session& session, Page& page, Board& board) {
  page.Line("<section id=\"analysis\"><h2>Analysis</h2>");
  std::vector<QuilletVerdict> verdicts;
  std::vector<std::string> left;
  std::string error;
  const std::vector<std::string> names(board.quillets.begin(), board.quillets.begin() + static_cast<long>(board.shown));
  if (!AnalyzeQuillets(session, names, kAnalysisWork, &verdicts, &left, &error)) {
    page.Line("<p>analyze could not run: " + HtmlText(error) + "</p></section>");
    return;
  }
  page.Line(
      "<p class=\"legend\">What each Quillet can answer for any user the user database "
      "could hold, at any moment the clock can show, as <code>analyze</code> proves it; "
      "each example was checked through the module.</p>");
  page.Line(
      "<table class=\"analysis\"><thead><tr><th scope=\"col\">Quillet</th>"
      "<th scope=\"col\">Verdict</th><th scope=\"col\">Dead terms</th>"
      "<th scope=\"col\">Examples</th></tr></thead><tbody>");
  for (const QuilletVerdict& v : verdicts) {
    for (size_t q = 0; q < board.shown; ++q)
      if (SameIgnoringCase(v.name, board.quillets[q])) board.rows[q].verdict = v.verdict;
    std::string dead, examples;
    for (const DeadTerm& d : v.dead) dead += (dead.empty() ? "" : "\n") + DeadTermPlace(v, d) + ": " + DeadWords(d);
    if (!v.deadUnknown.empty()) dead += (dead.empty() ? "" : "\n") + v.deadUnknown;
    for (const Example& e : v.examples)
      examples +=
          (examples.empty() ? "" : "\n") + std::string(e.expected ? "passes" : "locks") + " e.g. " + ExampleText(e);
    // A Quillet that cannot go both ways is what the sysop looks for here.
    const bool both = v.verdict == "can pass and can lock";
    const std::string verdict = v.verdict + (v.reason.empty() ? "" : ": " + v.reason);
    page.Line("<tr id=\"a" + std::to_string(AnalysisRow(board, v.name)) + "\"><th scope=\"row\">" + HtmlText(v.key) +
              "</th><td" + (both ? "" : " class=\"notable\"") + ">" + HtmlText(verdict) + "</td><td><pre>" +
              (dead.empty() ? "none" : HtmlLines(dead)) + "</pre></td><td><pre>" + HtmlLines(examples) +
              "</pre></td></tr>");
  }
  // The Quillets past the page's work, each with its row, so the summary's
  // link finds it.
  for (const std::string& name : left)
    page.Line("<tr id=\"a" + std::to_string(AnalysisRow(board, name)) + "\"><th scope=\"row\">" +
              HtmlText(session.setup.keyPrefix + name) + "</th><td class=\"notable\" colspan=\"3\">not analysed: the " +
              "Quillets before it had spent the page's " + Number(static_cast<size_t>(kAnalysisWork)) +
              " units of work</td></tr>");
  page.Line("</tbody></table>" + QuilletsLeftOut(board, "The analysis covers"));
  if (!left.empty())
    page.Line("<p class=\"legend\">The analysis answered for the first " + Number(names.size() - left.size()) + " of " +
              Number(names.size()) + " Quillets: it begins none once it has spent " +
              Number(static_cast<size_t>(kAnalysisWork)) + " units of work on the page (each question stops at " +
              Number(static_cast<size_t>(analysis::Limits::kWorkBound)) +
              "); <code>quillets analyze</code> answers for every one.</p>");
  page.Line("</section>");
}

// A Quillet's fill by its verdict, as the legend says.
const char* VerdictColour(const std::string& verdict) {
  if (verdict == "can pass and can lock") return "#c9efc9";
  if (verdict == "never passes") return "#f6cccc";
  if (verdict == "always passes") return "#f3e3b5";
  return "#e4e4e4";
}

// Which shown Quillets test which shown Quillet's key, each pair once.
std::vector<std::pair<size_t, size_t>> TestEdges(const Session& session, const Board& board) {
  std::map<std::string, size_t> byName;
  for (size_t q = 0; q < board.shown; ++q) byName.emplace(UpperCased(board.quillets[q]), q);
  std::set<std::pair<size_t, size_t>> edges;
  for (size_t q = 0; q < board.shown; ++q) {
    const CompiledQuillet* compiled = board.dump.Find(board.quillets[q]);
    if (compiled == nullptr) continue;
    const Expression e = Rebuild(compiled->code);
    for (const Node& node : e.nodes) {
      if (node.word != SV_KEY || node.kids.empty()) continue;
      const Node& name = e.nodes[static_cast<size_t>(node.kids[0])];
      if (name.word != OP_PUSHSTR || name.operand < 0 || static_cast<size_t>(name.operand) >= board.dump.strings.size())
        continue;
      const std::string& key = board.dump.strings[static_cast<size_t>(name.operand)];
      if (!StartsWithIgnoringCase(key, session.setup.keyPrefix)) continue;
      const auto tested = byName.find(UpperCased(key.substr(session.setup.keyPrefix.size())));
      if (tested != byName.end()) edges.emplace(q, tested->second);
    }
  }
  return {edges.begin(), edges.end()};
}

// The picture of which Quillets test which, nodes filled by verdict, each
// leading to its section.
void GraphPart(const Session& session, Page& page, const Board& board) {
  const std::vector<std::pair<size_t, size_t>> edges = TestEdges(session, board);
  page.Line("<h3>Which Quillets test which</h3>");
  if (edges.empty()) {
    page.Line("<p>No Quillet tests another's key.</p>");
    return;
  }
  if (edges.size() > kGraphEdges) {
    page.Line("<p>" + Number(edges.size()) + " tests of one Quillet's key by another: more than the " +
              Number(kGraphEdges) + " the picture draws; <code>quillets lint</code> names the chains.</p>");
    return;
  }
  // Only the Quillets that test or are tested.
  std::map<size_t, size_t> place;
  std::vector<GraphNode> nodes;
  std::vector<std::pair<size_t, size_t>> drawn;
  auto nodeOf = [&](size_t q) {
    auto [at, added] = place.emplace(q, nodes.size());
    if (added)
      nodes.push_back(GraphNode{HostEscapeText(session.setup.keyPrefix + board.quillets[q]), "#" + Anchor(q),
                                VerdictColour(board.rows[q].verdict)});
    return at->second;
  };
  drawn.reserve(edges.size());
  for (const auto& [from, to] : edges) drawn.emplace_back(nodeOf(from), nodeOf(to));
  std::string error;
  const std::string svg = TestGraphSvg(nodes, drawn, &error);
  if (svg.empty()) {
    page.Line("<p>No picture: " + HtmlText(error) + ".</p>");
    return;
  }
  page.Line(
      "<p class=\"legend\">An arrow from one Quillet to another: the first tests the second's key. "
      "Filled by verdict: <span class=\"pass\">can pass and can lock</span>, "
      "<span class=\"lock\">never passes</span>, <span class=\"notable\">always passes</span>, "
      "grey unknown or not analysed. A click leads to the Quillet's section.</p>");
  page.Line("<div class=\"graph wide\">" + ValidUtf8(svg) + "</div>");
}

// One row a Quillet: its verdict, who passes now, the test files' coverage
// and lint's findings, each leading to its section.
void SummarySection(const Session& session, Page& page, const Board& board) {
  page.Line("<section id=\"summary\"><h2>At a glance</h2>");
  page.Line(
      "<div class=\"wide\"><table class=\"summary\"><thead><tr><th scope=\"col\">Quillet</th>"
      "<th scope=\"col\">Verdict</th><th scope=\"col\">Pass now</th><th scope=\"col\">Test coverage</th>"
      "<th scope=\"col\">Lint</th></tr></thead><tbody>");
  for (size_t q = 0; q < board.shown; ++q) {
    const Board::Row& row = board.rows[q];
    const std::string key = session.setup.keyPrefix + board.quillets[q];
    const bool both = row.verdict == "can pass and can lock";
    std::string lint =
        row.lintErrors + row.lintWarnings == 0
            ? "clean"
            : (row.lintErrors > 0 ? Plural(static_cast<size_t>(row.lintErrors), "error", "errors") : "") +
                  (row.lintErrors > 0 && row.lintWarnings > 0 ? ", " : "") +
                  (row.lintWarnings > 0 ? Plural(static_cast<size_t>(row.lintWarnings), "warning", "warnings") : "");
    const std::string coverage = row.covered < 0  ? "no case"
                                 : row.terms == 0 ? "no terms"
                                                  : std::to_string(row.covered) + " of " +
                                                        Plural(static_cast<size_t>(row.terms), "term", "terms");
    // One cell at a time, each leading to its section.
    std::string line = "<tr><th scope=\"row\"><a href=\"#" + Anchor(q) + "\">" + HtmlText(key) + "</a></th>";
    line += both || row.verdict.empty() ? "<td>" : "<td class=\"notable\">";
    line += "<a href=\"#a" + std::to_string(q + 1) + "\">" +
            HtmlText(row.verdict.empty() ? "not analysed" : row.verdict) + "</a></td>";
    // Of every user, or of the first ones the week counts.
    line += "<td><a href=\"#matrix\">" + Number(static_cast<size_t>(row.passNow)) +
            (row.counted < board.users ? " of the first " : " of ") + Number(static_cast<size_t>(row.counted)) +
            "</a></td>";
    line += row.covered < 0 || row.covered < row.terms ? "<td class=\"notable\">" : "<td>";
    line += "<a href=\"#tests\">" + coverage + "</a></td>";
    line += row.lintErrors > 0 ? "<td class=\"fail\">" : "<td>";
    line += "<a href=\"#lint\">" + lint + "</a></td></tr>";
    page.Line(line);
  }
  page.Line("</tbody></table></div>" + QuilletsLeftOut(board, "It shows"));
  GraphPart(session, page, board);
  page.Line("</section>");
}

// Copies what a scratch file holds to the page.
bool CopyBody(FILE* body, Page& page) {
  std::fflush(body);
  std::rewind(body);
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, body)) > 0;) {
    std::fwrite(buffer, 1, n, page.file);
    page.bytes += n;
  }
  return std::ferror(body) == 0;
}

}  // namespace

bool WriteBoardPage(const Session& session, FILE* out, size_t* bytes, std::string* error) {
  Board board;
  if (!ListQuillets(session.setup, &board.quillets, error)) return false;
  if (!ReadDump(session.setup, &board.dump, error)) return false;
  if (!WeekFrom("", &board.days, error)) return false;
  board.shown = std::min(board.quillets.size(), kQuilletsShown);
  board.users = HostUserCount();
  const size_t perRow = std::max<size_t>(board.shown, 1);
  board.matrixUsers = static_cast<int>(std::min<size_t>(
      {static_cast<size_t>(board.users), static_cast<size_t>(kUsersShown), std::max<size_t>(kCellsShown / perRow, 1)}));
  board.rows.resize(board.shown);
  const std::tm now = HostClockMoment();
  board.nowMinute = now.tm_hour * 60 + now.tm_min;

  // The sections are written to a scratch file as they are made; the summary,
  // made from all of them, goes before them on the page.
  FILE* scratch = std::tmpfile();
  if (scratch == nullptr) {
    *error = std::string("cannot make a scratch file for the report: ") + std::strerror(errno);
    return false;
  }
  Page body{scratch, 0};
  MatrixSection(session, body, board);
  QuilletSections(session, body, board);
  // The checks above leave the module as start-up made it; lint and test load
  // and run files of their own, so they come after.
  LintSection(session, body, board);
  TestSection(session, body, board);
  // The analysis replays its examples as users of its own, added to the
  // host: it comes after everything that counts the board's users.
  AnalysisSection(session, body, board);

  Page page{out, 0};
  std::error_code ignored;
  const std::string here = fs::current_path(ignored).string();
  page.Line("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">");
  // Nothing on the page may load or run: it holds names from outside.
  page.Line(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">");
  page.Line("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  page.Line("<title>Quillets report: " + HtmlText(here) + "</title><style>" + kStyle + "</style></head><body>");
  page.Line("<header><h1>Quillets report: <code>" + HtmlText(here) + "</code></h1>");
  page.Line("<p>At " + HtmlText(HostMomentText()) + " (" + WeekdayName(board.days[0].weekday) +
            "): " + Plural(static_cast<size_t>(board.users), "user", "users") + ", " +
            Plural(board.quillets.size(), "Quillet", "Quillets") + ", key prefix <code>" +
            HtmlText(session.setup.keyPrefix) + "</code>. Written by quillets " + QUILLETS_VERSION + ".</p>");
  page.Line(
      "<nav><a href=\"#summary\">At a glance</a><a href=\"#matrix\">Who passes now</a>"
      "<a href=\"#quillets\">The Quillets</a><a href=\"#lint\">Lint</a><a href=\"#tests\">Tests</a>"
      "<a href=\"#analysis\">Analysis</a></nav></header><main>");
  SummarySection(session, page, board);
  const bool copied = CopyBody(scratch, page);
  std::fclose(scratch);
  page.Line("</main></body></html>");
  *bytes = page.bytes;
  if (!copied) *error = "cannot read back the report's scratch file";
  return copied;
}

int RunReport(const Session& session, const std::string& /*startDirectory*/, const std::string& out) {
  std::string error;
  size_t bytes = 0;
  if (out.empty() || out == "-") {
    if (!WriteBoardPage(session, stdout, &bytes, &error)) return ReportError(error);
    return 0;
  }
  OutputFile file;
  if (!OpenOutputFile(session.setup, out, BoardDirectory(), "the report", &file, &error)) return ReportError(error);
  if (!WriteBoardPage(session, file.file, &bytes, &error)) {
    AbandonOutputFile(&file);
    return ReportError(error);
  }
  if (!FinishOutputFile(&file, "the report", &error)) return ReportError(error);
  std::printf("wrote %s (%zu KB)\n", HostEscapeText(out).c_str(), (bytes + 1023) / 1024);
  return 0;
}

}  // namespace workbench

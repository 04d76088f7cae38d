// The week grid and the board's page, end to end: the built program on a
// board made for each test, its JSON and CSV parsed back, its answers held
// against the moments where they change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_board.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// 1995-03-15 is a Wednesday; Bob turns 18 on Thursday 1995-03-16.
class WeekTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Open from 09:30 to 10:15 on Fridays; late in any evening; and one that
    // reads the clock only through another Quillet's key.
    WriteFile(board / "keys/early.mac", "$DAY = 5 AND $NOW .. 930 1015");
    WriteFile(board / "keys/late.mac", "$HOUR >= 22");
    WriteFile(board / "keys/nested.mac", "$KEY_QL_EARLY");
  }

  json Week(std::vector<std::string> args) {
    args.insert(args.begin(), "week");
    return Json(args);
  }
};

// The cells of one day of a week in JSON, by their "at".
json Cell(const json& week, size_t day, const std::string& at) {
  for (const json& cell : week["days"][day]["cells"])
    if (cell["at"] == at) return cell;
  ADD_FAILURE() << "no cell at " << at;
  return json();
}

TEST_F(WeekTest, OneUsersCellsHoldTheExactMinutesOfChange) {
  for (const char* key : {"EARLY", "QL_NESTED"}) {
    SCOPED_TRACE(key);
    const json week = Week({key, "Bob"});
    ASSERT_EQ(week["days"].size(), 7u);
    EXPECT_EQ(week["from"], "1995-03-15 00:00");
    EXPECT_EQ(week["days"][2]["date"], "1995-03-17");
    EXPECT_EQ(week["days"][2]["day"], "Friday");
    ASSERT_EQ(week["days"][2]["cells"].size(), 24u);
    const json nine = Cell(week, 2, "09:00"), ten = Cell(week, 2, "10:00"), eleven = Cell(week, 2, "11:00");
    EXPECT_EQ(nine["result"], "LOCK");
    EXPECT_EQ(nine["changes"], json::parse(R"([{"at":"09:30","result":"PASS"}])"));
    EXPECT_EQ(ten["result"], "PASS");
    EXPECT_EQ(ten["changes"], json::parse(R"([{"at":"10:16","result":"LOCK"}])"));
    EXPECT_EQ(eleven["result"], "LOCK");
    EXPECT_TRUE(eleven["changes"].empty());
    // Thursday at the same hours is closed.
    EXPECT_EQ(Cell(week, 1, "09:00")["result"], "LOCK");
    EXPECT_TRUE(Cell(week, 1, "09:00")["changes"].empty());
  }
  // In half hours the change at 09:30 falls on a cell's edge.
  const json half = Week({"EARLY", "Bob", "--step", "30m"});
  ASSERT_EQ(half["days"][2]["cells"].size(), 48u);
  EXPECT_EQ(Cell(half, 2, "09:00")["result"], "LOCK");
  EXPECT_TRUE(Cell(half, 2, "09:00")["changes"].empty());
  EXPECT_EQ(Cell(half, 2, "09:30")["result"], "PASS");
  EXPECT_TRUE(Cell(half, 2, "09:30")["changes"].empty());
  EXPECT_EQ(Cell(half, 2, "10:00")["changes"].size(), 1u);
}

TEST_F(WeekTest, CountsFollowEachUsersDayAndHour) {
  // Bob comes of age at Thursday's midnight; Sysop is an adult all week.
  const json adult = Week({"ADULT", "--from", "1995-03-15"});
  ASSERT_EQ(adult["users"].size(), 2u);
  EXPECT_EQ(Cell(adult, 0, "23:00")["pass"], 1);
  EXPECT_EQ(Cell(adult, 1, "00:00")["pass"], 2);
  EXPECT_TRUE(Cell(adult, 1, "00:00")["changes"].empty());
  const json late = Week({"LATE", "all", "--from", "1995-03-18"});
  EXPECT_EQ(late["days"][0]["day"], "Saturday");
  EXPECT_EQ(Cell(late, 0, "21:00")["pass"], 0);
  EXPECT_EQ(Cell(late, 0, "22:00")["pass"], 2);
  EXPECT_EQ(Cell(late, 6, "23:00")["most"], 2);
  const json early = Week({"EARLY", "Sysop", "Bob"});
  const json nine = Cell(early, 2, "09:00");
  EXPECT_EQ(nine["pass"], 0);
  EXPECT_EQ(nine["fewest"], 0);
  EXPECT_EQ(nine["most"], 2);
  EXPECT_EQ(nine["changes"], json::parse(R"([{"at":"09:30","pass":2}])"));
}

// Minutes of a day ("HH:MM") as a number.
int Minute(const std::string& clock) { return std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3, 2)); }

// The week's answers, asked of the module, agree minute by minute with
// `when`, which reads them off the analysis of the code.
TEST_F(WeekTest, AgreesWithWhenAtEveryMinute) {
  for (const char* key : {"EARLY", "LATE", "NESTED", "ADULT", "BANK", "CLUB"})
    for (const char* user : {"Sysop", "Bob"}) {
      SCOPED_TRACE(std::string(key) + " " + user);
      const json week = Week({key, user});
      const RunResult when = Run({"when", user, key, "--format", "json"});
      ASSERT_EQ(when.status, 0) << when.err;
      const json ranges = json::parse(when.out);
      ASSERT_EQ(ranges["days"].size(), 7u);
      for (size_t d = 0; d < 7; ++d) {
        std::vector<bool> byWeek(24 * 60), byWhen(24 * 60);
        for (const json& cell : week["days"][d]["cells"]) {
          int from = Minute(cell["at"]);
          bool pass = cell["result"] == "PASS";
          for (const json& change : cell["changes"]) {
            for (int m = from; m < Minute(change["at"]); ++m) byWeek[m] = pass;
            from = Minute(change["at"]);
            pass = change["result"] == "PASS";
          }
          for (int m = from; m < Minute(cell["at"]) + 60; ++m) byWeek[m] = pass;
        }
        for (const json& range : ranges["days"][d]["passes"])
          for (int m = Minute(range[0]); m <= Minute(range[1]); ++m) byWhen[m] = true;
        EXPECT_EQ(byWeek, byWhen) << week["days"][d]["date"];
      }
    }
}

TEST_F(WeekTest, TextAndCsvShowTheSameGrid) {
  const RunResult text = Run({"week", "EARLY", "Bob"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 10u) << text.out;  // title, hours, seven days, legend
  EXPECT_EQ(lines[1].substr(0, 14), "        00 01 ");
  EXPECT_EQ(lines[4].substr(0, 8), "Fri 17  ");
  // Friday: closed to 09:00, changing in 09:00 and 10:00, closed after.
  EXPECT_EQ(lines[4].substr(8, 36), ".  .  .  .  .  .  .  .  .  ~  ~  .  ");
  EXPECT_EQ(lines[9].rfind("# passes the whole hour", 0), 0u);
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);  // not a terminal: no colour

  const RunResult counts = Run({"week", "EARLY"});
  EXPECT_NE(Lines(counts.out)[4].find("0  0~ 2~ 0"), std::string::npos) << counts.out;

  const RunResult csv = Run({"week", "EARLY", "Bob", "--format", "csv", "--step", "30m"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), 1u + 7 * 48);
  EXPECT_EQ(rows[0], "key,user,date,day,at,result,changes");
  EXPECT_EQ(rows[1 + 2 * 48 + 19], "QL_EARLY,Bob,1995-03-17,Friday,09:30,PASS,0");
  EXPECT_EQ(rows[1 + 2 * 48 + 20], "QL_EARLY,Bob,1995-03-17,Friday,10:00,PASS,1");
}

TEST_F(WeekTest, BadArgumentsAreOneLineErrors) {
  const std::vector<std::vector<std::string>> cases{
      {"week", "EARLY", "Nobody"},
      {"week", "EARLY", "--from", "1995-02-30"},
      {"week", "EARLY", "--from", "1995-03-18 10:00"},
      {"week", "EARLY", "--from", "2107-12-30"},
      {"week", "EARLY", "--step", "20m"},
      {"week"},
  };
  for (const auto& args : cases) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 2) << args[1];
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("quillets: ", 0), 0u) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

}  // namespace

namespace {

// Names that try to break out of the page, each with the text it must show
// as on the page (HTML-escaped, control bytes as the host shows them).
struct HostileName {
  const char* json;   // as written in users.json
  const char* shown;  // as it stands in the page's HTML
};
const HostileName kHostile[] = {
    {R"(E\"<script>x=1</script>)", "E&quot;&lt;script&gt;x=1&lt;/script&gt;"},
    {R"(O'Brien & <b>Co</b>)", "O&#39;Brien &amp; &lt;b&gt;Co&lt;/b&gt;"},
    {R"(Esc\u001b[31mred)", "Esc\\x1b[31mred"},
    {R"(two\nlines)", "two\\nlines"},
    {R"(Zo\u00eb)", "Zo\xC3\xAB"},
    {R"(flip\u202eevil)", "flip\\u202eevil"},
};

class ReportTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::string users = R"({"users": [{"name": "Sysop", "class": "SYSOP", "keys": ["SYSOP"]})";
    for (const HostileName& name : kHostile) users += std::string(R"(, {"name": ")") + name.json + "\"}";
    WriteFile(board / "users.json", users + "]}");
    WriteFile(board / "keys/poor.mac", "$CREDITS < 100 AND $HOUR >= 22");
    WriteFile(board / "keys/broken.mac", "$AGE >= 18 AND\n  $CREDITS => 10\n");
    WriteFile(board / "keys/never.mac", "$AGE >= 18 AND $AGE < 10");
    WriteFile(board / "keys/board.test", "POOR Sysop 1995-03-15 23:00 PASS\nPOOR Sysop 1995-03-15 10:00 PASS\n");
  }
};

TEST_F(ReportTest, OnePageOfTheBoardThatLoadsNothingAndEscapesEveryName) {
  const RunResult result = Run({"report", "--out", "page.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  // A relative --out is taken from the host directory, as every path is.
  const std::string page = ReadAll(board / "page.html");
  EXPECT_EQ(result.out, "wrote page.html (" + std::to_string((page.size() + 1023) / 1024) + " KB)\n");
  ASSERT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  for (const char* outside : {"<script", "<link", "src=", "url(", "@import", "http:", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_EQ(page.find('\x1b'), std::string::npos);

  for (const HostileName& name : kHostile)
    EXPECT_NE(page.find(std::string("<th scope=\"row\">") + name.shown + "</th>"), std::string::npos) << name.shown;
  // A Quillet's text, escaped; its compiled form; the matrix has a cell per
  // user and Quillet, each opening its explanation.
  EXPECT_NE(page.find("$CREDITS &lt; 100 AND $HOUR &gt;= 22"), std::string::npos);
  EXPECT_NE(page.find("<pre class=\"compiled\">($CREDITS &lt; 100) AND ($HOUR &gt;= 22)</pre>"), std::string::npos);
  const size_t matrixEnd = page.find("</table>", page.find("class=\"matrix\""));
  size_t cells = 0;
  for (size_t at = page.find("<details>"); at < matrixEnd; at = page.find("<details>", at + 1)) ++cells;
  EXPECT_EQ(cells, (1 + std::size(kHostile)) * 6u);  // adult, bank, broken, club, never, poor
  // lint's finding with its line and caret; test's cases, one of them failed.
  EXPECT_NE(page.find("keys/broken.mac:2:"), std::string::npos);
  EXPECT_NE(page.find("  $CREDITS =&gt; 10\n"), std::string::npos);
  EXPECT_NE(page.find("1 passed, 1 failed."), std::string::npos);
  EXPECT_NE(page.find("FAILED</td>"), std::string::npos);
  // The passed case is folded into a count.
  EXPECT_NE(page.find("<details class=\"passed\"><summary>1 case passed</summary>"), std::string::npos);
  // The summary comes first: a row a Quillet, each leading to its section.
  const size_t summary = page.find("<section id=\"summary\">");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(summary, page.find("<section id=\"matrix\">"));
  const std::vector<std::string> rows{
      "<a href=\"#q4\">QL_BROKEN</a></th><td class=\"notable\"><a href=\"#a4\">never passes</a></td>"
      "<td><a href=\"#matrix\">0 of 7</a></td><td class=\"notable\"><a href=\"#tests\">no case</a></td>"
      "<td class=\"fail\"><a href=\"#lint\">1 error</a></td>",
      "<a href=\"#q2\">QL_NEVER</a></th><td class=\"notable\"><a href=\"#a2\">never passes</a></td>",
      "<a href=\"#q1\">QL_POOR</a></th><td><a href=\"#a1\">can pass and can lock</a></td>"
      "<td><a href=\"#matrix\">0 of 7</a></td><td class=\"notable\"><a href=\"#tests\">",
  };
  for (const std::string& row : rows) EXPECT_NE(page.find(row, summary), std::string::npos) << row;
  // The picture of which Quillets test which: CLUB tests ADULT.
  const size_t graph = page.find("<div class=\"graph wide\"><svg", summary);
  ASSERT_NE(graph, std::string::npos);
  EXPECT_NE(page.find("<title>QL_CLUB&#45;&gt;QL_ADULT</title>", graph), std::string::npos);
  EXPECT_LT(graph, page.find("<section id=\"matrix\">"));
  // The board by its directory's full name.
  EXPECT_NE(page.find("<title>Quillets report: " + fs::canonical(board).string() + "</title>"), std::string::npos);
  // The analysis: NEVER can never pass.
  const size_t analysis = page.find("<section id=\"analysis\">");
  ASSERT_NE(analysis, std::string::npos);
  EXPECT_NE(page.find("<tr id=\"a2\"><th scope=\"row\">QL_NEVER</th><td class=\"notable\">never passes</td>", analysis),
            std::string::npos);
  // POOR's week: Sysop (credits 0) passes from 22:00 each night.
  EXPECT_NE(page.find("<span class=\"l\">......................</span><span class=\"p\">##</span>"), std::string::npos);
}

TEST_F(ReportTest, WritesWholeOrNotAtAll) {
  // Without --out the page goes to standard output.
  const RunResult shown = Run({"report"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(shown.out.find("</html>"), std::string::npos);

  const std::string users = ReadAll(board / "users.json");
  const std::vector<std::pair<std::string, std::string>> refused{
      {(board / "users.json").string(), "will not write the report over the user database"},
      {(board / "keys/poor.mac").string(), "will not write the report over the macro file"},
      {(root / "missing/page.html").string(), "cannot write the report"},
  };
  for (const auto& [out, message] : refused) {
    const RunResult result = Run({"report", "--out", out});
    EXPECT_EQ(result.status, 2) << out;
    // After the start-up's line about broken.mac, one line.
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 3u) << result.err;
    EXPECT_EQ(lines[2].rfind("quillets: " + message, 0), 0u) << result.err;
  }
  EXPECT_EQ(ReadAll(board / "users.json"), users);
  EXPECT_EQ(ReadAll(board / "keys/poor.mac"), "$CREDITS < 100 AND $HOUR >= 22");
  // No scratch file is left beside the places.
  for (const fs::path& dir : {root, board, board / "keys"})
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// --out writes a new file or a regular one, and none of the board's: each
// other place is refused at once with one line, and left as it was.
TEST_F(ReportTest, OutRefusesWhatIsNoPageFileAndTheBoardsOwnFiles) {
  const fs::path module = root / "VE_VO.so";
  fs::copy_file(QUILLETS_MODULE_FILE, module);
  WriteFile(root / "target.html", "kept");
  fs::create_symlink(root / "target.html", root / "link.html");
  fs::create_directory(root / "folder");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (root / "sock").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A device node of the null device's numbers (root only).
  const bool device = mknod((root / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  Run({"check", "Sysop", "QL_ADULT"});  // makes the --audit and --console files

  struct Refused {
    fs::path out;
    std::string message;  // after "quillets: will not write the report "
  };
  std::vector<Refused> cases{
      {root / "link.html", "to " + (root / "link.html").string() + ": it is a symbolic link"},
      {root / "folder", "to " + (root / "folder").string() + ": it is a directory"},
      {root / "fifo", "to " + (root / "fifo").string() + ": it is a FIFO"},
      {root / "sock", "to " + (root / "sock").string() + ": it is a socket"},
      {board / "audit.log", "to " + (board / "audit.log").string() + ": the board's audit trail is written there"},
      {root / "audit.log", "over the audit file " + (root / "audit.log").string()},
      {root / "console.log", "over the console file " + (root / "console.log").string()},
      {board / "users.json", "over the user database users.json"},
      {board / "VE_VO.MCV", "over the options file VE_VO.MCV"},
      {module, "over the module " + module.string()},
      {board / "keys/poor.mac", "over the macro file keys/poor.mac, which KEYFILES matches"},
      {board / "keys/ADULT.MAC",
       "to " + (board / "keys/ADULT.MAC").string() + ": KEYFILES keys/*.mac would load it as a macro file"},
      {board / "keys/board.test", "over the expectation file keys/board.test"},
      {board / "keys/new.test",
       "to " + (board / "keys/new.test").string() + ": test would read it as an expectation file"},
  };
  if (device) cases.push_back({root / "null", "to " + (root / "null").string() + ": it is a character device"});
  std::vector<std::pair<fs::path, std::string>> before;
  for (const fs::path& file : {root / "target.html", board / "users.json", board / "VE_VO.MCV", board / "keys/poor.mac",
                               board / "keys/board.test", module})
    before.emplace_back(file, ReadAll(file));
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.out.string());
    const RunResult result = Run({"--module", module.string(), "--quiet", "report", "--out", c.out.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(result.err,
              "quillets: will not write the report " + c.message + "; " +
                  (c.message.find(": it is") != std::string::npos ? "--out takes a new file or a regular file"
                                                                  : "give another --out") +
                  "\n");
  }
  // The audit trail in the board's directory, once a host has written it.
  WriteFile(board / "audit.log", "1995-03-15 14:30:00\tQLLOAD X\tentry\n");
  const RunResult audit = Run({"--quiet", "report", "--out", (board / "audit.log").string()});
  EXPECT_EQ(audit.err,
            "quillets: will not write the report over the board's audit trail audit.log; give another --out\n");
  for (const auto& [file, text] : before) EXPECT_EQ(ReadAll(file), text) << file;
  EXPECT_TRUE(fs::is_symlink(root / "link.html"));
  EXPECT_TRUE(fs::is_fifo(root / "fifo"));
  EXPECT_TRUE(fs::is_socket(root / "sock"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(root / "null"));
  }
  EXPECT_FALSE(fs::exists(board / "keys/ADULT.MAC"));
  EXPECT_FALSE(fs::exists(board / "keys/new.test"));
  close(sock);

  // A new file and a regular one are written.
  for (const fs::path& out : {root / "new.html", root / "target.html"}) {
    const RunResult written = Run({"--quiet", "report", "--out", out.string()});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadAll(out).rfind("<!DOCTYPE html>", 0), 0u) << out;
  }
}

// Past its bounds the page shows the first Quillets, users and cells and
// says so; the counts of a week take the users its share of checks allows.
TEST_F(ReportTest, ShowsTheFirstQuilletsAndUsersAndSaysSo) {
  std::string users = R"({"users": [{"name": "Sysop", "class": "SYSOP", "keys": ["SYSOP"]})";
  for (int u = 1; u < 250; ++u) users += R"(, {"name": "U)" + std::to_string(u) + "\"}";
  WriteFile(board / "users.json", users + "]}");
  std::string cases;  // more than the coverage measures and the page lists
  for (int c = 0; c < 2500; ++c) cases += "ADULT U" + std::to_string(1 + c % 249) + " LOCK\n";
  WriteFile(board / "keys/board.test", cases);
  for (int q = 0; q < 96; ++q)
    WriteFile(board / ("keys/m" + std::to_string(100 + q) + ".mac"), "$CREDITS >= " + std::to_string(q));
  // 104 Quillets in all; the registry lists the last loaded first, so that
  // ZMINUTE (read every minute) is shown and AMINUTE is not.
  WriteFile(board / "keys/zminute.mac", "$TIME > 1200");
  WriteFile(board / "keys/aminute.mac", "$TIME > 1200");
  const RunResult result = Run({"--quiet", "report", "--out", "big.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string page = ReadAll(board / "big.html");
  EXPECT_NE(page.find("250 users, 104 Quillets"), std::string::npos);
  EXPECT_NE(page.find("the first 100 of 104 Quillets"), std::string::npos);
  size_t sections = 0;
  for (size_t at = page.find("<section class=\"quillet\""); at != std::string::npos;
       at = page.find("<section class=\"quillet\"", at + 1))
    ++sections;
  EXPECT_EQ(sections, 100u);
  EXPECT_EQ(page.find("QL_AMINUTE"), std::string::npos);
  // 20,000 cells of 100 Quillets: 200 users.
  EXPECT_NE(page.find("The matrix shows the first 200 of 250 users"), std::string::npos);
  EXPECT_NE(page.find("measured from the first 2,000 of 2,500 cases"), std::string::npos);
  EXPECT_NE(page.find("The first 1,000 of 2,500 cases are listed"), std::string::npos);
  EXPECT_NE(page.find("<summary>2,500 cases passed</summary>"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\">U199</th>"), std::string::npos);
  EXPECT_EQ(page.find("<th scope=\"row\">U200</th>"), std::string::npos);
  // A Quillet read every minute is counted for the users its share allows;
  // one read once a day for all of them.
  EXPECT_NE(page.find("The grid counts the first 2 of 250 users"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"#q1\">QL_ZMINUTE</a></th><td><a href=\"#a1\">can pass and can lock</a></td>"
                      "<td><a href=\"#matrix\">2 of the first 2</a></td>"),
            std::string::npos);
  EXPECT_NE(page.find("QL_NEVER</a></th><td class=\"notable\"><a href=\"#a3\">never passes</a></td>"
                      "<td><a href=\"#matrix\">0 of 250</a></td>"),
            std::string::npos);
}

TEST_F(ReportTest, AnalysesQuilletsWithinTheWorkOfThePageAndNamesTheOthers) {
  // Each hard rule's first question stops at its own bound, so each spends
  // a little more than one question's work: five reach the page's work and
  // the Quillets after them are not analysed.
  for (int h = 1; h <= 6; ++h)
    WriteFile(board / ("keys/hard" + std::to_string(h) + ".mac"),
              "$TODAY = $CREDITS AND $NOW = $DAYS AND $CREDITS < -" + std::to_string(h));
  const RunResult first = Run({"--quiet", "report", "--out", "first.html"});
  ASSERT_EQ(first.status, 0) << first.err;
  const RunResult second = Run({"--quiet", "report", "--out", "second.html"});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string page = ReadAll(board / "first.html");
  EXPECT_EQ(page, ReadAll(board / "second.html"));
  // In the registry's order: POOR, NEVER, HARD6 ... HARD1, CLUB, BROKEN, BANK, ADULT.
  // Analysed: the five first hard rules, past their bound; not: HARD1 and the
  // Quillets loaded before it.
  const std::vector<std::string> analysed = {"POOR", "NEVER", "HARD6", "HARD5", "HARD4", "HARD3", "HARD2"};
  const std::vector<std::pair<std::string, int>> left = {
      {"HARD1", 8}, {"CLUB", 9}, {"BROKEN", 10}, {"BANK", 11}, {"ADULT", 12}};
  EXPECT_NE(page.find("The analysis answered for the first 7 of 12 Quillets: it begins none once it has "
                      "spent 1,000,000,000 units of work on the page (each question stops at 200,000,000)"),
            std::string::npos);
  for (const std::string& name : analysed) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page.find("<th scope=\"row\">QL_" + name + "</th><td class=\"notable\" colspan"), std::string::npos);
  }
  for (const char* name : {"HARD6", "HARD2"})
    EXPECT_NE(page.find("<th scope=\"row\">QL_" + std::string(name) +
                        "</th><td class=\"notable\">unknown: the search passed 200000000 units of work</td>"),
              std::string::npos);
  // Each one not analysed has its row, which its summary row leads to.
  for (const auto& [name, row] : left) {
    SCOPED_TRACE(name);
    const std::string id = "a" + std::to_string(row);
    EXPECT_NE(page.find("<tr id=\"" + id + "\"><th scope=\"row\">QL_" + name +
                        "</th><td class=\"notable\" colspan=\"3\">not analysed: the Quillets before it had "
                        "spent the page's 1,000,000,000 units of work</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("QL_" + name + "</a></th><td><a href=\"#" + id + "\">not analysed</a></td>"),
              std::string::npos);
  }
}

}  // namespace

// The week grid and the board's page, end to end: the built program on a
// board made for each test, its JSON and CSV parsed back, its answers held
// against the moments where they change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "e2e/board.h"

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
    args.push_back("--format");
    args.push_back("json");
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    json parsed = json::parse(result.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << result.out;
    return parsed;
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
  EXPECT_NE(Lines(counts.out)[4].find("0  0* 2* 0"), std::string::npos) << counts.out;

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

// test's proof of a rule: coverage by independent effect, the missing cases
// suggested, mutants, and the JUnit report, on boards made for each test.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <nlohmann/json.hpp>

#include <cstring>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_board.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Users of every mix of three flags: uABC has ansi A, terminal B, cs C. And
// users for the weekend rule: Mia a member with credits, Olu a member
// without, Ned and Pat no members, with few and with many.
const char* const kUsers = R"({
  "users": [
    { "name": "u000" }, { "name": "u001", "cs": true }, { "name": "u010", "terminal": true },
    { "name": "u011", "terminal": true, "cs": true }, { "name": "u100", "ansi": true },
    { "name": "u101", "ansi": true, "cs": true }, { "name": "u110", "ansi": true, "terminal": true },
    { "name": "u111", "ansi": true, "terminal": true, "cs": true },
    { "name": "Mia", "class": "MEMBER", "credits": 500, "birthdate": "01/01/70" },
    { "name": "Olu", "class": "MEMBER", "credits": 30, "birthdate": "03/16/77" },
    { "name": "Ned", "class": "USER", "credits": 20, "birthdate": "01/01/76" },
    { "name": "Pat", "class": "USER", "credits": 900, "birthdate": "01/01/76" }
  ]
})";

class ProvingTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    WriteFile(board / "users.json", kUsers);
    for (const char* file : {"adult.mac", "bank.mac", "club.mac"}) fs::remove(board / "keys" / file);
  }

  // The coverage of one Quillet in a JSON run of test with cases.
  json CoverageOf(const std::string& quillet, const std::string& cases, std::vector<std::string> args = {}) {
    WriteFile(board / "keys/board.test", cases);
    args.insert(args.begin(), {"--quiet", "test", "--coverage"});
    args.insert(args.end(), {"--format", "json"});
    const RunResult result = Run(args);
    const json run = json::parse(result.out, nullptr, false);
    EXPECT_FALSE(run.is_discarded()) << result.out << result.err;
    for (const json& q : run["coverage"]["quillets"])
      if (q["quillet"] == quillet) return q;
    ADD_FAILURE() << "no coverage of " << quillet << ": " << run.dump();
    return json::object();
  }
  // Its terms, covered or not.
  std::map<std::string, bool> Covered(const json& quillet) {
    std::map<std::string, bool> out;
    for (const json& t : quillet["terms"]) out[t["term"].get<std::string>()] = t["covered"].get<bool>();
    return out;
  }
};

// Small rules over three flags, with sets of cases (each case's expectation
// the rule's answer): a term is covered only by two cases that differ in it
// and in the answer, every other term the same or unable to change it.
TEST_F(ProvingTest, EffectCoverageNeedsAPairThatShowsEachTerm) {
  using Rule = std::function<bool(bool, bool, bool)>;
  struct Row {
    const char* text;
    Rule rule;
    std::vector<const char*> users;
    std::map<std::string, bool> covered;
  };
  const Rule all = [](bool a, bool b, bool c) { return a && b && c; };
  const Rule either = [](bool a, bool b, bool) { return a || b; };
  const Rule masked = [](bool a, bool b, bool c) { return a && (b || c); };
  const std::string A = "$ANSI", B = "$TERMINAL", C = "$CS";
  const Row rows[] = {
      {"$ANSI AND $TERMINAL AND $CS", all, {"u111", "u100"}, {{A, false}, {B, false}, {C, false}}},
      {"$ANSI AND $TERMINAL AND $CS", all, {"u111", "u100", "u101", "u110"}, {{A, false}, {B, true}, {C, true}}},
      {"$ANSI AND $TERMINAL AND $CS", all, {"u111", "u100", "u101", "u110", "u011"}, {{A, true}, {B, true}, {C, true}}},
      {"$ANSI OR $TERMINAL", either, {"u000", "u110"}, {{A, false}, {B, false}}},
      {"$ANSI OR $TERMINAL", either, {"u000", "u100", "u010"}, {{A, true}, {B, true}}},
      // C shows only where B is false: 111 against 100 differs in B too, and B
      // decides in 100.
      {"$ANSI AND ($TERMINAL OR $CS)", masked, {"u111", "u100"}, {{A, false}, {B, false}, {C, false}}},
      {"$ANSI AND ($TERMINAL OR $CS)", masked, {"u111", "u110"}, {{A, false}, {B, false}, {C, false}}},
      {"$ANSI AND ($TERMINAL OR $CS)", masked, {"u101", "u100", "u110"}, {{A, false}, {B, true}, {C, true}}},
      {"$ANSI AND ($TERMINAL OR $CS)", masked, {"u101", "u100", "u001"}, {{A, true}, {B, false}, {C, true}}},
  };
  for (const Row& row : rows) {
    std::string cases;
    for (const char* user : row.users) {
      const std::string u = user;
      cases +=
          std::string("R ") + user + " " + (row.rule(u[1] == '1', u[2] == '1', u[3] == '1') ? "PASS" : "LOCK") + "\n";
    }
    SCOPED_TRACE(std::string(row.text) + "\n" + cases);
    WriteFile(board / "keys/r.mac", row.text);
    const json q = CoverageOf("R", cases);
    EXPECT_EQ(Covered(q), row.covered) << q.dump(1);
  }
}

// The weekend rule of a member with credits: the older measure says 100%;
// by independent effect, no case has a member without credits at the
// weekend, and the suggested case shows it.
TEST_F(ProvingTest, TheWeekendRuleNeedsAMemberWithoutCredits) {
  WriteFile(board / "keys/weekend.mac", "($DAY = 0 OR $DAY = 6) AND $CLASS_MEMBER AND $CREDITS >= 50\n");
  const std::string cases =
      "WEEKEND Mia 1995-03-18 12:00 PASS\n"
      "WEEKEND Mia 1995-03-19 12:00 PASS\n"
      "WEEKEND Mia 1995-03-15 12:00 LOCK\n"
      "WEEKEND Ned 1995-03-18 12:00 LOCK\n"
      "WEEKEND Pat 1995-03-18 12:00 LOCK\n";
  WriteFile(board / "keys/board.test", cases);
  const RunResult decided = Run({"test", "--coverage=decided"});
  EXPECT_NE(decided.out.find("WEEKEND  8 of 8  100%"), std::string::npos) << decided.out;

  const RunResult effect = Run({"test", "--coverage"});
  EXPECT_EQ(effect.status, 0) << effect.err;
  EXPECT_EQ(effect.out,
            "5 passed, 0 failed\n"
            "coverage (each term shown by two cases to change the answer on its own):\n"
            "WEEKEND  3 of 4  75%\n"
            "  keys/weekend.mac:1:2: $DAY = 0: covered by keys/board.test:2 and keys/board.test:3\n"
            "  keys/weekend.mac:1:14: $DAY = 6: covered by keys/board.test:1 and keys/board.test:3\n"
            "  keys/weekend.mac:1:28: $CLASS_MEMBER: covered by keys/board.test:1 and keys/board.test:5\n"
            "  keys/weekend.mac:1:46: $CREDITS >= 50: not covered: no case has `$CREDITS >= 50` false while the "
            "rest would pass\n"
            "coverage: 3 of 4 terms, 75%\n");
  const json q = CoverageOf("WEEKEND", cases, {"--coverage-min", "100"});
  EXPECT_EQ(q["terms"][2]["pair"],
            json::parse(R"([{"file":"keys/board.test","line":1},{"file":"keys/board.test","line":5}])"));
  EXPECT_EQ(Run({"test", "--coverage-min", "75"}).status, 0);
  const RunResult below = Run({"test", "--coverage-min", "80"});
  EXPECT_EQ(below.status, 1);
  EXPECT_NE(below.out.find("coverage is below the minimum of 80%\n"), std::string::npos) << below.out;

  // The missing case: Olu, a member without credits, beside Mia's Saturday.
  const std::string suggested =
      "WEEKEND Olu 1995-03-18 12:00 LOCK  # shows $CREDITS >= 50 beside keys/board.test:1; the answer today: "
      "confirm it\n";
  const RunResult suggest = Run({"test", "--suggest"});
  EXPECT_EQ(suggest.status, 0) << suggest.err;
  EXPECT_NE(suggest.out.find("confirm it before you keep the line):\n" + suggested), std::string::npos) << suggest.out;
  EXPECT_EQ(Json({"test", "--suggest"})["suggested"][0]["line"].get<std::string>() + "\n", suggested);

  e2e::ExpectHostError(Run({"test", "--coverage=most"}), "quillets: --coverage=most: no such measure");
  e2e::ExpectHostError(Run({"test", "--write", "keys/s.test"}),
                       "--write keys/s.test writes the suggested cases; give --suggest too");
  e2e::ExpectHostError(Run({"test", "--suggest", "--coverage=decided"}), "give --coverage, not --coverage=decided");

  // Written to a file of its own, never the sysop's; run, it answers as
  // suggested and covers every term.
  e2e::ExpectHostError(Run({"test", "--suggest", "--write", "keys/board.test"}),
                       "quillets: --write keys/board.test: that is an expectation file of this run");
  WriteFile(board / "keys/mine.test", "WEEKEND Mia PASS\n");
  e2e::ExpectHostError(Run({"test", "keys/board.test", "--suggest", "--write", "keys/mine.test"}),
                       "--write keys/mine.test: the file is not one of suggested cases");
  const RunResult write = Run({"test", "keys/board.test", "--suggest", "--write", "keys/suggested.test"});
  EXPECT_NE(write.out.find("1 suggested case appended to keys/suggested.test\n"), std::string::npos) << write.out;
  EXPECT_EQ(ReadAll(board / "keys/board.test"), cases);
  const std::string file = ReadAll(board / "keys/suggested.test");
  EXPECT_EQ(file.substr(file.find('\n') + 1), suggested);
  const RunResult after = Run({"test", "keys/board.test", "keys/suggested.test", "--coverage-min", "100"});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("6 passed, 0 failed\n"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("$CREDITS >= 50: covered by keys/board.test:1 and keys/suggested.test:2\n"),
            std::string::npos)
      << after.out;
}

// Where no user of the board fits, the suggestion says who is missing, with
// one who would show the term; each suggested line, run, answers as
// suggested.
TEST_F(ProvingTest, SuggestionsAnswerAsSuggestedOrNameTheMissingUser) {
  WriteFile(board / "keys/rich.mac", "$CLASS_MEMBER AND $CREDITS >= 1000");
  WriteFile(board / "keys/night.mac", "$MALE OR $HOUR >= 22 AND NOT $CS");
  WriteFile(board / "keys/board.test", "RICH Mia LOCK\nRICH Pat LOCK\nNIGHT u000 1995-03-15 23:00 PASS\n");
  const json run = Json({"test", "--suggest"});
  std::string lines;
  bool missing = false;
  for (const json& s : run["suggested"]) {
    if (s.contains("line")) lines += s["line"].get<std::string>() + "\n";
    if (s["term"] == "$CREDITS >= 1000") {
      missing = true;
      EXPECT_EQ(s["missing"].get<std::string>().rfind("no user of the board is one with credits 1000 or more, with "
                                                      "class MEMBER: add one to users.json",
                                                      0),
                0u)
          << s.dump();
      EXPECT_EQ(s["example"]["answer"], "PASS");
    }
  }
  EXPECT_TRUE(missing) << run.dump(1);
  ASSERT_FALSE(lines.empty()) << run.dump(1);
  WriteFile(board / "keys/board.test", lines);
  const RunResult replay = Run({"test"});
  EXPECT_EQ(replay.status, 0) << lines << replay.out;
}

// Three claims the older measure makes falsely: a dead term covered, a term
// of a check that ended in an error deciding, a Quillet no case checks
// covered through a cycle of errors.
TEST_F(ProvingTest, EffectCoverageClaimsNothingFalse) {
  WriteFile(board / "keys/twice.mac", "$AGE >= 18 AND $AGE >= 21");
  WriteFile(board / "keys/left.mac", "$RPN $age 18 ge $male");
  WriteFile(board / "keys/cyc1.mac", "$KEY_QL_CYC2");
  WriteFile(board / "keys/cyc2.mac", "$KEY_QL_CYC1");
  const std::string cases =
      "TWICE Olu LOCK\nTWICE Ned LOCK\nTWICE Mia PASS\n"  // 17, 19 and 25
      "LEFT Mia ERROR\nLEFT Olu ERROR\nCYC1 Mia ERROR\n";
  WriteFile(board / "keys/board.test", cases);
  const RunResult decided = Run({"--quiet", "test", "--coverage=decided"});
  EXPECT_NE(decided.out.find("TWICE  4 of 4  100%"), std::string::npos) << decided.out;

  const json twice = CoverageOf("TWICE", cases);
  EXPECT_EQ(twice["terms"][0]["covered"], false);
  EXPECT_EQ(twice["terms"][0]["dead"], true);
  EXPECT_EQ(twice["terms"][1]["covered"], true);
  const json left = CoverageOf("LEFT", cases);
  EXPECT_EQ(left["covered"], 0) << left.dump(1);
  EXPECT_NE(left["terms"][1]["reason"].get<std::string>().find("passed without an error"), std::string::npos);
  const json cyc2 = CoverageOf("CYC2", cases);
  EXPECT_EQ(cyc2["covered"], 0);
  EXPECT_EQ(cyc2["cases"], 0);
  const RunResult text = Run({"--quiet", "test", "--coverage"});
  EXPECT_NE(text.out.find("no case for: CYC2\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("CYC2   0 of 1  0%  (no case checks it)\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("keys/twice.mac:1:1: $AGE >= 18: not covered: dead"), std::string::npos) << text.out;

  // why marks no term as deciding a check that ended in an error.
  const RunResult why = Run({"--quiet", "why", "Mia", "LEFT"});
  EXPECT_NE(why.out.find("(the check met an error: no term decided it):\n"), std::string::npos) << why.out;
  EXPECT_EQ(why.out.find("* "), std::string::npos) << why.out;
}

}  // namespace

namespace {

// The mutants of a JSON run of test --mutate, by fate.
std::map<std::string, std::vector<json>> ByFate(const json& run) {
  std::map<std::string, std::vector<json>> out;
  for (const json& q : run["mutation"]["quillets"])
    for (const json& m : q["mutants"]) out[m["fate"].get<std::string>()].push_back(m);
  return out;
}

const json* MutantOf(const json& run, const std::string& what) {
  for (const json& q : run["mutation"]["quillets"])
    for (const json& m : q["mutants"])
      if (m["what"] == what) return &m;
  return nullptr;
}

}  // namespace

// The mutant that drops the credits survives the weekend file and is live,
// with the case that kills it; the file with that case kills it.
TEST_F(ProvingTest, MutantsOfTheWeekendRule) {
  WriteFile(board / "keys/weekend.mac", "($DAY = 0 OR $DAY = 6) AND $CLASS_MEMBER AND $CREDITS >= 50\n");
  std::string cases =
      "WEEKEND Mia 1995-03-18 12:00 PASS\nWEEKEND Mia 1995-03-19 12:00 PASS\nWEEKEND Mia 1995-03-15 12:00 LOCK\n"
      "WEEKEND Ned 1995-03-18 12:00 LOCK\nWEEKEND Pat 1995-03-18 12:00 LOCK\n";
  WriteFile(board / "keys/board.test", cases);
  const std::string drop = "`$CREDITS >= 50` replaced by 1 (always true)";
  json run = Json({"test", "--mutate"});
  const json* dropped = MutantOf(run, drop);
  ASSERT_NE(dropped, nullptr) << run.dump(1);
  EXPECT_EQ((*dropped)["fate"], "live");
  EXPECT_EQ((*dropped)["text"], "((($DAY = 0) OR ($DAY = 6)) AND $CLASS_MEMBER) AND 1\n");
  const std::string kills = "WEEKEND Olu 1995-03-18 12:00 LOCK  # kills the mutant: " + drop;
  EXPECT_EQ((*dropped)["case"], kills);
  const json& weekend = run["mutation"]["quillets"][0];
  EXPECT_EQ(weekend["counted"].get<int>(), static_cast<int>(weekend["mutants"].size()));
  EXPECT_LT(weekend["killed"].get<int>(), weekend["counted"].get<int>());

  const RunResult text = Run({"test", "--mutate", "--mutate-min", "90"});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("  keys/weekend.mac:1:46: " + drop + ": live; a case that kills it:\n    " + kills + "\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("the mutation score is below the minimum of 90%\n"), std::string::npos);
  e2e::ExpectHostError(Run({"test", "--mutate-min", "most"}), "--mutate-min most: give a percentage from 0 to 100");

  cases += kills.substr(0, kills.find("  #")) + "\n";
  WriteFile(board / "keys/board.test", cases);
  run = Json({"test", "--mutate"});
  dropped = MutantOf(run, drop);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ((*dropped)["fate"], "killed");
  EXPECT_EQ((*dropped)["killed_by"], json::parse(R"({"file":"keys/board.test","line":6})"));
  // The rule is the same after the run: every case still passes.
  EXPECT_EQ(Run({"test"}).status, 0);
}

// Every mutant called equivalent gives the rule's answer for every user of
// a grid of ages, sexes, credits and keys at every hour of a week.
TEST_F(ProvingTest, EveryEquivalentMutantAnswersAsItsRule) {
  const std::vector<std::string> rules = {"$AGE >= 18 AND $AGE >= 21",      "$HOUR < 24 OR $MALE",
                                          "$DAY .. 0 6 AND $FEMALE",        "$NOW .. 900 1700",
                                          "$CREDITS >= 0 OR $CREDITS < 0",  "NOT (NOT $KEY_VIP) AND $AGE > 17",
                                          "$MINUTE <= 59 AND $CREDITS > 49"};
  std::string users = "{ \"users\": [\n";
  int n = 0;
  for (int age : {16, 17, 18, 20, 21, 22})
    for (const char* sex : {"M", "F"})
      for (int credits : {-1, 0, 49, 50})
        for (bool vip : {false, true}) {
          users += std::string(n == 0 ? "" : ",\n") + "{ \"name\": \"g" + std::to_string(n) + "\", \"sex\": \"" + sex +
                   "\", \"credits\": " + std::to_string(credits) + ", \"birthdate\": \"01/01/" +
                   std::to_string(94 - age) + "\"" + (vip ? ", \"keys\": [\"VIP\"]" : "") + " }";
          ++n;
        }
  WriteFile(board / "users.json", users + "\n] }\n");
  std::string cases;
  for (size_t r = 0; r < rules.size(); ++r) {
    const std::string name = "R" + std::to_string(r);
    WriteFile(board / "keys" / (name + ".mac"), rules[r]);
    for (const char* user : {"g0", "g47", "g95"}) {
      const RunResult check = Run({"check", user, "QL_" + name});
      cases += name + " " + user + " " + check.out.substr(check.out.find(' ') + 1);
    }
  }
  WriteFile(board / "keys/board.test", cases);
  const json run = Json({"test", "--mutate"});
  const std::vector<json> equivalent = ByFate(run)["equivalent"];
  ASSERT_GE(equivalent.size(), 8u) << run.dump(1);
  EXPECT_TRUE(ByFate(run)["unknown"].empty()) << run.dump(1);

  // Each equivalent mutant against its rule through preview, which asks the
  // module for every user at each moment: 168 moments, one at each hour of
  // a week, at minutes that move. A live mutant of the grid shows the search
  // can tell them apart.
  std::vector<std::string> at;
  for (int day = 12; day <= 18; ++day)
    for (int hour = 0; hour < 24; ++hour) {
      char moment[32];
      std::snprintf(moment, sizeof moment, "1995-03-%02d %02d:%02d", day, hour, hour * 7 % 60);
      at.insert(at.end(), {"--at", moment});
    }
  auto differences = [&](const std::string& quillet, const std::string& text) {
    WriteFile(root / "mutant.mac", text);
    std::vector<std::string> args{"preview", "keys/" + quillet + ".mac", (root / "mutant.mac").string()};
    args.insert(args.end(), at.begin(), at.end());
    const json preview = Json(args);
    int changed = 0, seen = 0;
    for (const json& moment : preview["moments"])
      for (const json& user : moment["users"]) {
        ++seen;
        changed += user["now"] != user["after"] ? 1 : 0;
      }
    EXPECT_EQ(seen, 168 * 96) << quillet << ": " << text;
    return changed;
  };
  for (const json& q : run["mutation"]["quillets"])
    for (const json& mutant : q["mutants"])
      if (mutant["fate"] == "equivalent") {
        EXPECT_EQ(differences(q["quillet"].get<std::string>(), mutant["text"].get<std::string>()), 0)
            << q["quillet"] << ": " << mutant["what"] << ": " << mutant["text"];
      }
  const json* live = MutantOf(run, "`>=` to `>` in `$AGE >= 21`");
  ASSERT_NE(live, nullptr);
  EXPECT_EQ((*live)["fate"], "live");
  EXPECT_GT(differences("R0", (*live)["text"].get<std::string>()), 0);
}

namespace {

// The JUnit schema as CI systems read it: suites of test cases, each suite
// with its properties, cases with a failure or an error, the suite's output.
const char* const kJunitSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" elementFormDefault="qualified">
  <xs:simpleType name="name"><xs:restriction base="xs:token"><xs:minLength value="1"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="timestamp">
    <xs:restriction base="xs:dateTime"><xs:pattern value="[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"/></xs:restriction>
  </xs:simpleType>
  <xs:complexType name="problem">
    <xs:simpleContent><xs:extension base="xs:string">
      <xs:attribute name="message" type="xs:string"/><xs:attribute name="type" type="xs:string" use="required"/>
    </xs:extension></xs:simpleContent>
  </xs:complexType>
  <xs:complexType name="testsuite">
    <xs:sequence>
      <xs:element name="properties"><xs:complexType><xs:sequence>
        <xs:element name="property" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
          <xs:attribute name="name" type="name" use="required"/><xs:attribute name="value" type="xs:string" use="required"/>
        </xs:complexType></xs:element>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="testcase" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
        <xs:choice minOccurs="0"><xs:element name="error" type="problem"/><xs:element name="failure" type="problem"/></xs:choice>
        <xs:attribute name="name" type="xs:token" use="required"/>
        <xs:attribute name="classname" type="xs:token" use="required"/>
        <xs:attribute name="time" type="xs:decimal" use="required"/>
      </xs:complexType></xs:element>
      <xs:element name="system-out" type="xs:string"/>
      <xs:element name="system-err" type="xs:string"/>
    </xs:sequence>
    <xs:attribute name="id" type="xs:int" use="required"/>
    <xs:attribute name="package" type="name" use="required"/>
    <xs:attribute name="name" type="name" use="required"/>
    <xs:attribute name="timestamp" type="timestamp" use="required"/>
    <xs:attribute name="hostname" type="name" use="required"/>
    <xs:attribute name="tests" type="xs:int" use="required"/>
    <xs:attribute name="failures" type="xs:int" use="required"/>
    <xs:attribute name="errors" type="xs:int" use="required"/>
    <xs:attribute name="time" type="xs:decimal" use="required"/>
  </xs:complexType>
  <xs:element name="testsuites"><xs:complexType>
    <xs:sequence><xs:element name="testsuite" type="testsuite" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
    <xs:attribute name="name" type="xs:string"/><xs:attribute name="tests" type="xs:int"/>
    <xs:attribute name="failures" type="xs:int"/><xs:attribute name="errors" type="xs:int"/>
    <xs:attribute name="time" type="xs:decimal"/>
  </xs:complexType></xs:element>
</xs:schema>
)";

// Schema errors as text; "" when the document is valid.
std::string SchemaErrors(const std::string& document) {
  std::string errors;
  xmlSetStructuredErrorFunc(&errors, [](void* sink, xmlErrorPtr e) {
    *static_cast<std::string*>(sink) += std::to_string(e->line) + ": " + e->message;
  });
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(kJunitSchema, static_cast<int>(std::strlen(kJunitSchema)));
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlDocPtr doc =
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "report.xml", nullptr, XML_PARSE_NONET);
  if (schema == nullptr) errors += "the schema does not parse";
  if (doc == nullptr) errors += "the report is no well-formed XML";
  if (schema != nullptr && doc != nullptr) {
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
    if (xmlSchemaValidateDoc(valid, doc) != 0 && errors.empty()) errors = "invalid";
    xmlSchemaFreeValidCtxt(valid);
  }
  if (doc != nullptr) xmlFreeDoc(doc);
  if (schema != nullptr) xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return errors;
}

// The elements of a name below node, in document order.
void Elements(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>* out) {
  for (xmlNodePtr n = node; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0)
      out->push_back(n);
    Elements(n->children, name, out);
  }
}

std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string out = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return out;
}

}  // namespace

// The JUnit report is valid against the schema, a test case for each case
// line, the failing one with its explanation, the figures as properties;
// names that XML must escape are kept.
TEST_F(ProvingTest, JunitReportIsValidAndCarriesEveryCase) {
  WriteFile(board / "users.json", R"({ "users": [ { "name": "Q&A <x>", "class": "MEMBER", "credits": 90 },
                                                  { "name": "Ned", "credits": 20 } ] })");
  WriteFile(board / "keys/rich.mac", "$CLASS_MEMBER AND $CREDITS >= 50");
  WriteFile(board / "keys/a.test", "RICH \"Q&A <x>\" PASS\nRICH Ned LOCK\n");
  WriteFile(board / "keys/b.test", "RICH Ned PASS   # wrong\n");
  const RunResult run = Run({"test", "--coverage", "--mutate", "--format", "junit"});
  EXPECT_EQ(run.status, 1) << run.err;
  ASSERT_EQ(SchemaErrors(run.out), "") << run.out;

  xmlDocPtr doc =
      xmlReadMemory(run.out.data(), static_cast<int>(run.out.size()), "report.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  std::vector<xmlNodePtr> suites, cases, failures, properties;
  Elements(xmlDocGetRootElement(doc), "testsuite", &suites);
  Elements(xmlDocGetRootElement(doc), "testcase", &cases);
  Elements(xmlDocGetRootElement(doc), "failure", &failures);
  Elements(xmlDocGetRootElement(doc), "property", &properties);
  ASSERT_EQ(suites.size(), 2u);
  EXPECT_EQ(Attribute(suites[0], "name"), "keys/a.test");
  EXPECT_EQ(Attribute(suites[1], "failures"), "1");
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(Attribute(cases[0], "name"), "line 1: RICH Q&A <x> PASS");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(Attribute(failures[0], "message"), "expected PASS, got LOCK");
  xmlChar* why = xmlNodeGetContent(failures[0]);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(why)).find("$CREDITS >= 50 → 0"), std::string::npos);
  xmlFree(why);
  std::map<std::string, std::string> figures;
  for (xmlNodePtr p : properties) figures[Attribute(p, "name")] = Attribute(p, "value");
  EXPECT_EQ(figures["coverage.measure"], "effect");
  EXPECT_EQ(figures["coverage.percent"], "0");  // Ned lacks both: neither term shows
  EXPECT_EQ(figures.count("mutation.score"), 1u);
  EXPECT_EQ(figures.count("mutation.RICH.score"), 1u);
  xmlFreeDoc(doc);
  e2e::ExpectHostError(
      Run({"lint", "--format", "junit"}),
      "quillets: --format junit: lint prints no test report; give --format text (also called table) or json");
  // A run without the figures is valid too.
  EXPECT_EQ(SchemaErrors(Run({"test", "--format", "junit"}).out), "");
}

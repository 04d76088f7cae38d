// The readers of the host directory's files: VE_VO.MCV and users.json, good
// and bad texts, each error line checked whole.
#include <string>
#include <vector>

#include "tests/support/module_test.h"

namespace {

// ---- VE_VO.MCV ----------------------------------------------------------------

struct OptionsCase {
  // Given to the reader as one whole text, line ends included.
  std::string text;
  // Expected values in file order. Entry names are not returned, so position is what tells one
  // value from another.
  std::vector<std::string> values;
};

// Blanks and line ends are trimmed at both ends of a value but kept inside it, so "{\n  two\n
// lines\n}" gives "two\n  lines". The first closing brace ends a value and an opening one within
// it is plain text, which is why "{a{b}" gives "a{b". A # starts a comment only where an entry
// could start.
TEST(HostOptionsReaderTest, ReadsEntriesInOrder) {
  const std::vector<OptionsCase> cases = {
      {"", {}},
      {"# only a comment\n\n   \n", {}},
      {"A {x}\nB {  y  }\n", {"x", "y"}},
      {"A {x}\r\nB {y}\r\n", {"x", "y"}},
      {"A{x}\nB\t{y}", {"x", "y"}},
      {"  # indented comment\nA {x}", {"x"}},
      {"A {}\nB {   }", {"", ""}},
      {"A {\n  two\n  lines\n}\n", {"two\n  lines"}},
      {"A {# not a comment}", {"# not a comment"}},
      {"A {a{b}", {"a{b"}},
      {"A {a}  \t\nB {b}", {"a", "b"}},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values;
    std::string error;
    // The file name passed here is a label for error lines; the text itself is already in memory.
    EXPECT_TRUE(HostReadOptionsText(c.text, "VE_VO.MCV", &values, &error)) << error;
    EXPECT_EQ(values, c.values);
  }
}

TEST(HostOptionsReaderTest, ReadsTheExampleBoard) {
  std::vector<std::string> values;
  std::string error;
  ASSERT_TRUE(HostReadOptionsFile(QUILLETS_SOURCE_DIR "/examples/bbs/VE_VO.MCV", &values, &error)) << error;
  EXPECT_EQ(values,
            (std::vector<std::string>{"placeholder", "SYSOP", "placeholder", "QL_", "keys/*.mac", "LOCK", "PASS"}));
}

struct ErrorCase {
  // Text to be refused. This type serves both the options cases and the user cases further down.
  std::string text;
  // The complete message, file name included, so a change of wording in a reader must be repeated
  // here.
  std::string error;
};

TEST(HostOptionsReaderTest, RejectsMalformedTextsWithFileAndLine) {
  const std::vector<ErrorCase> cases = {
      {"A {x}\nB x\n", "VE_VO.MCV:2: expected NAME {value}, found \"B x\"; comment lines begin with #"},
      {"{x}", "VE_VO.MCV:1: expected NAME {value}, found \"{x}\"; comment lines begin with #"},
      {"A {x}\n  ; old comment",
       "VE_VO.MCV:2: expected NAME {value}, found \"; old comment\"; "
       "comment lines begin with #"},
      {"A {\n\n}\nB", "VE_VO.MCV:4: expected NAME {value}, found \"B\"; comment lines begin with #"},
      {"A {x}\n\x01\x02\r\n",
       "VE_VO.MCV:2: expected NAME {value}, found \"\\x01\\x02\\x0d\"; comment lines begin with #"},
      {"A {x}\n" + std::string(100, 'z') + "!",
       "VE_VO.MCV:2: expected NAME {value}, found \"" + std::string(40, 'z') + "...\"; comment lines begin with #"},
      {"A {x}\n\nB {unterminated\nmore\n", "VE_VO.MCV:3: value of B has no closing }; end the value with }"},
      {"A {x} B {y}",
       "VE_VO.MCV:1: unexpected \"B {y}\" after the value of A; put each entry and "
       "each comment on a line of its own"},
      {"A {\nx} # note",
       "VE_VO.MCV:2: unexpected \"# note\" after the value of A; put each entry "
       "and each comment on a line of its own"},
      {std::string("A {x\0y}", 7), "VE_VO.MCV:1: value of A holds a zero byte"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> values = {"kept"};
    std::string error;
    EXPECT_FALSE(HostReadOptionsText(c.text, "VE_VO.MCV", &values, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(values, std::vector<std::string>{"kept"});  // untouched on failure
  }
}

TEST(HostOptionsReaderTest, MissingFileIsNamed) {
  std::vector<std::string> values;
  std::string error;
  EXPECT_FALSE(HostReadOptionsFile("/nonexistent/VE_VO.MCV", &values, &error));
  // The words in parentheses are the system's own description of the error, so they follow the
  // platform and its language setting.
  EXPECT_EQ(error, "/nonexistent/VE_VO.MCV: cannot open the file (No such file or directory)");
}

// ---- users.json ---------------------------------------------------------------

bool ReadUsers(const std::string& text, std::vector<HostUser>* users, std::string* error) {
  // The fixed label is what each expected error in the user tests begins with.
  return HostReadUsersText(text, "users.json", users, error);
}

TEST(HostUsersReaderTest, ReadsEveryField) {
  const std::string text = R"({
    "users": [
      {
        "name": "Sysop",            "class": "SYSOP",
        "sex": "M",                 "birthdate": "03/15/60",
        "credits": 5000,            "days": 120,
        "baud": 14400,              "exempt": true,
        "channel": 0,               "group": 0,
        "page": "MAIN",             "parent_page": "",
        "keys": ["SYSOP", "VIP"],
        "ansi": true, "csgui": false, "terminal": true, "aa": false, "cs": false
      },
      {"name": "Edge", "sex": "f", "birthdate": "2/29/1960", "credits": -2147483648,
       "days": 65535, "baud": 65535, "channel": -32768, "group": 32767, "exempt": false,
       "class": "FIFTEEN-LETTERS", "page": "123456789012345", "csgui": true, "aa": true,
       "cs": true},
      {"name": "Plain"}
    ]
  })";
  std::vector<HostUser> users;
  std::string error;
  ASSERT_TRUE(ReadUsers(text, &users, &error)) << error;
  ASSERT_EQ(users.size(), 3u);

  const HostUser& sysop = users[0];
  EXPECT_STREQ(sysop.account.userid, "Sysop");
  EXPECT_STREQ(sysop.account.usrclass, "SYSOP");
  EXPECT_EQ(sysop.account.sex, 'M');
  EXPECT_STREQ(sysop.account.birthdate, "03/15/60");
  EXPECT_EQ(sysop.account.credits, 5000);
  EXPECT_EQ(sysop.account.days, 120);
  EXPECT_EQ(sysop.connection.baud, 14400);
  EXPECT_EQ(sysop.flagsRecord.flags, HOST_FLAG_EXEMPT);
  EXPECT_STREQ(sysop.page.name, "MAIN");
  EXPECT_STREQ(sysop.page.parent, "");
  EXPECT_EQ(sysop.keys, (std::vector<std::string>{"SYSOP", "VIP"}));
  EXPECT_EQ(sysop.connection.ansi, 1);
  EXPECT_EQ(sysop.connection.csgui, 0);
  EXPECT_EQ(sysop.connection.terminal, 1);
  EXPECT_EQ(sysop.connection.aa, 0);
  EXPECT_EQ(sysop.connection.cs, 0);

  const HostUser& edge = users[1];
  EXPECT_EQ(edge.account.sex, 'f');
  EXPECT_STREQ(edge.account.birthdate, "2/29/1960");
  EXPECT_EQ(edge.account.credits, INT32_MIN);
  EXPECT_EQ(edge.account.days, 65535);
  EXPECT_EQ(edge.connection.baud, 65535);
  EXPECT_EQ(edge.channel, -32768);
  EXPECT_EQ(edge.group, 32767);
  EXPECT_EQ(edge.flagsRecord.flags, 0);
  EXPECT_STREQ(edge.account.usrclass, "FIFTEEN-LETTERS");
  EXPECT_STREQ(edge.page.name, "123456789012345");
  EXPECT_EQ(edge.connection.csgui + edge.connection.aa + edge.connection.cs, 3);

  const HostUser& plain = users[2];
  EXPECT_STREQ(plain.account.usrclass, "");
  EXPECT_EQ(plain.account.sex, '\0');
  EXPECT_STREQ(plain.account.birthdate, "");
  EXPECT_EQ(plain.account.credits, 0);
  EXPECT_EQ(plain.account.days, 0);
  EXPECT_EQ(plain.connection.baud, 0);
  EXPECT_EQ(plain.flagsRecord.flags, 0);
  EXPECT_EQ(plain.channel, 0);
  EXPECT_EQ(plain.group, 0);
  EXPECT_TRUE(plain.keys.empty());
  EXPECT_EQ(plain.connection.ansi + plain.connection.csgui + plain.connection.terminal + plain.connection.aa +
                plain.connection.cs,
            0);
}

TEST(HostUsersReaderTest, ReadsTheExampleBoardAndAnEmptyList) {
  std::vector<HostUser> users;
  std::string error;
  ASSERT_TRUE(HostReadUsersFile(QUILLETS_SOURCE_DIR "/examples/bbs/users.json", &users, &error)) << error;
  EXPECT_FALSE(users.empty());
  ASSERT_TRUE(ReadUsers(R"({"users": []})", &users, &error)) << error;
  EXPECT_TRUE(users.empty());
}

// A database whose second user (number 1, "Bob") has the given fields besides
// its name.
std::string WithBob(const std::string& fields) {
  // The fields go in behind a comma, so they must be non-empty and have no comma at the end.
  // Passing "days": -1 gives {"users": [{"name": "Ann"}, {"name": "Bob", "days": -1}]}, with Ann
  // as number 0.
  return R"({"users": [{"name": "Ann"}, {"name": "Bob", )" + fields + "}]}";
}

TEST(HostUsersReaderTest, RejectsBadFieldsNamingUserAndField) {
  const std::string bob = "users.json: user \"Bob\" (number 1): ";
  const std::vector<ErrorCase> cases = {
      {WithBob(R"("days": 70000)"), bob + "days 70000 is out of range 0..65535"},
      {WithBob(R"("days": -1)"), bob + "days -1 is out of range 0..65535"},
      {WithBob(R"("baud": 65536)"), bob + "baud 65536 is out of range 0..65535"},
      {WithBob(R"("channel": 32768)"), bob + "channel 32768 is out of range -32768..32767"},
      {WithBob(R"("group": -32769)"), bob + "group -32769 is out of range -32768..32767"},
      {WithBob(R"("credits": 2147483648)"), bob + "credits 2147483648 is out of range -2147483648..2147483647"},
      {WithBob(R"("credits": 18446744073709551615)"),
       bob + "credits 18446744073709551615 is out of range -2147483648..2147483647"},
      {WithBob(R"("days": 1.5)"), bob + "days must be a whole number, not number"},
      {WithBob(R"("days": "3")"), bob + "days must be a whole number, not string"},
      {WithBob(R"("ansi": 1)"), bob + "ansi must be true or false, not number"},
      {WithBob(R"("exempt": "yes")"), bob + "exempt must be true or false, not string"},
      {WithBob(R"("sex": "MF")"), bob + "sex \"MF\" must be one character (or empty)"},
      {WithBob(R"("sex": 77)"), bob + "sex must be a text, not number"},
      {WithBob(R"("class": "SIXTEEN-LETTERS!")"), bob + "class \"SIXTEEN-LETTERS!\" is longer than 15 characters"},
      {WithBob(R"("birthdate": "03/15/1960 00:00")"),
       bob + "birthdate \"03/15/1960 00:00\" is longer than 15 characters"},
      {WithBob(R"("name": "Eve")"), "users.json: user \"Eve\" (number 1): name is given twice; give each field once"},
      {WithBob(R"("days": 1, "credits": 2, "days": 3)"), bob + "days is given twice; give each field once"},
      {R"({"users": [{"name": "0"}]})",
       "users.json: user number 0: name \"0\" is all digits; user numbers are, so give a name "
       "with a letter in it"},
      {R"({"users": [], "users": []})", "users.json: \"users\" is given twice; give each field once"},
      {WithBob(R"("page": "1234567890123456")"), bob + "page \"1234567890123456\" is longer than 15 characters"},
      {WithBob(R"("parent_page": null)"), bob + "parent_page must be a text, not null"},
      {WithBob(R"("class": "A\u0000B")"), bob + "class holds a zero character"},
      {WithBob(R"("keys": "SYSOP")"), bob + "keys must be a list of texts, not string"},
      {WithBob(R"("keys": ["A", 2])"), bob + "keys item 2 must be a text, not number"},
      {WithBob(R"("dayz": 3)"), bob + "\"dayz\" is not a field of a user; the fields are name, class, sex, birthdate, "
                                      "credits, days, baud, exempt, channel, group, page, parent_page, keys, ansi, "
                                      "csgui, terminal, aa, cs"},
      {R"({"users": [{"name": "Bob"}, {"name": "BOB"}]})",
       "users.json: user \"BOB\" (number 1): name is already used by user number 0; names are "
       "compared ignoring case"},
      {R"({"users": [{"name": "Ann"}, {"class": "X"}]})",
       "users.json: user number 1 has no name; every user needs \"name\""},
      {R"({"users": [{"name": 7}]})", "users.json: user number 0: name must be a text, not number"},
      {R"({"users": [{"name": ""}]})",
       "users.json: user number 0: name \"\" must be 1 to 29 characters, without zero characters"},
      {R"({"users": [{"name": "123456789012345678901234567890"}]})",
       "users.json: user number 0: name \"123456789012345678901234567890\" must be 1 to 29 "
       "characters, without zero characters"},
      {R"({"users": ["Bob"]})", "users.json: user number 0 must be an object, not string"},
      {R"({"users": {"name": "Bob"}})", "users.json: \"users\" must be a list of users, not object"},
      {R"({})", "users.json: \"users\" must be a list of users, not missing"},
      {R"([])", "users.json: the file must hold an object with a \"users\" list, not array"},
      {R"({"users": [], "groups": []})",
       "users.json: \"groups\" is not a field of the user database; it holds only \"users\""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<HostUser> users(1);
    std::string error;
    EXPECT_FALSE(ReadUsers(c.text, &users, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(users.size(), 1u);  // untouched on failure
  }
}

TEST(HostUsersReaderTest, BirthdatesAreRealDatesOfTheTwoForms) {
  for (const char* good :
       {"03/15/60", "7/4/76", "03/15/1960", "12/31/99", "2/29/00", "2/29/2000", "02/29/96", "1/1/2026"}) {
    SCOPED_TRACE(good);
    std::vector<HostUser> users;
    std::string error;
    EXPECT_TRUE(ReadUsers(WithBob(std::string(R"("birthdate": ")") + good + "\""), &users, &error)) << error;
  }
  for (const char* bad : {"13/45/45", "1945-01-01", "garbage", "00/10/60", "4/31/60", "2/29/1900", "2/30/96", "1/1/1",
                          "1/1/196", "123/1/60", "1//60", "/1/60", "1/1/60/", " 1/1/60", "1/1/60x", "+1/1/60"}) {
    SCOPED_TRACE(bad);
    std::vector<HostUser> users;
    std::string error;
    EXPECT_FALSE(ReadUsers(WithBob(std::string(R"("birthdate": ")") + bad + "\""), &users, &error));
    EXPECT_EQ(error, std::string("users.json: user \"Bob\" (number 1): birthdate \"") + bad +
                         "\" is no date; give MM/DD/YY or MM/DD/YYYY with a real month and day, "
                         "e.g. 03/15/60");
  }
}

// A database of more users than fit stops being read at the first one too
// many, whatever the file's size.
TEST(HostUsersReaderTest, TooManyUsersStopTheReading) {
  std::string text = R"({"users": [)";
  // Counting from 0 up to and including 32767 gives 32768 users, one too many. They are empty
  // objects on purpose: lacking names, they would bring a different error if users were checked
  // before the limit is applied.
  for (int i = 0; i <= 32767; ++i) text += std::string(i > 0 ? "," : "") + "{}";
  text += "]}";
  std::vector<HostUser> users;
  std::string error;
  EXPECT_FALSE(ReadUsers(text, &users, &error));
  EXPECT_EQ(error, "users.json: holds more than 32767 users; at most 32767 fit");
}

TEST(HostUsersReaderTest, SyntaxErrorsNameTheLine) {
  const std::vector<std::pair<std::string, long>> cases = {
      {"{\n  \"users\": [\n    {\"name\": \"A\",}\n  ]\n}", 3},
      {"{\"users\": [", 1},
      {"{\n\"users\": [\n{\"name\": \"A\"}\n]\n", 5},
      {"\n\n\n  nonsense", 4},
      {"", 1},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    std::vector<HostUser> users;
    std::string error;
    EXPECT_FALSE(ReadUsers(text, &users, &error));
    EXPECT_EQ(error.rfind("users.json:" + std::to_string(line) + ": JSON syntax error: ", 0), 0u) << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
}

TEST(HostUsersReaderTest, HostileInputGivesOneErrorLine) {
  // Each text strains a different part: depth, a raw zero byte, control bytes, bytes that are not
  // UTF-8, nested key lists, a number beyond a double's range and a field name of 5000 characters.
  // The second needs its explicit length of 27, or it would end at the zero byte.
  const std::vector<std::string> cases = {
      std::string(100000, '['),
      std::string("{\"users\": [{\"name\": \"A\0\"}]}", 27),
      "{\"users\": [{\"name\": \"\x01\x02\x7f\", \"bad\": 1}]}",
      "{\"users\": [{\"name\": \"\xff\xfe\"}]}",
      "{\"users\": [{\"name\": \"A\", \"keys\": [[[[[[[[[]]]]]]]]]}]}",
      "{\"users\": [{\"name\": \"A\", \"days\": 1e999}]}",
      "{\"" + std::string(5000, 'k') + "\": 1}",
  };
  for (const std::string& text : cases) {
    // Shortened, since a failure would otherwise print up to 100000 brackets.
    SCOPED_TRACE(text.substr(0, 60));
    std::vector<HostUser> users;
    std::string error;
    EXPECT_FALSE(ReadUsers(text, &users, &error));
    // No colon is included in the prefix, because some errors go on with a line number and others
    // with a space.
    EXPECT_EQ(error.rfind("users.json", 0), 0u) << error;
    EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
    // The bound shows that quoted input is cut: the 5000-character field name alone would exceed
    // it more than twelve times.
    EXPECT_LT(error.size(), 400u) << error;
  }
}

}  // namespace

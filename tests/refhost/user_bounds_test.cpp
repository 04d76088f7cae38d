// Users and keys within bounds: the user database refuses nesting and key
// lists past what a board holds before it builds them, and names and keys
// are found through indexes that answer as the comparisons they stand for.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/module_test.h"

using UserBoundsTest = ModuleTest;

namespace {

bool ReadUsers(const std::string& text, std::vector<HostUser>* users, std::string* error) {
  return HostReadUsersText(text, "users.json", users, error);
}

std::string UserWithKeys(size_t count) {
  std::string text = R"({"users": [{"name": "Sysop"}, {"name": "Many", "keys": [)";
  for (size_t i = 0; i < count; ++i) text += (i > 0 ? ",\"K" : "\"K") + std::to_string(i) + "\"";
  return text + "]}]}";
}

}  // namespace

// A user database nests four deep; a fifth level is refused where it
// begins, however deep the text goes on (64 MiB of "[" once took gigabytes
// before its syntax error).
TEST_F(UserBoundsTest, NestingPastFourLevelsIsRefusedWhereItBegins) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"{\"users\": [{\"name\": \"A\", \"keys\": [[\"K\"]]}]}", 1},
      {"{\n\"users\": [\n{\"name\": \"A\",\n \"page\": {\"x\": [1]}}]}", 4},
      {"{\"users\": [[[" + std::string(1 << 20, '[') + "]]]}", 1},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    std::vector<HostUser> users;
    std::string error;
    EXPECT_FALSE(ReadUsers(text, &users, &error));
    EXPECT_EQ(error, "users.json:" + std::to_string(line) +
                         ": lists and objects nest deeper than a user database does (4 levels: "
                         "{\"users\": [{\"keys\": [...]}]}); a key is a text");
  }
  std::vector<HostUser> users;
  std::string error;
  EXPECT_TRUE(ReadUsers("{\"users\": [{\"name\": \"A\", \"keys\": [\"K\"]}]}", &users, &error)) << error;
}

// A user holds at most 4,096 keys: the one past is refused as it is read.
TEST_F(UserBoundsTest, KeysPastTheLimitAreRefused) {
  std::vector<HostUser> users;
  std::string error;
  ASSERT_TRUE(ReadUsers(UserWithKeys(HOST_USER_KEY_LIMIT), &users, &error)) << error;
  EXPECT_EQ(users[1].keys.size(), HOST_USER_KEY_LIMIT);
  EXPECT_FALSE(ReadUsers(UserWithKeys(HOST_USER_KEY_LIMIT + 1), &users, &error));
  EXPECT_EQ(error, "users.json: user number 1 holds more than 4096 keys, the most the host keeps for one user");
}

// A user of many keys has them found through an index: the same answers,
// ignoring case, as the comparison of a user of few; names are found
// through an index too, the first of a name where several share it.
TEST_F(UserBoundsTest, IndexesAnswerAsTheComparisons) {
  for (size_t held : {size_t{3}, size_t{9}, size_t{1000}}) {
    HostReset();
    HostUser user;
    std::snprintf(user.account.userid, sizeof user.account.userid, "User%zu", held);
    for (size_t i = 0; i < held; ++i) user.keys.push_back("Key" + std::to_string(i));
    const int16_t number = HostAddUser(user);
    HostSetCurrentUser(number);
    SCOPED_TRACE(held);
    EXPECT_NE(HostHasKey("KEY0"), 0);
    EXPECT_NE(HostHasKey(("kEy" + std::to_string(held - 1)).c_str()), 0);
    EXPECT_EQ(HostHasKey(("Key" + std::to_string(held)).c_str()), 0);
    EXPECT_EQ(HostHasKey("Key"), 0);
    EXPECT_EQ(HostHasKey(""), 0);
    EXPECT_EQ(HostFindUser("USER" + std::to_string(held)), number);
  }
  HostReset();
  HostUser first, second;
  std::snprintf(first.account.userid, sizeof first.account.userid, "Same");
  std::snprintf(second.account.userid, sizeof second.account.userid, "SAME");
  HostAddUser(first);
  HostAddUser(second);
  EXPECT_EQ(HostFindUser("same"), 0);
  EXPECT_EQ(HostFindUser("1"), 1);
  EXPECT_EQ(HostFindUser("nobody"), -1);
}

// Thousands of users read in flat time: names are told apart through an
// index, and a name given twice is still found, with both numbers.
TEST_F(UserBoundsTest, ManyUsersAndARepeatedName) {
  std::string text = R"({"users": [)";
  for (int i = 0; i < 32766; ++i) text += (i > 0 ? ",{\"name\": \"U" : "{\"name\": \"U") + std::to_string(i) + "\"}";
  std::vector<HostUser> users;
  std::string error;
  ASSERT_TRUE(ReadUsers(text + "]}", &users, &error)) << error;
  EXPECT_EQ(users.size(), 32766u);
  EXPECT_FALSE(ReadUsers(text + ",{\"name\": \"u17\"}]}", &users, &error));
  EXPECT_EQ(error,
            "users.json: user \"u17\" (number 32766): name is already used by user number 17; names "
            "are compared ignoring case");
}

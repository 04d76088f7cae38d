// The services a key check calls on every fact are written out by hand for
// speed; these tests hold them to the C library routines they stand for.
#include <strings.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/module_test.h"

using FastServicesTest = ModuleTest;

namespace {

struct ScanResult {
  int count;
  int month;
  int day;
  int year;
};

ScanResult ScanWithHost(const std::string& text) {
  ScanResult r{0, -7, -7, -7};
  r.count = HostScanDate(text.c_str(), &r.month, &r.day, &r.year);
  return r;
}

ScanResult ScanWithLibrary(const std::string& text) {
  ScanResult r{0, -7, -7, -7};
  r.count = std::sscanf(text.c_str(), "%d/%d/%d", &r.month, &r.day, &r.year);
  return r;
}

void ExpectSameScan(const std::string& text) {
  SCOPED_TRACE("\"" + text + "\"");
  const ScanResult host = ScanWithHost(text);
  const ScanResult library = ScanWithLibrary(text);
  EXPECT_EQ(host.count, library.count);
  EXPECT_EQ(host.month, library.month);
  EXPECT_EQ(host.day, library.day);
  EXPECT_EQ(host.year, library.year);
}

}  // namespace

TEST_F(FastServicesTest, DateScanReadsWhatSscanfReads) {
  const std::vector<std::string> texts = {"03/15/60",
                                          "3/5/1",
                                          " 03/ 15/\t60",
                                          "03 /15/60",
                                          "+3/-5/+0",
                                          "-/3/4",
                                          "03/15",
                                          "03/15/",
                                          "03/",
                                          "03",
                                          "",
                                          "   ",
                                          "x",
                                          "03x15/60",
                                          "12/31/99trailing",
                                          "2147483647/2147483648/-2147483649",
                                          "99999999999/1/1",
                                          "99999999999999999999/-99999999999999999999/9223372036854775808",
                                          "-9223372036854775808/9223372036854775807/0",
                                          "0/0/0",
                                          "\n\v\f\r1/2/3",
                                          "1/ /3"};
  for (const std::string& text : texts) ExpectSameScan(text);
  // Every text of up to four characters over the characters that matter.
  const std::string alphabet = " 09/+-x";
  std::vector<std::string> texts4 = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts4)
      for (char c : alphabet) longer.push_back(t + c);
    for (const std::string& t : longer) ExpectSameScan(t);
    texts4 = std::move(longer);
  }
}

TEST_F(FastServicesTest, TextsCompareAsStrcasecmpDoes) {
  const std::vector<std::string> words = {"",  "a", "A",     "ab",    "AB",   "aB",   "b",     "@",     "`",   "[", "{",
                                          "z", "Z", "sysop", "SysOp", "\xc4", "\xe4", "a\xc4", "A\xe4", "ab ", "ab"};
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      SCOPED_TRACE("\"" + a + "\" \"" + b + "\"");
      EXPECT_EQ(HostSameText(a.c_str(), b.c_str()) != 0, strcasecmp(a.c_str(), b.c_str()) == 0);
    }
  }
}

TEST_F(FastServicesTest, KeysAndPrefixesIgnoreCase) {
  HostUser user;
  user.keys = {"Forum", "vip"};
  const int16_t number = HostAddUser(user);
  static int calls = 0;
  HostRegisterPseudoKey("QL_", [](int16_t, const char*) -> int16_t { return ++calls, 1; });
  HostSetCurrentUser(number);
  EXPECT_NE(HostHasKey("FORUM"), 0);
  EXPECT_NE(HostHasKey("VIP"), 0);
  EXPECT_EQ(HostHasKey("VI"), 0);
  EXPECT_EQ(HostHasKey("VIPS"), 0);
  EXPECT_EQ(HostHasKey("Q"), 0);  // shorter than the prefix: the user's own key
  EXPECT_EQ(calls, 0);
  EXPECT_NE(HostHasKey("ql_anything"), 0);
  EXPECT_NE(HostHasKey("QL_"), 0);
  EXPECT_EQ(calls, 2);
}

// The date and time come from one reading of the clock: the fixed moment
// while it is set, the real clock again once it is given back.
TEST_F(FastServicesTest, ClockReadingFollowsTheClockInUse) {
  HostSetClock(HostMoment(1980, 1, 1, 23, 59, 58));
  EXPECT_EQ(HostToday(), 1 * 32 + 1);
  EXPECT_EQ(HostNow(), 23 * 2048 + 59 * 32 + 29);
  EXPECT_EQ(HostDayNumber(), 2);

  HostUseRealClock();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const uint16_t today = HostToday();
    const uint16_t now = HostNow();
    const int16_t day = HostDayNumber();
    if (std::time(nullptr) != before) continue;  // the second turned: read again
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(today, (local.tm_year + 1900 - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
    EXPECT_EQ(now, local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    EXPECT_EQ(day, local.tm_wday);
    break;
  }
}

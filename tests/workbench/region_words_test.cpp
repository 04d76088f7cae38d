// diff's sentences for each shape of region the analysis says in words: each
// reads as English after "NEW also admits".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/workbench/region_words.h"

namespace {

struct Wording {
  std::vector<std::string> words;  // as the analysis says a region's facts
  const char* phrase;
};

TEST(RegionWordsTest, EveryShapeOfRegionReadsAsEnglish) {
  const Wording cases[] = {
      {{}, "anyone at any moment"},
      {{"from 00:00 to 01:59 or 22:00 to 23:59"}, "anyone from 00:00 to 01:59 or 22:00 to 23:59"},
      {{"on Saturday or Sunday", "from 22:00 to 23:59"}, "anyone on Saturday or Sunday, from 22:00 to 23:59"},
      {{"in March", "on day 1 to 7 of the month"}, "anyone in March, on day 1 to 7 of the month"},
      {{"on the days where `$TODAY > 76075` holds"}, "anyone on the days where `$TODAY > 76075` holds"},
      {{"age 18 to 20"}, "users with age 18 to 20"},
      {{"age 18 or more", "without key VIP"}, "users with age 18 or more, without key VIP"},
      {{"age 18 or more", "class GUEST", "from 00:00 to 05:59"},
       "users with age 18 or more and class GUEST, from 00:00 to 05:59"},
      {{"with key VIP", "sex F", "ansi true"}, "users with key VIP, sex F and ansi true"},
      {{"without key VIP", "without key STAFF"}, "users without key VIP and key STAFF"},
      // The known bad one: "users with where ... holds".
      {{"where `$AGE = $DAYS` holds"}, "users for whom `$AGE = $DAYS` holds"},
      {{"credits 100 or less", "where `$AGE > $CREDITS` does not hold", "in 2050"},
       "users with credits 100 or less, for whom `$AGE > $CREDITS` does not hold, in 2050"},
      {{"any age", "a class other than GUEST and SYSOP"}, "users with a class other than GUEST and SYSOP"},
      {{"any class"}, "anyone at any moment"},
  };
  for (const Wording& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(workbench::RegionWords(c.words), c.phrase);
  }
}

}  // namespace

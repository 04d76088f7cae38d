// How diff says a region of users and moments in words: the analysis names
// each fact's share of a region ("age 18 to 20", "key VIP", "from 22:00 to
// 23:59", "where `$AGE > $DAYS` holds"); this puts them into one phrase that
// reads after "NEW also admits" and "NEW no longer admits".
#pragma once

#include <string>
#include <vector>

namespace workbench {

// "users with age 18 to 20 and sex M, without key STAFF, for whom `$AGE >
// $DAYS` holds, on Saturday, from 22:00 to 23:59"; "anyone from 00:00 to
// 01:59"; "anyone at any moment" when no word limits the region.
std::string RegionWords(const std::vector<std::string>& words);

}  // namespace workbench

// The names the board's users hold: their keys and their classes.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace workbench {

// The keys the users hold and their classes, gathered once from the host:
// each distinct (ignoring case) in the spelling first met, with a set to
// find one by.
struct BoardNames {
  std::vector<std::string> keys, classes;
  bool HoldsKey(const std::string& key) const;       // some user holds it, ignoring case
  bool HasClass(const std::string& name) const;      // some user has it, ignoring case
  std::unordered_set<std::string> keySet, classSet;  // upper case
};
struct Session;
// The names of the session's board, gathered from the host at the first call.
const BoardNames& UserNames(const Session& session);
// The users changed: the names are gathered again at the next UserNames.
void ForgetUserNames(const Session& session);

}  // namespace workbench

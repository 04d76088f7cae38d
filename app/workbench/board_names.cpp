// The keys the board's users hold and their classes, gathered from the host.
#include <string>

#include "app/workbench/board_names.h"
#include "app/workbench/session.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench {

// Tells, ignoring case, whether some user of the board holds a key or has a class. The names come
// from the host on the first call of UserNames and are kept for the rest of the run.
bool BoardNames::HoldsKey(const std::string& key) const { return keySet.count(UpperCased(key)) != 0; }
bool BoardNames::HasClass(const std::string& name) const { return classSet.count(UpperCased(name)) != 0; }

void ForgetUserNames(const Session& session) {
  session.readings.userNames = BoardNames{};
  session.readings.userNamesGathered = false;
}

const BoardNames& UserNames(const Session& session) {
  BoardNames& names = session.readings.userNames;
  if (!session.readings.userNamesGathered) {
    session.readings.userNamesGathered = true;
    for (int u = 0; u < HostUserCount(); ++u) {
      const HostUser* user = HostUserByNumber(static_cast<int16_t>(u));
      for (const std::string& key : user->keys)
        if (names.keySet.insert(UpperCased(key)).second) names.keys.push_back(key);
      if (names.classSet.insert(UpperCased(user->account.usrclass)).second)
        names.classes.push_back(user->account.usrclass);
    }
  }
  return names;
}

}  // namespace workbench

// The keys the board's users hold and their classes, gathered from the host.
#include <string>

#include "app/workbench/board_names.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench {

bool BoardNames::HoldsKey(const std::string& key) const { return keySet.count(UpperCased(key)) != 0; }
bool BoardNames::HasClass(const std::string& name) const { return classSet.count(UpperCased(name)) != 0; }

namespace {

BoardNames names;
bool gathered = false;

}  // namespace

void ForgetUserNames() {
  names = BoardNames{};
  gathered = false;
}

const BoardNames& UserNames() {
  if (!gathered) {
    gathered = true;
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

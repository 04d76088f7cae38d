// The host's clock as the workbench fixes it and shows it, and the moment
// --now gave, which it returns to. The moment shown is the one the host's
// clock holds.
#include <cstdio>
#include <ctime>
#include <string>

#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "refhost/host_state.h"

namespace workbench {

void SetClock(const std::tm& moment) { HostSetClock(moment); }

void UseRealClock() { HostUseRealClock(); }

std::string ShownMoment(const std::tm& moment) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", moment.tm_year + 1900, moment.tm_mon + 1, moment.tm_mday,
                moment.tm_hour, moment.tm_min);
  std::string shown = text;
  if (moment.tm_sec != 0) {
    std::snprintf(text, sizeof text, ":%02d", moment.tm_sec);
    shown += text;
  }
  return shown;
}

std::string HostMomentText() { return ShownMoment(HostClockExact()); }

bool SetMoment(const std::string& text, std::string* error) {
  std::tm moment{};
  std::string why;
  if (ParseMoment(text, &moment, &why)) {  // a date alone is its midnight
    SetClock(moment);
    return true;
  }
  *error = why;
  return false;
}

void RestoreHostMoment(const HostSetup& setup) {
  std::string error;
  if (setup.now.empty())
    UseRealClock();
  else
    SetMoment(setup.now, &error);
}

}  // namespace workbench

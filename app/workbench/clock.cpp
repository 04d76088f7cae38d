// The host's clock as the workbench fixes it and shows it, and the moment
// --now gave, which it returns to.
#include <cstdio>
#include <ctime>
#include <string>

#include "app/common/program.h"
#include "app/workbench/clock.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

// The moment the clock was fixed at, with its seconds (the module reads the
// clock in steps of two seconds); unset for the real clock.
bool clockFixed = false;
std::tm fixedMoment{};
std::string hostMoment;  // --now as given; "" for the real clock

}  // namespace

void SetClock(const std::tm& moment) {
  HostSetClock(moment);
  clockFixed = true;
  fixedMoment = moment;
}

void UseRealClock() {
  HostUseRealClock();
  clockFixed = false;
}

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

std::string HostMomentText() {
  if (clockFixed) return ShownMoment(fixedMoment);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ShownMoment(local);
}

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

void RestoreHostMoment() {
  std::string error;
  if (hostMoment.empty())
    UseRealClock();
  else
    SetMoment(hostMoment, &error);
}

void SetHostMoment(const std::string& now) {
  hostMoment = now;
  RestoreHostMoment();
}

}  // namespace workbench

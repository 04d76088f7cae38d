// Broken-down moments for the host's fixed clock.
#include "host/host_state.h"

std::tm HostMoment(int year, int month, int day, int hour, int minute, int second) {
  // Day of the week by Sakamoto's rule (Gregorian calendar), 0 for Sunday.
  static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int y = month < 3 ? year - 1 : year;
  std::tm moment{};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  moment.tm_sec = second;
  moment.tm_wday = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7;
  moment.tm_isdst = -1;
  return moment;
}

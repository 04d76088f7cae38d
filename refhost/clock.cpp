// Date and time services, over the real clock or a fixed moment.
#include <ctime>

#include "host/calendar.h"
#include "host/host.h"
#include "refhost/host_state.h"
#include "refhost/state.h"

namespace refhost {
namespace {

void Pack(ClockReading& reading, const std::tm& moment) {
  reading.moment = moment;
  reading.today =
      static_cast<uint16_t>((moment.tm_year + 1900 - 1980) * 512 + (moment.tm_mon + 1) * 32 + moment.tm_mday);
  reading.now = static_cast<uint16_t>(moment.tm_hour * 2048 + moment.tm_min * 32 + moment.tm_sec / 2);
  reading.day = static_cast<int16_t>(moment.tm_wday);
}

}  // namespace

const ClockReading& Clock() {
  HostStateRecord& s = State();
  if (s.fixedClock) return s.clock;
  const std::time_t now = std::time(nullptr);
  if (!s.clock.valid || now != s.clock.second) {
    std::tm local{};
    localtime_r(&now, &local);
    Pack(s.clock, local);
    s.clock.second = now;
    s.clock.valid = true;
  }
  return s.clock;
}

}  // namespace refhost

using refhost::Clock;
using refhost::HostStateRecord;
using refhost::State;

uint16_t HostToday() { return Clock().today; }

uint16_t HostNow() { return Clock().now; }

int16_t HostDayNumber() { return Clock().day; }

void HostSetClock(const std::tm& moment) {
  HostStateRecord& s = State();
  s.fixedClock = true;
  refhost::Pack(s.clock, moment);
}

void HostUseRealClock() {
  HostStateRecord& s = State();
  s.fixedClock = false;
  // The stored second may still equal the present one, so without this the fixed moment could be
  // returned as real time.
  s.clock.valid = false;
}

std::tm HostClockExact() { return Clock().moment; }

// Broken-down moments for the host's fixed clock.
std::tm HostMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm moment{};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  moment.tm_sec = second;
  moment.tm_wday = WeekdayOf(year, month, day);
  moment.tm_isdst = -1;
  return moment;
}

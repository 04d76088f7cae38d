// The host's record of an analysis user: what the host would hold for a user
// of users.json with these fields. The examples the analysis prints, and the
// tests that hold the analysis to the module, both check through it.
#pragma once

#include <cstdio>

#include "app/analysis/analysis.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace analysis {

inline HostUser HostUserOf(const User& u) {
  HostUser user;
  std::snprintf(user.account.usrclass, sizeof user.account.usrclass, "%s", u.cls.c_str());
  user.account.sex = u.sex.empty() ? '\0' : u.sex[0];
  std::snprintf(user.account.birthdate, sizeof user.account.birthdate, "%s", u.birthdate.c_str());
  user.account.credits = static_cast<int32_t>(u.credits);
  user.account.days = static_cast<uint16_t>(u.days);
  user.connection.baud = static_cast<uint16_t>(u.baud);
  user.connection.ansi = u.ansi;
  user.connection.csgui = u.csgui;
  user.connection.terminal = u.terminal;
  user.connection.aa = u.aa;
  user.connection.cs = u.cs;
  user.flagsRecord.flags = u.exempt ? HOST_FLAG_EXEMPT : 0;
  std::snprintf(user.page.name, sizeof user.page.name, "%s", u.page.c_str());
  std::snprintf(user.page.parent, sizeof user.page.parent, "%s", u.parentPage.c_str());
  user.channel = static_cast<int16_t>(u.channel);
  user.group = static_cast<int16_t>(u.group);
  user.keys = u.keys;
  return user;
}

}  // namespace analysis

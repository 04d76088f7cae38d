// The host's clock as the workbench sets it and shows it.
#pragma once

#include <ctime>
#include <string>

#include "app/common/common.h"

namespace workbench {

// The host's moment, "YYYY-MM-DD HH:MM", with ":SS" when its seconds are not
// 0: as the clock was fixed (--now, a case's moment), or the real time.
std::string HostMomentText();
std::string ShownMoment(const std::tm& moment);
// Fixes the host's clock, keeping the moment for HostMomentText; UseRealClock
// returns to the real time.
void SetClock(const std::tm& moment);
void UseRealClock();
// Fixes the host's clock at "YYYY-MM-DD[ HH:MM[:SS]]" (a date alone is its
// midnight); false, with what is wrong in *error, on a bad text.
bool SetMoment(const std::string& text, std::string* error);

// Returns to the host's moment as --now gave it, after a case of its own
// moment.
void RestoreHostMoment(const HostSetup& setup);

}  // namespace workbench

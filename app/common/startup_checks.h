// Start-up checks, once the options are read: what a sink would write over
// of the board's own files, and the options that do what a sysop may not
// mean.
#pragma once

#include <cstdio>
#include <string>

#include "app/common/common.h"

// What a sink writes into of the host's own input files ("the user database
// users.json", an expectation file, the module), or empty when it is none of
// them.
std::string InputFileOf(const HostSetup& setup, FILE* sink);
// One console warning for each option that does what a sysop may not mean.
void WarnAboutSetUp(const HostSetup& setup);

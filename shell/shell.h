// The module shell: start-up and the sysop command, the entry points the host
// calls besides the key check.
#pragma once

#include <cstdint>

#include "compiler/messages.h"
#include "compiler/settings.h"

extern "C" void _INIT__QL();
extern "C" int16_t _QL_GLOBAL();

// Returns the whole module to its state before start-up (for tests).
void ResetModule();
// Forgets the view for tools' place in the registry and the tools' hook on
// traced checks (tools_view.cpp).
void ResetToolsView();

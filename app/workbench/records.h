// What the module wrote around one load or one check, as the host recorded
// it, and lines offered to the module as the sysop's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/workbench/module_view.h"

namespace workbench {

// (ModuleEntry, what the module wrote, is module_view.h's.)
// Runs what with the host's records on and gives what the module wrote
// meanwhile, in order (console lines after the audit entries written before
// them). With quiet, nothing reaches the audit file, the console or standard
// output while it runs: the workbench's own loads and checks are no board
// events.
std::vector<ModuleEntry> Record(bool quiet, const std::function<void()>& what);
// What the host recorded from the given positions of its audit and console
// records on.
std::vector<ModuleEntry> EntriesSince(size_t audit, size_t console);

// Offers a line to the module as the host's console user, who holds the
// command key; quiet. Gives the sends.
std::vector<std::string> SysopLine(const std::string& line);

}  // namespace workbench

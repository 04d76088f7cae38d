// Names: the closest of some to a name that names nothing.
#pragma once

#include <string>
#include <vector>

namespace workbench {

// The closest of the candidates by edit distance, or "" when none is close.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace workbench

// Names and texts: compared ignoring case, the closest of some, and shown
// safely on a terminal.
#pragma once

#include <string>
#include <vector>

namespace workbench {

std::string Upper(std::string text);
bool SameText(const std::string& a, const std::string& b);
// The closest of the candidates by edit distance, or "" when none is close.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates);
// A text for the terminal, its control bytes escaped as the host shows them
// ("\t", "\x1b"), so that no file or name can drive the terminal.
std::string Shown(const std::string& text);

}  // namespace workbench

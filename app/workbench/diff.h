// Two texts of one rule, as diff compares them: the face fmt and convert
// prove a rewritten text by.
#pragma once

#include <string>

#include "app/workbench/session.h"

namespace workbench {

// Whether two texts of the Quillet `name` give the same answer for every user
// at every moment, with every Quillet that tests it, as diff decides it;
// *why says how they differ, or what the analysis could not decide.
enum class Sameness { same, differ, unknown };
Sameness CompareRuleTexts(const Session& session, const std::string& name, const std::string& oldText,
                          const std::string& newText, std::string* why);

}  // namespace workbench

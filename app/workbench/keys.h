// Quillets and their keys: the key a word names, and the Quillets a
// Quillet's program tests by their keys.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/dump.h"

namespace workbench {

// The Quillets a Quillet's program tests by their keys ($KEY_QL_...), in
// code order, as the dump names them; a key of no Quillet is left out, or
// with absentToo given as the name after the prefix, in capitals.
std::vector<std::string> TestedQuillets(const CompiledQuillet& quillet, const ModuleDump& dump,
                                        bool absentToo = false);

// The key a test case or a command names: a key with the prefix, or a
// Quillet's name, which gets the prefix.
std::string KeyFor(const std::string& word, const ModuleDump& dump);

}  // namespace workbench

// Names: the closest of some to a name that names nothing, for every
// command's "did you mean", and several names in a sentence.
#pragma once

#include <string>
#include <vector>

// The closest of the candidates by edit distance (ignoring case, two
// neighbours swapped counting as one edit), or "" when none is close: at
// most a third of the name's letters differ.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates);

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items);

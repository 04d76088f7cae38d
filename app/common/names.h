// Names: the closest of some to a name that names nothing, for every
// command's "did you mean", several names in a sentence, and a name given
// in place of another in a text.
#pragma once

#include <string>
#include <vector>

// The closest of the candidates by edit distance (ignoring case, two
// neighbours swapped counting as one edit), or "" when none is close: at
// most a third of the name's letters differ.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates);

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items);

// The text with every `from` in it written `to`: a message of the module
// that names the scratch copy it loaded, naming the file the copy stands for.
std::string Renamed(std::string text, const std::string& from, const std::string& to);

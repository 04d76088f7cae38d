// Names: the closest of some to a name that names nothing, for every
// command's "did you mean", and several names in a sentence.
#include <algorithm>
#include <string>
#include <vector>

#include "app/common/names.h"
#include "compiler/letter_case.h"

std::string Closest(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string wanted = UpperCased(name);
  std::string best;
  size_t bestDistance = 0;
  const size_t most = std::max<size_t>(1, wanted.size() / 3);  // edits that still count as close
  for (const std::string& candidate : candidates) {
    // Each edit changes the length by one at most: a name of a length too
    // far off is not close, and is passed over without the table.
    const size_t apart =
        candidate.size() > wanted.size() ? candidate.size() - wanted.size() : wanted.size() - candidate.size();
    if (apart > most) continue;
    const std::string other = UpperCased(candidate);
    // Edits to turn one into the other, two neighbours swapped counting as
    // one: "ADLUT" is one edit from "ADULT".
    std::vector<std::vector<size_t>> d(wanted.size() + 1, std::vector<size_t>(other.size() + 1));
    for (size_t i = 0; i <= wanted.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= other.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= wanted.size(); ++i)
      for (size_t j = 1; j <= other.size(); ++j) {
        d[i][j] =
            std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (wanted[i - 1] == other[j - 1] ? 0 : 1)});
        if (i > 1 && j > 1 && wanted[i - 1] == other[j - 2] && wanted[i - 2] == other[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    const size_t distance = d[wanted.size()][other.size()];
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Close: at most a third of the name's letters differ.
  if (best.empty() || bestDistance == 0 || bestDistance > most) return "";
  return best;
}

std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::string Renamed(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

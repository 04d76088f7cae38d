// The phrase diff says a region in: the analysis's words for each fact's
// share of it, sorted into what the users have, lack and satisfy, and when.
#include "app/workbench/region_words.h"

#include <string>
#include <vector>

#include "app/common/names.h"

namespace workbench {

namespace {

bool Begins(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

}  // namespace

std::string RegionWords(const std::vector<std::string>& words) {
  // What the users have, what they lack, what holds for them; and when.
  std::vector<std::string> with, without, whom, when;
  for (const std::string& w : words) {
    if (w.empty() || Begins(w, "any ")) continue;  // no limit on that fact
    if (Begins(w, "from ") || Begins(w, "on ") || Begins(w, "in "))
      when.push_back(w);
    else if (Begins(w, "where "))
      whom.push_back(w.substr(6));
    else if (Begins(w, "without "))
      without.push_back(w.substr(8));
    else
      with.push_back(Begins(w, "with ") ? w.substr(5) : w);
  }
  std::vector<std::string> who;
  if (!with.empty()) who.push_back("with " + Listed(with));
  if (!without.empty()) who.push_back("without " + Listed(without));
  if (!whom.empty()) who.push_back("for whom " + Listed(whom));
  std::string moment;
  for (const std::string& w : when) moment += (moment.empty() ? "" : ", ") + w;
  if (who.empty()) return "anyone " + (moment.empty() ? std::string("at any moment") : moment);
  std::string phrase = "users";
  for (size_t i = 0; i < who.size(); ++i) phrase += (i == 0 ? " " : ", ") + who[i];
  return phrase + (moment.empty() ? "" : ", " + moment);
}

}  // namespace workbench

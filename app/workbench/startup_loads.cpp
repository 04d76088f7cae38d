// The start-up's loads, found by Quillet.
#include <string>
#include <vector>

#include "app/workbench/loads.h"
#include "compiler/letter_case.h"
#include "host/host.h"

namespace workbench {

std::string Startup::FileOf(const std::string& quillet) const {
  const Load* load = LoadOf(quillet);
  return load != nullptr ? load->path : "";
}

const Load* Startup::LoadOf(const std::string& quillet) const {
  if (indexed_ != loads.size()) {
    last_.clear();
    for (size_t k = 0; k < loads.size(); ++k) last_[UpperCased(loads[k].quillet)] = k;
    indexed_ = loads.size();
  }
  const auto found = last_.find(UpperCased(quillet));
  return found == last_.end() ? nullptr : &loads[found->second];
}

}  // namespace workbench

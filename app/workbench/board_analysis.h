// What the analysis finds in a Quillet for lint: that it never or always
// passes, with the likely cause, and its dead terms; each placed in the text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/loads.h"
#include "app/workbench/session.h"

namespace workbench {

struct AnalysisNote {
  size_t offset = std::string::npos;
  std::string message;
};
// The board read once for them.
class BoardAnalysis {
 public:
  // The board as the dump shows it, each Quillet faulty as the module holds it.
  BoardAnalysis(const Session& session, const ModuleDump& dump);
  ~BoardAnalysis();
  std::vector<AnalysisNote> Notes(const std::string& quillet, const std::string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace workbench

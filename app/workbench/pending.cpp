// Commands of the workbench still being built.
#include "app/program.h"
#include "app/workbench/workbench.h"

namespace workbench {
int RunPreview(const std::string&, const std::string&, const std::vector<std::string>&, bool,
               const Options&) {
  return ReportError("preview is not built yet");
}
int RunKeywords(const Options&) { return ReportError("keywords is not built yet"); }
}  // namespace workbench

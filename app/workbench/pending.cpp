// Commands of the workbench still being built.
#include "app/program.h"
#include "app/workbench/workbench.h"

namespace workbench {
int RunKeywords(const Options&) { return ReportError("keywords is not built yet"); }
}  // namespace workbench

// why: one user's key check explained, step by step, as text lines or JSON.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/common/program.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/keys.h"
#include "refhost/host_state.h"

namespace workbench {

// Finds the user first, then reads the dump, because KeyFor and Explain both work from it; a
// failure in either step returns through ReportError before anything is explained. One Explanation
// carries both forms of the answer, and options.format picks the one printed.
int RunWhy(const std::string& userName, const std::string& keyWord, const Options& options) {
  int16_t user = 0;
  std::string error;
  if (!FindUser(userName, &user, &error)) return ReportError(error);
  ModuleDump dump;
  if (!ReadDump(&dump, &error)) return ReportError(error);
  const Explanation explanation = Explain(user, KeyFor(keyWord, dump), dump);
  if (options.format == OutputFormat::Json) {
    std::printf("%s\n", explanation.json.c_str());
  } else {
    // Text lines pass through HostEscapeText one by one; the JSON above is printed as Explain
    // built it.
    for (const std::string& line : explanation.lines) std::printf("%s\n", HostEscapeText(line).c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

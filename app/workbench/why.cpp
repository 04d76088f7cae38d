// why: one user's key check explained, step by step, as text lines or JSON.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/common/common.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/keys.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace workbench {

int RunWhy(const Session& session, const std::string& userName, const std::string& keyWord, const Options& options) {
  int16_t user = 0;
  std::string error;
  if (!FindUser(userName, &user, &error)) return ReportError(error);
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, &error)) return ReportError(error);
  const std::string key = KeyFor(session, keyWord, dump);
  const std::string& prefix = session.setup.keyPrefix;
  // The answer stays the host's (a key of no Quillet locks); the sysop is
  // told on standard error that the name may be mistyped.
  if (!prefix.empty() && StartsWithIgnoringCase(key, prefix) && dump.Find(key.substr(prefix.size())) == nullptr)
    ReportError(NoQuilletMessage(session, keyWord, dump.Names(), ", so the host locks it"));
  const Explanation explanation = Explain(session, user, key, dump);
  if (options.format == OutputFormat::Json) {
    std::printf("%s\n", explanation.json.c_str());
  } else {
    for (const std::string& line : explanation.lines) std::printf("%s\n", HostEscapeText(line).c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

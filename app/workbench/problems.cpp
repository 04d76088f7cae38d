// Start-up and load problems on standard error: one line per problem the
// module reported, named by file and Quillet, with line and column, then where
// the audit trail is.
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/keywords.h"
#include "app/workbench/loads.h"
#include "app/workbench/module_view.h"
#include "app/workbench/problems.h"
#include "app/workbench/records.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

std::string Where(const Problem& problem) {
  if (problem.line == 0) return "";
  return " (line " + std::to_string(problem.line) + ", column " + std::to_string(problem.column) + ")";
}

// What a problem means for the board.
std::string Consequence(const Load& load) {
  if (!load.opened && load.quillet.empty()) return "no Quillet is loaded from it";
  if (!load.opened) return "nothing was reloaded: this Quillet keeps its rule";
  return "this Quillet locks every user";
}

}  // namespace

ProblemReports ReportsOf(bool quiet, const std::string& auditPath, bool audited) {
  return ProblemReports{quiet, audited, auditPath.empty() ? "audit.log" : auditPath};
}

std::string ProblemLine(const Load& load, const Problem& problem) {
  std::string line = load.path;
  if (!load.quillet.empty()) line += " (" + load.quillet + ")";
  line += ": " + problem.message;
  if (!problem.token.empty()) line += " \"" + problem.token + "\"";
  const std::string hint = ProblemHint(load, problem);
  if (!hint.empty()) {
    const OperatorSlip slip = OperatorSlipAt(load.problemText, problem.offset);
    const bool onSlip = slip.at != std::string::npos && hint == "did you mean " + slip.meant + "?";
    const std::string word = !problem.token.empty() ? ""
                             : onSlip               ? slip.typed
                                                    : WordAt(load.problemText, problem.offset);
    line += Where(problem) + (word.empty() ? "" : " at \"" + word + "\"") + " (" + hint + ")";
    return HostEscapeText(line + ": " + Consequence(load));
  }
  return HostEscapeText(line + Where(problem) + ": " + Consequence(load));
}

void PrintLoadProblems(const ProblemReports& reports, const std::vector<Load>& loads) {
  if (reports.quiet) return;
  const std::string& auditPath = reports.auditPath;
  int count = 0;
  for (const Load& load : loads)
    for (const Problem& problem : load.problems) {
      if (problem.warning) continue;
      std::fprintf(stderr, "quillets: %s\n", HostEscapeText(ProblemLine(load, problem)).c_str());
      ++count;
    }
  if (count == 0) return;
  if (!reports.audited) {
    // A workbench command writes no audit trail of its own accord.
    std::fprintf(stderr,
                 "quillets: %d problem%s in the macro files; give --audit FILE to keep the module's "
                 "entries\n",
                 count, count == 1 ? "" : "s");
  } else {
    const std::string where = auditPath == "-" ? "the audit trail on standard error" : "the audit trail " + auditPath;
    std::fprintf(stderr, "quillets: %d problem%s in the macro files; the module's entries are in %s\n", count,
                 count == 1 ? "" : "s", HostEscapeText(where).c_str());
  }
  std::fflush(stderr);
}

void CollectStartup(Session* session) {
  session->startup.loads = SplitLoads(EntriesSince(0, 0), MacroFiles(session->setup));
  HostStopRecording();
  HostClearRecords();
}

void PrintStartupProblems(const Session& session) { PrintLoadProblems(session.reports, session.startup.loads); }

int OfferConsoleLine(const Session& session, int16_t user, const std::string& line) {
  int taken = 0;
  const std::vector<ModuleEntry> entries = Record(false, [&] {
    HostSetInputLine(line);
    taken = HostOfferCommand(user);
  });
  ForgetQuilletList(session);
  // A load is an entry of its own after the "loading" line; list, dump and
  // debug make none.
  std::string path;
  const size_t space = line.find_first_not_of(" \t", line.find_first_of(" \t"));
  if (space != std::string::npos) path = line.substr(space);
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  std::vector<Load> loads = SplitLoads(entries, {path});
  if (!loads.empty()) PrintLoadProblems(session.reports, loads);
  return taken;
}

}  // namespace workbench

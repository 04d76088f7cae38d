// The sysop's workbench as the program reaches it: its commands' set-ups for
// the program's table of commands, the start-up problem lines, and what the host's
// own commands read of the module through it.
//
// Every command takes its facts from the loaded module: the audit entries and
// console lines it wrote during a load or a check (as the host records them),
// what "/qlload dump" shows and how one traced check ran (both from the
// module's view for tools), and the answers of key checks. The code words are read back with the opcode table the
// module is built from. The module is reached only through the host, as any board reaches it. The workbench stands on
// app/common/ and includes nothing of the program above it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/workbench/session.h"

namespace CLI {
class App;
}

namespace workbench {

// How a command meets the board before it runs.
enum class BoardUse {
  None,       // reads no host directory: keywords, init, the manual page
  AsHost,     // the host started as a host does, writing the board's audit trail
  Workbench,  // the host started, with no audit trail or console unless --audit or --console names one
  Language,   // the language server, which starts the board of the first file opened itself
};

// What a command's set-up leaves: what runs the command with the words the
// parse gave it, and a check of those words before the host starts (empty:
// none). Each gives an exit status, 0 for success.
struct CommandRun {
  std::function<int(const Session& session)> run;
  std::function<int()> before;
};

// One command of the program. Its row gives the command line, the program's
// --help, the command's --help, the manual page and every list of commands:
// the name, the summary the help lists, the examples its help ends with, how
// it meets the board, and its set-up, which adds its operands and options to
// its command and gives what runs it.
struct CommandRow {
  const char* name;
  std::string summary;
  std::string examples;
  BoardUse board;
  CommandRun (*setUp)(CLI::App& command);
  bool reportsLoads = false;  // prints the loads' problems itself: no start-up problem lines before it
  bool hidden = false;        // in no help, man page or list of commands (the manual page's own command)
};

// The one spelling of a test case's grammar, in help texts and errors.
inline constexpr const char* kCaseGrammar = "KEY-OR-QUILLET USER [YYYY-MM-DD[ HH:MM[:SS]]] PASS|LOCK|ERROR";

// Each command's operands and options, added to its command, and what runs
// it with their values. The program's table of commands names them beside
// each command's name and help.
CommandRun SetUpWhy(CLI::App& why);
CommandRun SetUpLint(CLI::App& lint);
CommandRun SetUpTest(CLI::App& test);
CommandRun SetUpPreview(CLI::App& preview);
CommandRun SetUpAnalyze(CLI::App& analyze);
CommandRun SetUpWhen(CLI::App& when);
CommandRun SetUpDiff(CLI::App& diff);
CommandRun SetUpKeywords(CLI::App& keywords);
CommandRun SetUpInit(CLI::App& init);
CommandRun SetUpFmt(CLI::App& fmt);
CommandRun SetUpConvert(CLI::App& convert);
CommandRun SetUpWeek(CLI::App& week);
CommandRun SetUpReport(CLI::App& report);

// Whether problem lines are printed, and the audit file they point to (as
// given on the command line; "" is audit.log in the host directory); with
// audited false the module's entries go to no audit trail.
ProblemReports ReportsOf(bool quiet, const std::string& auditPath, bool audited);
// Places what the module wrote during start-up in its files.
void CollectStartup(Session* session);
// After start-up: one line per problem on standard error, then where the
// audit trail is. Nothing when there was none.
void PrintStartupProblems(const Session& session);
// Offers a console line to the module as user's; after a load, prints its
// problems. Gives what HostOfferCommand gives.
int OfferConsoleLine(const Session& session, int16_t user, const std::string& line);
// The Quillets in registry order, as the module lists them; false with one
// line in *error when the module does not answer.
bool ListQuillets(const HostSetup& setup, std::vector<std::string>* names, std::string* error);
// For each key with the key prefix that names no Quillet, one line on
// standard error saying so, with a did-you-mean; likewise for a key without
// the prefix that no user holds and that is a Quillet's name. The host's
// answer stays as it is.
void WarnOfKeysOfNoQuillet(const Session& session, const std::vector<std::string>& keys);
// After a console line, which may have loaded a file: the Quillets are listed
// again at the next warning.
void ForgetQuilletList(const Session& session);
// For each key with the key prefix that a Quillet tests and that names no
// Quillet, one line on standard error saying so, with a did-you-mean.
void WarnOfTestsOfNoQuillet(const Session& session);

}  // namespace workbench

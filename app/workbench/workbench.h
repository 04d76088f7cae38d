// The sysop's workbench as the program reaches it: its commands added to the
// program's command line, the start-up problem lines, and what the host's
// own commands read of the module through it.
//
// Every command takes its facts from the loaded module: the audit entries and
// console lines it wrote during a load or a check (as the host records them),
// what "/qlload dump" shows, the debug trace of one check, and the answers of
// key checks. The code words are read back with the opcode table the module is
// built from. The module is reached only through the host, as any board
// reaches it. The workbench stands on app/common/ and includes nothing of the
// program above it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace workbench {

// What every workbench command's help says of the board's files.
inline constexpr const char* kLeavesTheBoardAlone =
    "Writes nothing to the board's audit trail or console unless --audit or --console is given.";

// The commands, added to the program's command line.
class Commands {
 public:
  explicit Commands(CLI::App& app);
  ~Commands();
  // A workbench command was given.
  bool Parsed() const;
  // It needs no host directory (keywords).
  bool NeedsNoHost() const;
  // No start-up problem lines: quiet, or lint, fmt and convert, which report them themselves.
  bool Quiet() const;
  int Run();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `week` and `report` on the program's command line.
class PictureCommands {
 public:
  explicit PictureCommands(CLI::App& app);
  ~PictureCommands();
  bool Parsed() const;
  int Run();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The host's moment as --now gave it ("" for the real clock), to return to
// after a case of its own moment.
void SetHostMoment(const std::string& now);
// Whether problem lines are printed, and the audit file they point to (as
// given on the command line; "" is audit.log in the host directory); with
// audited false the module's entries go to no audit trail.
void SetProblemReports(bool quiet, const std::string& auditPath, bool audited);
// Places what the module wrote during start-up in its files.
void CollectStartup();
// After start-up: one line per problem on standard error, then where the
// audit trail is. Nothing when there was none.
void PrintStartupProblems();
// Offers a console line to the module as user's; after a load, prints its
// problems. Gives what HostOfferCommand gives.
int OfferConsoleLine(int16_t user, const std::string& line);
// The Quillets in registry order, as the module lists them; false with one
// line in *error when the module does not answer.
bool ListQuillets(std::vector<std::string>* names, std::string* error);
// For each key with the key prefix that names no Quillet, one line on
// standard error saying so, with a did-you-mean; likewise for a key without
// the prefix that no user holds and that is a Quillet's name. The host's
// answer stays as it is.
void WarnOfKeysOfNoQuillet(const std::vector<std::string>& keys);
// After a console line, which may have loaded a file: the Quillets are listed
// again at the next warning.
void ForgetQuilletList();
// For each key with the key prefix that a Quillet tests and that names no
// Quillet, one line on standard error saying so, with a did-you-mean.
void WarnOfTestsOfNoQuillet();

}  // namespace workbench

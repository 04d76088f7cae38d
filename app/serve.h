// The reference host program's own parts, which main.cpp serves one command
// with: the host's start-up, its commands (check, command, console, matrix)
// and the manual page.
//
// The program sets up the host's state (users, options, clock, sinks), loads
// the module and calls it only through its entry points, then serves one
// command. What it shares with the workbench is app/common/'s.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/common/common.h"
#include "app/workbench/workbench.h"

namespace CLI {
class App;
}
namespace workbench {
struct Session;
}

// What the command line asked for, paths already taken from the directory the
// program was started in.
struct ProgramArguments {
  std::string dir = ".";
  std::string usersPath;    // empty: users.json in the host directory
  std::string modulePath;   // empty: VE_VO.so beside the program
  std::string now;          // empty: the real clock
  std::string auditPath;    // empty: audit.log in the host directory; "-": stderr
  std::string consolePath;  // empty or "-": stderr
  // The host's own commands (check, matrix, command, console) write the
  // board's audit trail as a host does; the workbench's write one only when
  // --audit names it.
  bool writesAudit = true;
  // Where the host's output (what the module sends to users) goes: standard
  // output, or standard error for the language server, whose protocol has
  // standard output to itself.
  FILE* output = stdout;
  bool quiet = false;  // --quiet: no start-up and load problems on standard error
};

// Everything before the command runs: host directory, options, users, sinks,
// clock, module and its start-up, the set-up kept in *setup for the
// commands. Gives 0, or the exit status of an error it has already reported.
int StartHost(ProgramArguments arguments, HostSetup* setup);

// ---- Commands ---------------------------------------------------------------

// A command of the program's table on its command line, with what runs it.
struct ProgramCommand {
  const workbench::CommandRow* row;
  CLI::App* command;
  workbench::CommandRun run;
};
// Every command of the program's table (command_table.cpp) added to the
// program's command line, in the table's order: the order the help lists
// them in.
std::vector<ProgramCommand> AddCommands(CLI::App& app);

// Each USER is a name, a number, or "all" for every user in order.
// The workbench's record of the run (app/workbench/session.h) gives the
// board's set-up.
int RunCheck(const workbench::Session& session, const std::vector<std::string>& users,
             const std::vector<std::string>& keys, OutputFormat format);
int RunCommand(const std::string& user, const std::vector<std::string>& words);
int RunMatrix(const workbench::Session& session, OutputFormat format);

// The manual page, from the program's help texts, on standard output.
int PrintManPage(const CLI::App& app);

int RunConsole(const workbench::Session& session, const std::string& user);

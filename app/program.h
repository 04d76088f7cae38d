// The reference host program: what its parts share.
//
// The program sets up the host's state (users, options, clock, sinks), loads
// the module and calls it only through its entry points, then serves one
// command. Every error of the host is one line on standard error and exit
// status 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/format.h"
#include "compiler/settings.h"
#include "refhost/host_state.h"

namespace CLI {
class App;
}

constexpr int EXIT_HOST_ERROR = 2;

// Writes one error line, "quillets: <message>", on standard error and gives
// the exit status for a host error.
int ReportError(const std::string& message);

// Flushes standard output; false when a write to it or to a sink has failed
// (HostWriteFailure says which).
bool FlushOutput();
// The exit status of the program: a failed write, reported here in one
// error line, turns a success into a host error.
int FinishHost(int status);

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
};

// The host as the program set it up.
struct ProgramState {
  std::vector<std::string> options;      // option n is options[n - 1]: see Option()
  std::vector<std::string> optionNames;  // the name of entry n is optionNames[n - 1]
  std::string keyPrefix;             // option 4, the module's key prefix
  HostSinks sinks;                   // where audit, console and output go
  std::string usersPath, modulePath;  // the user database and the module, as read
};

extern ProgramState Program;

// The value of an option the module reads; "" when the options file has no
// such entry.
const std::string& Option(OptionNumber number);
// The directory part of KEYFILES, cut as the module cuts it: where the macro
// files are read from.
std::string KeyFileDirectory();

// ---- Start-up ---------------------------------------------------------------

// Reads "YYYY-MM-DD[ HH:MM[:SS]]" strictly (a date alone is its midnight); on a bad text gives false and, in
// *error, what is wrong with it and what to give instead.
bool ParseMoment(const std::string& text, std::tm* moment, std::string* error);

// Everything before the command runs: host directory, options, users, sinks,
// clock, module and its start-up. Gives 0, or the exit status of an error it
// has already reported.
int StartHost(ProgramArguments arguments);

// Start-up checks (startup_checks.cpp), once the options are read.
// What a sink writes into of the host's own input files ("the user database
// users.json", an expectation file, the module), or empty when it is none of
// them.
std::string InputFileOf(FILE* sink, const std::string& usersPath, const std::string& modulePath);
// One console warning for each option that does what a sysop may not mean.
void WarnAboutSetUp();

// A user named by name (ignoring case) or number; false with one line in
// *error when there is none.
bool FindUser(const std::string& nameOrNumber, int16_t* user, std::string* error);

// ---- Commands ---------------------------------------------------------------

// Each USER is a name, a number, or "all" for every user in order.
int RunCheck(const std::vector<std::string>& users, const std::vector<std::string>& keys,
             OutputFormat format);
int RunCommand(const std::string& user, const std::vector<std::string>& words);
int RunMatrix(OutputFormat format);

// The manual page, from the program's help texts, on standard output.
int PrintManPage(const CLI::App& app);

// The Quillets in registry order, as the module lists them; false with one
// line in *error when the module does not answer.
bool ListQuillets(std::vector<std::string>* names, std::string* error);
int RunConsole(const std::string& user);

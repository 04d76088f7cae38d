// The program's common ground: what the host program and its workbench
// share. The host's state as the program set it up (users, options, clock,
// sinks), the one error line, moments and users by name; the start-up checks
// (startup_checks.h) and the pages the program writes (output_file.h) have
// faces of their own. Every error of the host is one line on standard error
// and exit status 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "compiler/settings.h"
#include "host/tools_view.h"
#include "refhost/host_state.h"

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

// The host as the program set it up for this run: made once by the start-up
// (StartHost) and handed to every command, the workbench's within its own
// record of the run.
struct HostSetup {
  std::vector<std::string> options;      // option n is options[n - 1]: see Option()
  std::vector<std::string> optionNames;  // the name of entry n is optionNames[n - 1]
  std::string keyPrefix;                 // option 4, the module's key prefix
  HostSinks sinks;                       // where audit, console and output go
  std::string usersPath, modulePath;     // the user database and the module, as read
  QlToolsEntry tools = nullptr;          // the module's view of its state for tools, when it gives one
  std::string now;                       // --now as given; "" for the real clock
  // MacroFiles(), searched at the first call: a cache of what the set-up
  // names, so kept beside it.
  mutable std::vector<std::string> macroFiles;
  mutable bool macroFilesSearched = false;
};

// The value of an option the module reads; "" when the options file has no
// such entry.
const std::string& Option(const HostSetup& setup, OptionNumber number);
// The directory part of KEYFILES, cut as the module cuts it: where the macro
// files are read from.
std::string KeyFileDirectory(const HostSetup& setup);
// The files KEYFILES matches, in the order the module loads them, each named
// as the module opens it: searched once for the run, as start-up searched
// them (a command serves one board, and a search of a large directory costs a
// pass over it and a sort).
const std::vector<std::string>& MacroFiles(const HostSetup& setup);
// The expectation files beside the macro files (every *.test there), by name.
std::vector<std::string> ExpectationFilesBeside(const HostSetup& setup);

// ---- Paths ------------------------------------------------------------------

// Every relative path the command line gives, an operand or an option's value
// alike, is taken from the host directory (--dir, itself taken from where the
// program started): the host enters it before it reads anything, and the
// module reads KEYFILES and the paths of /qlload from it too, so a path names
// the same file whichever way the sysop gives it.
//
// The host directory in full (the current directory once the host is in it).
std::string BoardDirectory();
// The full path a path from the command line names: a relative one below the
// host directory. "-" and "" stay as they are. What an error that cannot
// read or write the path shows.
std::string FullPath(const std::string& path);
// Whether two stat records are of one file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// ---- Moments, users ---------------------------------------------------------

// Reads "YYYY-MM-DD[ HH:MM[:SS]]" strictly (a date alone is its midnight); on a bad text gives false and, in
// *error, what is wrong with it and what to give instead.
bool ParseMoment(const std::string& text, std::tm* moment, std::string* error);

// A user named by name (ignoring case) or number; false with one line in
// *error when there is none.
bool FindUser(const std::string& nameOrNumber, int16_t* user, std::string* error);
// The name of user number `user`, who is on the board.
std::string UserName(int16_t user);
// The first user of the board (by number) whom the host's key check gives
// the command key CMDKEY, or "" when none holds it.
std::string CommandKeyHolder(const HostSetup& setup);
// How to see what a sysop command line shows, as a real user of the board:
// "quillets command Mira /qlload list shows them", or that no user holds the
// command key.
std::string SysopCommandHint(const HostSetup& setup, const std::string& line, const std::string& shows);

// The program's common ground: what the host program and its workbench
// share. The host's state as the program set it up (users, options, clock,
// sinks), the one error line, moments and users by name, and the start-up
// checks of the set-up. Every error of the host is one line on standard
// error and exit status 2.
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
struct Setup {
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
const std::string& Option(const Setup& setup, OptionNumber number);
// The directory part of KEYFILES, cut as the module cuts it: where the macro
// files are read from.
std::string KeyFileDirectory(const Setup& setup);
// The files KEYFILES matches, in the order the module loads them, each named
// as the module opens it: searched once for the run, as start-up searched
// them (a command serves one board, and a search of a large directory costs a
// pass over it and a sort).
const std::vector<std::string>& MacroFiles(const Setup& setup);
// The expectation files beside the macro files (every *.test there), by name.
std::vector<std::string> ExpectationFilesBeside(const Setup& setup);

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

// ---- Moments, start-up checks, users ----------------------------------------

// Reads "YYYY-MM-DD[ HH:MM[:SS]]" strictly (a date alone is its midnight); on a bad text gives false and, in
// *error, what is wrong with it and what to give instead.
bool ParseMoment(const std::string& text, std::tm* moment, std::string* error);

// Start-up checks (startup_checks.cpp), once the options are read.
// What a sink writes into of the host's own input files ("the user database
// users.json", an expectation file, the module), or empty when it is none of
// them.
std::string InputFileOf(const Setup& setup, FILE* sink);
// One console warning for each option that does what a sysop may not mean.
void WarnAboutSetUp(const Setup& setup);

// ---- Pages the program writes (report --out) --------------------------------

// A page on its way to a file: written to a scratch file beside its place
// and moved there whole, so that a failed write leaves an earlier file as it
// was.
struct OutputFile {
  FILE* file = nullptr;  // the scratch file, to write into
  std::string path;      // as given, for messages
  std::string target;    // where it goes
  std::string scratch;
};
// Opens the scratch file for a page to go to path (a relative one taken from
// start); `what` names the page in messages ("the report"). False with one
// line in *error, without waiting and before anything is written, when path
// is a symbolic link, a directory, a device, a FIFO or a socket, or a file of
// the board: the users file, the options file, the module, a macro or
// expectation file, the audit trail or console file, or a new file that
// KEYFILES (or test) would read or the audit trail would be written to.
bool OpenOutputFile(const Setup& setup, const std::string& path, const std::string& start, const std::string& what,
                    OutputFile* out, std::string* error);
// Closes the scratch file and moves it to its place; false with one line in
// *error (and the scratch file removed) when a write failed.
bool FinishOutputFile(OutputFile* out, const std::string& what, std::string* error);
// Closes and removes the scratch file.
void AbandonOutputFile(OutputFile* out);

// A user named by name (ignoring case) or number; false with one line in
// *error when there is none.
bool FindUser(const std::string& nameOrNumber, int16_t* user, std::string* error);
// The name of user number `user`, who is on the board.
std::string UserName(int16_t user);
// The first user of the board (by number) whom the host's key check gives
// the command key CMDKEY, or "" when none holds it.
std::string CommandKeyHolder(const Setup& setup);
// How to see what a sysop command line shows, as a real user of the board:
// "quillets command Mira /qlload list shows them", or that no user holds the
// command key.
std::string SysopCommandHint(const Setup& setup, const std::string& line, const std::string& shows);

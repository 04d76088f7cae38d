// Pages the program writes (report --out): to a scratch file beside their
// place, moved there whole, never over a file of the board.
#pragma once

#include <cstdio>
#include <string>

#include "app/common/common.h"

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
bool OpenOutputFile(const HostSetup& setup, const std::string& path, const std::string& start, const std::string& what,
                    OutputFile* out, std::string* error);
// Closes the scratch file and moves it to its place; false with one line in
// *error (and the scratch file removed) when a write failed.
bool FinishOutputFile(OutputFile* out, const std::string& what, std::string* error);
// Closes and removes the scratch file.
void AbandonOutputFile(OutputFile* out);

// Loads of macro files as the module reported them: the problems of each,
// placed in its text, and the loads of the module's start-up.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/workbench/module_view.h"

namespace workbench {

// A problem the module reported during one load, placed in the file.
struct Problem {
  std::string message;  // the module's own text
  std::string token;    // for an RPN skip: the token, as the module printed it
  int line = 0;         // 0: no place in the text
  int column = 0;
  size_t offset = std::string::npos;  // the place as an offset in the text
  bool warning = false;               // a console warning ("Processing as a key"), no error
  int row = -1;                       // the catalogue row it reads as; -1 for none
};

// One load of one macro file as the module reported it.
struct Load {
  std::string path;     // as handed to the module
  std::string quillet;  // the Quillet's name, "" when none was made
  // The text the module compiled (at most 2047 bytes), read only for a load
  // that reported a problem, to place it: start-up neither reads every file
  // twice nor holds every text. TextOf gives any load's text.
  std::string problemText;
  bool textRead = false;  // problemText holds the text
  bool opened = true;
  std::vector<Problem> problems;
  std::vector<ModuleEntry> entries;
};
// The text of a load: as read for it, or read now.
std::string TextOf(const Load& load);

// Splits what the module wrote during one or more loads of the given files (in
// the order they were loaded) into one Load each.
std::vector<Load> SplitLoads(const std::vector<ModuleEntry>& entries, const std::vector<std::string>& paths);

// Loads one file through "/qlload PATH", quietly, and reports the load.
Load LoadOne(const std::string& path);

// Shows the load of a scratch copy as the load of the file it stands for:
// its path, and the module's own texts of its problems, which name the path
// the module opened, name shownPath instead.
void ShowAs(Load* load, const std::string& shownPath);

// Makes a scratch directory of a command's own ("quillets-diff-XXXXXX" in
// the system's one for temporary files), outside the host directory, for
// texts to be loaded that are no file of the board; false, with what to do
// in *error, when none can be made. The caller removes it.
bool MakeScratchDirectory(const std::string& command, std::string* dir, std::string* error);

// The start-up's loads, recorded while the module started.
struct Startup {
  std::vector<Load> loads;
  // The file a Quillet was last loaded from, or "". Found through an index,
  // made at the first search after the loads changed.
  std::string FileOf(const std::string& quillet) const;
  const Load* LoadOf(const std::string& quillet) const;

 private:
  mutable std::unordered_map<std::string, size_t> last_;  // upper-case Quillet -> its last load
  mutable size_t indexed_ = 0;                            // loads in the index
};

}  // namespace workbench

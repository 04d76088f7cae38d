// Start-up checks of the host's set-up: an audit or console file that is one
// of the host's own input files is refused, and options that do what a sysop
// may not mean get one console warning each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/common/names.h"
#include "app/common/common.h"
#include "app/common/startup_checks.h"
#include "compiler/letter_case.h"
#include "refhost/host_state.h"

namespace {

// A file that KEYFILES matches: the path the module opens it by and the
// Quillet it loads into.
struct KeyFile {
  std::string path;
  std::string name;  // in the directory part of KEYFILES
  std::string quillet;
};

// The files that KEYFILES matches, in the order the module loads them, each
// named as the module opens it, with the Quillet it loads into.
std::vector<KeyFile> KeyFiles(const HostSetup& setup) {
  const size_t directory = KeyFileDirectory(setup).size();
  std::vector<KeyFile> files;
  for (const std::string& path : MacroFiles(setup)) {
    const std::string name = path.substr(directory);
    files.push_back({path, name, UpperCased(HostBaseName(name.c_str()))});
  }
  return files;
}

// Whether a path names the file, as the host opens it (case matched where the
// path as written names nothing).
bool OpensAs(const std::string& path, const struct stat& file) {
  FILE* opened = HostOpenFile(path.c_str(), "rb");
  if (opened == nullptr) return false;
  struct stat info {};
  const bool same = fstat(fileno(opened), &info) == 0 && SameFile(info, file);
  HostCloseFile(opened);
  return same;
}

}  // namespace

std::string InputFileOf(const HostSetup& setup, FILE* sink) {
  const std::string& usersPath = setup.usersPath;
  const std::string& modulePath = setup.modulePath;
  struct stat written {};
  if (fstat(fileno(sink), &written) != 0 || !S_ISREG(written.st_mode)) return "";
  struct stat input {};
  if (stat(usersPath.c_str(), &input) == 0 && SameFile(input, written)) return "the user database " + usersPath;
  if (stat("VE_VO.MCV", &input) == 0 && SameFile(input, written)) return "the options file VE_VO.MCV";
  if (stat(modulePath.c_str(), &input) == 0 && SameFile(input, written)) return "the module " + modulePath;
  // The macro files by their names in their directory, found as the host
  // finds them: one look at each, however many there are.
  const std::string directory = HostResolvePath(KeyFileDirectory(setup).c_str());
  const int folder = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string macroFile;
  if (folder >= 0) {
    for (const KeyFile& file : KeyFiles(setup))
      if (fstatat(folder, file.name.c_str(), &input, 0) == 0 && SameFile(input, written)) {
        macroFile = file.path;
        break;
      }
    close(folder);
  }
  if (!macroFile.empty()) return "the macro file " + macroFile + ", which KEYFILES matches";
  for (const std::string& path : ExpectationFilesBeside(setup))
    if (OpensAs(path, written)) return "the expectation file " + path;
  return "";
}

void WarnAboutSetUp(const HostSetup& setup) {
  for (const OptionInfo& option : kOptions) {
    const std::string& name = setup.optionNames[static_cast<size_t>(option.number) - 1];
    const int number = static_cast<int>(option.number);
    if (!HostSameText(name.c_str(), option.name))
      HostConsolePrint("warning: entry %d is named %s; the module reads entry %d as %s\n", number, name.c_str(), number,
                       option.name);
  }

  const std::string& prefix = Option(setup, OPTION_KEYPFX);
  const std::string& commandKey = Option(setup, OPTION_CMDKEY);
  if (prefix.empty())
    HostConsolePrint(
        "warning: KEYPFX is empty: every key check goes to the module, and users' own keys no "
        "longer count\n");
  else if (commandKey.size() >= prefix.size() &&
           HostSameText(commandKey.substr(0, prefix.size()).c_str(), prefix.c_str()))
    HostConsolePrint(
        "warning: CMDKEY %s begins with KEYPFX %s: a Quillet decides who may use "
        "/qlload\n",
        commandKey.c_str(), prefix.c_str());

  const std::string& spec = Option(setup, OPTION_KEYFILES);
  const std::vector<KeyFile> files = KeyFiles(setup);
  if (!HostSearchDirectoryExists(spec.c_str()))
    HostConsolePrint("warning: KEYFILES %s: its directory does not exist, so no Quillet is loaded\n", spec.c_str());
  else if (files.empty())
    HostConsolePrint("warning: KEYFILES %s matches no file, so no Quillet is loaded\n", spec.c_str());

  // Files that load into one Quillet, each group in load order.
  std::map<std::string, std::vector<std::string>> byQuillet;
  std::vector<std::string> order;
  for (const KeyFile& file : files) {
    std::vector<std::string>& paths = byQuillet[file.quillet];
    if (paths.empty()) order.push_back(file.quillet);
    paths.push_back(file.path);
  }
  for (const std::string& quillet : order) {
    const std::vector<std::string>& paths = byQuillet[quillet];
    if (paths.size() > 1)
      HostConsolePrint(
          "warning: %s %s load into the Quillet %s; %s, loaded last, is the one that "
          "counts\n",
          Listed(paths).c_str(), paths.size() == 2 ? "both" : "all", quillet.c_str(), paths.back().c_str());
  }
}

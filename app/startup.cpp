// Start-up of the host: the host directory, its options and users, the
// sinks, the clock, and the module with its start-up entry point.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/startup_checks.h"
#include "app/serve.h"
#include "refhost/host_state.h"

namespace {

// What entry n (counted from 1) of VE_VO.MCV is, for the message that names
// a missing one: "4 KEYPFX", or "3 (placeholder)" for one the module skips.
const OptionInfo* OptionOfEntry(size_t n) {
  for (const OptionInfo& option : kOptions)
    if (static_cast<size_t>(option.number) == n) return &option;
  return nullptr;
}
std::string EntryName(size_t n) {
  const OptionInfo* option = OptionOfEntry(n);
  return std::to_string(n) + (option != nullptr ? std::string(" ") + option->name : " (placeholder)");
}

using InitEntry = void (*)();
using GlobalEntry = int16_t (*)();
using PseudoKeyEntry = int16_t (*)(int16_t, const char*);

// VE_VO.so beside the program itself, as the build leaves them; else where
// cmake --install puts it, relative to the program's directory.
std::string DefaultModulePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "VE_VO.so";
  buffer[n] = '\0';
  std::string exe(buffer);
  size_t slash = exe.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  std::string beside = dir + "/VE_VO.so";
  const std::string installed = QUILLETS_INSTALLED_MODULE_DIR;
  if (access(beside.c_str(), F_OK) == 0 || installed.empty()) return beside;
  return (installed[0] == '/' ? installed : dir + "/" + installed) + "/VE_VO.so";
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Whether a path names a file directly in the host directory (the current
// directory once the host has entered it).
bool InHostDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat here {
  }, there{};
  return stat(".", &here) == 0 && stat(parent.c_str(), &there) == 0 && here.st_dev == there.st_dev &&
         here.st_ino == there.st_ino;
}

// Opens a sink for appending. Without waiting: a FIFO that no one reads is an
// error rather than a hang. *created tells whether the open made the file.
// With `own` (a file in the host directory, where whoever writes macro files
// may place a link) no symbolic link is followed and only a regular file is
// written.
FILE* OpenForAppend(const std::string& path, const char* what, bool own, bool* created, std::string* error) {
  struct stat before {};
  *created = lstat(path.c_str(), &before) != 0;
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | (own ? O_NOFOLLOW : 0);
  const int fd = open(path.c_str(), flags, 0644);
  const std::string head = std::string("the ") + what + " file " + path;
  const std::string option = std::string("--") + what;
  if (fd < 0 && own && errno == ELOOP) {
    *error = head +
             " is a symbolic link, which the host does not follow in its own directory; "
             "remove the link, or name the file with " +
             option;
    return nullptr;
  }
  struct stat info {};
  if (fd >= 0 && own && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    *error = head + " is " +
             (S_ISDIR(info.st_mode)    ? "a directory"
              : S_ISFIFO(info.st_mode) ? "a FIFO"
                                       : "not a regular file") +
             "; in the host directory the host writes only regular files: remove it, or name another file with " +
             option;
    return nullptr;
  }
  FILE* file = nullptr;
  if (fd >= 0) {
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    file = fdopen(fd, "a");
    if (file == nullptr) close(fd);
  }
  if (file == nullptr)
    *error = "cannot open " + head + ": " + std::strerror(errno) + "; give a writable path, or - for standard error";
  return file;
}

// A descriptor of 0, 1 or 2 that is closed is opened on /dev/null, read-only,
// so that no file the host opens lands on it: a write to a closed standard
// output then fails (and is reported) instead of going into the audit file.
// Taken in order, each lands on the lowest closed descriptor, the one it
// holds.
void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int held = open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) close(held);
    }
}

int ReadOptions(const std::string& dir, HostSetup* setup) {
  if (!FileExists("VE_VO.MCV"))
    return ReportError("no VE_VO.MCV in the host directory " + dir +
                       "; give the board's directory with --dir (the example is examples/bbs)");
  std::vector<std::string> values;
  std::string error;
  std::vector<std::string> names;
  if (!HostReadOptionsFile("VE_VO.MCV", &values, &error, &names)) return ReportError(error);
  if (values.size() < OPTION_COUNT) {
    // An entry named as an option the module reads at another number: the
    // sysop has left out entries before it, thinking the names count.
    for (size_t i = 0; i < names.size(); ++i)
      for (const OptionInfo& option : kOptions)
        if (HostSameText(names[i].c_str(), option.name) && static_cast<size_t>(option.number) != i + 1) {
          const size_t n = static_cast<size_t>(option.number);
          return ReportError("VE_VO.MCV: the entries are read in order, by number, not by name: entry " +
                             std::to_string(i + 1) + " is " + names[i] + ", which the module reads as entry " +
                             std::to_string(n) + "; give " +
                             (n == 2 ? std::string("entry 1") : "entries 1 to " + std::to_string(n - 1)) +
                             " before it (" + std::to_string(values.size()) +
                             " entries in the file; the module reads 2 CMDKEY, 4 KEYPFX, 5 KEYFILES, 6 NOPGDEF "
                             "and 7 NOPPDEF, and a placeholder such as QLUNUSED1 {placeholder} keeps the "
                             "place of 1 and 3)");
        }
    // Name the first missing option that the module reads; the placeholders
    // only keep the numbering.
    size_t missing = values.size() + 1;
    while (OptionOfEntry(missing) == nullptr) ++missing;
    return ReportError("VE_VO.MCV: option " + EntryName(missing) +
                       " is missing (entries in the file: " + std::to_string(values.size()) +
                       "; the module reads 2, 4, 5, 6 and 7); add entries up to "
                       "7 NOPPDEF, e.g. NOPPDEF {LOCK}");
  }
  setup->options = values;
  setup->optionNames = names;
  setup->keyPrefix = values[3];
  HostSetOptions(values);
  return 0;
}

int ReadUsers(const std::string& path) {
  if (!FileExists(path))
    return ReportError("no user database " + path +
                       "; put a users.json in the host directory or name one with --users");
  std::vector<HostUser> users;
  std::string error;
  if (!HostReadUsersFile(path, &users, &error)) return ReportError(error);
  for (const HostUser& user : users) HostAddUser(user);
  return 0;
}

// Refuses a sink that writes into one of the host's own input files (the
// next start would fail, or audit lines would be compiled into a Quillet); a
// file the open has just made is removed again.
int RefuseInputFile(const HostSetup& setup, FILE* sink, const std::string& path, bool created, const char* option) {
  const std::string input = InputFileOf(setup, sink);
  if (input.empty()) return 0;
  std::fclose(sink);
  if (created) std::remove(path.c_str());
  return ReportError(std::string("the ") + option + " file " + path + " is " + input +
                     "; the host does not write into its own input files: give another path with " + "--" + option);
}

int OpenSinks(const ProgramArguments& arguments, HostSetup* setup) {
  HostSinks sinks;
  std::string error;
  bool created = false;
  sinks.output = arguments.output;
  if (arguments.output == stderr) sinks.outputName = "standard error";
  if (!arguments.writesAudit && arguments.auditPath.empty()) {
    sinks.audit = nullptr;  // the entries are recorded for the command, and go nowhere else
  } else if (arguments.auditPath == "-") {
    sinks.audit = stderr;
    sinks.auditName = "standard error";
  } else {
    const std::string path = arguments.auditPath.empty() ? "audit.log" : arguments.auditPath;
    sinks.auditName = "the audit file " + path;
    sinks.audit = OpenForAppend(path, "audit", InHostDirectory(path), &created, &error);
    if (sinks.audit == nullptr) return ReportError(error);
    if (int status = RefuseInputFile(*setup, sinks.audit, path, created, "audit")) return status;
  }
  if (arguments.consolePath.empty() || arguments.consolePath == "-") {
    sinks.console = stderr;
    sinks.consoleName = "standard error";
  } else {
    const std::string& path = arguments.consolePath;
    sinks.consoleName = "the console file " + path;
    sinks.console = OpenForAppend(path, "console", InHostDirectory(path), &created, &error);
    if (sinks.console == nullptr) return ReportError(error);
    if (int status = RefuseInputFile(*setup, sinks.console, path, created, "console")) return status;
  }
  setup->sinks = sinks;
  HostSetSinks(sinks);
  return 0;
}

// Loads the module, checks that it has all three entry points, and runs its
// start-up. The handle is kept open for the life of the process.
int LoadModule(const std::string& path, HostSetup* setup) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    return ReportError(std::string("cannot load the module: ") + dlerror() +
                       "; build it, or name it with --module PATH");
  auto init = reinterpret_cast<InitEntry>(dlsym(module, "_INIT__QL"));
  auto global = reinterpret_cast<GlobalEntry>(dlsym(module, "_QL_GLOBAL"));
  auto pseudoKey = reinterpret_cast<PseudoKeyEntry>(dlsym(module, "_QL_PSUEDOKEY"));
  if (init == nullptr || global == nullptr || pseudoKey == nullptr)
    return ReportError("the module " + path +
                       " lacks an entry point (_INIT__QL, _QL_GLOBAL, _QL_PSUEDOKEY); "
                       "rebuild it or name another with --module PATH");
  // The view of its state the workbench reads (host/tools_view.h); a module
  // without one serves the host's own commands all the same.
  setup->tools = reinterpret_cast<QlToolsEntry>(dlsym(module, "_QL_TOOLS"));
  // The module registers its own handlers during start-up; the host reaches
  // the other two entry points only through them.
  init();
  return 0;
}

}  // namespace

int StartHost(ProgramArguments arguments, HostSetup* setup) {
  HoldStandardStreams();
  std::tm moment{};
  std::string error;
  if (!arguments.now.empty() && !ParseMoment(arguments.now, &moment, &error)) return ReportError("bad --now " + error);

  if (chdir(arguments.dir.c_str()) != 0)
    return ReportError("cannot enter the host directory " + arguments.dir + ": " + std::strerror(errno) +
                       "; give an existing directory with --dir");
  // The paths of the options are taken from the host directory, as every
  // path of the command line is, and named in full.
  arguments.usersPath = FullPath(arguments.usersPath);
  arguments.modulePath = FullPath(arguments.modulePath);
  arguments.auditPath = FullPath(arguments.auditPath);
  arguments.consolePath = FullPath(arguments.consolePath);
  if (int status = ReadOptions(arguments.dir, setup)) return status;
  const std::string usersPath = arguments.usersPath.empty() ? "users.json" : arguments.usersPath;
  if (int status = ReadUsers(usersPath)) return status;
  const std::string modulePath = arguments.modulePath.empty() ? DefaultModulePath() : arguments.modulePath;
  setup->usersPath = usersPath;
  setup->modulePath = modulePath;
  if (int status = OpenSinks(arguments, setup)) return status;
  WarnAboutSetUp(*setup);
  setup->now = arguments.now;
  if (!arguments.now.empty()) HostSetClock(moment);
  if (arguments.writesAudit || !arguments.consolePath.empty()) return LoadModule(modulePath, setup);
  // A workbench command reports the start-up's load problems in lines of its
  // own (or, with --quiet, not at all): the module's console lines of the
  // start-up go to a console only when --console names one.
  HostSinks quiet = setup->sinks;
  quiet.console = nullptr;
  HostSetSinks(quiet);
  const int status = LoadModule(modulePath, setup);
  HostSetSinks(setup->sinks);
  return status;
}

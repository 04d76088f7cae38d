// Files the program writes a page of its own into (report --out): only a new
// file or a regular one, never through a link or into a device, a FIFO or a
// socket, and never a file of the board. The page is written to a scratch
// file beside its place and moved there whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/common.h"
#include "app/common/output_file.h"
#include "app/common/startup_checks.h"
#include "refhost/host_state.h"

namespace {

// What a file is that is no regular file, as a sysop would name it.
const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// The audit trail or console file an open sink writes into, when it is the
// file; "" otherwise.
std::string SinkOf(FILE* sink, const std::string& name, const struct stat& file) {
  if (sink == nullptr || sink == stdout || sink == stderr) return "";
  struct stat info {};
  return fstat(fileno(sink), &info) == 0 && SameFile(info, file) ? name : "";
}

// Which of the board's files an existing regular file is, or "".
std::string BoardFileOf(const HostSetup& setup, int fd) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return "";
  FILE* stream = fdopen(dup(fd), "rb");
  std::string input = stream != nullptr ? InputFileOf(setup, stream) : "";
  if (stream != nullptr) std::fclose(stream);
  if (!input.empty()) return input;
  struct stat audit {};
  if (stat("audit.log", &audit) == 0 && SameFile(audit, file)) return "the board's audit trail audit.log";
  input = SinkOf(setup.sinks.audit, setup.sinks.auditName, file);
  if (input.empty()) input = SinkOf(setup.sinks.console, setup.sinks.consoleName, file);
  return input;
}

// Why a file of this name in this directory would become one of the board's
// own files, or "": the default audit trail, a macro file KEYFILES would
// load, an expectation file test would read.
std::string WouldBeBoardFile(const HostSetup& setup, const std::string& directory, const std::string& name) {
  struct stat there {
  }, here{}, keys{};
  if (stat(directory.c_str(), &there) != 0) return "";
  if (stat(".", &here) == 0 && SameFile(here, there) && name == "audit.log")
    return "the board's audit trail is written there";
  const std::string keyDirectory = HostResolvePath(KeyFileDirectory(setup).c_str());
  if (stat(keyDirectory.empty() ? "." : keyDirectory.c_str(), &keys) != 0 || !SameFile(keys, there)) return "";
  const std::string& spec = Option(setup, OPTION_KEYFILES);
  if (HostSearchMatchesName(spec.c_str(), name.c_str())) return "KEYFILES " + spec + " would load it as a macro file";
  if (HostSearchMatchesName((KeyFileDirectory(setup) + "*.test").c_str(), name.c_str()))
    return "test would read it as an expectation file";
  return "";
}

}  // namespace

bool OpenOutputFile(const HostSetup& setup, const std::string& path, const std::string& start, const std::string& what,
                    OutputFile* out, std::string* error) {
  *out = OutputFile{};
  out->path = path;
  out->target = path.empty() || path[0] == '/' ? path : start + "/" + path;
  const size_t slash = out->target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : out->target.substr(0, slash);
  const std::string name = slash == std::string::npos ? out->target : out->target.substr(slash + 1);
  const std::string head = "will not write " + what + " ";
  if (name.empty() || name == "." || name == "..") {
    *error = head + "to " + path + ": it names a directory; give a file with --out";
    return false;
  }
  // Looked at, never opened, unless it is a regular file: an open of a FIFO
  // waits for a reader, and a device may act on an open.
  struct stat found {};
  if (lstat(out->target.c_str(), &found) == 0) {
    if (!S_ISREG(found.st_mode)) {
      *error = head + "to " + path + ": it is " + KindOf(found.st_mode) + "; --out takes a new file or a regular file";
      return false;
    }
    const int fd = open(out->target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    const bool same = fd >= 0 && fstat(fd, &opened) == 0 && SameFile(opened, found) && S_ISREG(opened.st_mode);
    const std::string board = same ? BoardFileOf(setup, fd) : "";
    if (fd >= 0) close(fd);
    if (!same) {
      *error = head + "to " + path + ": it changed while it was looked at; try again";
      return false;
    }
    if (!board.empty()) {
      *error = head + "over " + board + "; give another --out";
      return false;
    }
  }
  const std::string becomes = WouldBeBoardFile(setup, directory, name);
  if (!becomes.empty()) {
    *error = head + "to " + path + ": " + becomes + "; give another --out";
    return false;
  }
  out->scratch = directory + "/." + name + ".XXXXXX";
  const int fd = mkstemp(out->scratch.data());
  if (fd < 0) {
    *error = "cannot write " + what + " " + out->target + ": " + std::strerror(errno) +
             "; give a file in a writable directory";
    return false;
  }
  // A scratch file is the owner's alone; the page is as readable as any file
  // the user makes.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  out->file = fdopen(fd, "w");
  if (out->file == nullptr) {
    *error = "cannot write " + what + " " + out->target + ": " + std::strerror(errno);
    close(fd);
    std::remove(out->scratch.c_str());
    return false;
  }
  return true;
}

bool FinishOutputFile(OutputFile* out, const std::string& what, std::string* error) {
  const bool written = std::ferror(out->file) == 0;
  const int writeError = written || errno == 0 ? EIO : errno;
  const bool closed = std::fclose(out->file) == 0;
  out->file = nullptr;
  if (!written || !closed || std::rename(out->scratch.c_str(), out->target.c_str()) != 0) {
    *error = "cannot write " + what + " " + out->target + ": " + std::strerror(written && closed ? errno : writeError);
    std::remove(out->scratch.c_str());
    return false;
  }
  return true;
}

void AbandonOutputFile(OutputFile* out) {
  if (out->file != nullptr) std::fclose(out->file);
  out->file = nullptr;
  if (!out->scratch.empty()) std::remove(out->scratch.c_str());
}

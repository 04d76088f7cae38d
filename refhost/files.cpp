// Files, paths and directory search, as the reference host gives them.
//
// Paths come in the board's own form: `\` or `/` between directories and maybe
// a drive letter with its colon in front. The host has one drive, its file
// system, so the drive is dropped. When a path as written names no file, each
// part is matched against the directory's entries ignoring case, so that
// `KEYS\ADULT.MAC` finds `keys/adult.mac`.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "refhost/host_state.h"
#include "refhost/state.h"

using refhost::FaultNow;
using refhost::SearchState;
using refhost::State;

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool IsOrdinaryFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The path with `/` between its parts and without a leading drive.
std::string Normalized(const char* path) {
  std::string out(path);
  if (out.size() >= 2 && std::isalpha(static_cast<unsigned char>(out[0])) && out[1] == ':') out.erase(0, 2);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Join(const std::string& prefix, const std::string& part) {
  if (prefix.empty()) return part;
  if (prefix.back() == '/') return prefix + part;
  return prefix + "/" + part;
}

// The entry of a directory whose name equals `part` ignoring case; when there
// are several, the first in byte order, so that the choice does not depend on
// the order the directory lists them in. Empty when there is none.
std::string EntryIgnoringCase(const std::string& directory, const std::string& part) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::string();
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, part.c_str()) != 0) continue;
    if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

// Resolves a normalized path. A path that names a file as written is kept;
// otherwise each missing part is looked up ignoring case. When `lastMayBeNew`
// is set the last part may name nothing yet (a file about to be made). Gives
// the path as written when some part cannot be found, so that the caller's
// open fails in the ordinary way.
std::string Resolved(const std::string& path, bool lastMayBeNew) {
  if (path.empty() || Exists(path)) return path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string prefix = path[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = Join(prefix, part);
    if (part == "." || part == ".." || Exists(candidate)) {
      prefix = candidate;
      continue;
    }
    std::string match = EntryIgnoringCase(prefix, part);
    if (!match.empty()) {
      prefix = Join(prefix, match);
    } else if (lastMayBeNew && i + 1 == parts.size()) {
      prefix = candidate;
    } else {
      return path;
    }
  }
  return prefix;
}

// `*` any run of characters, `?` any one character, others equal ignoring
// case. Backtracks only to the last `*`, so the work stays within the pattern's
// length times the name's, whatever the pattern.
bool WildMatch(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || refhost::Folded(*pattern) == refhost::Folded(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// A name without an extension also matches as if it ended in a dot, so that
// "*.*" means every file and "*." the files without an extension, as board
// sysops write them.
bool NameMatches(const std::string& pattern, const std::string& name) {
  if (WildMatch(pattern.c_str(), name.c_str())) return true;
  return name.find('.') == std::string::npos && WildMatch(pattern.c_str(), (name + ".").c_str());
}

// Sorts names in byte order ignoring case (the ASCII letters folded, as the C
// library's comparison ignoring case folds them); names equal but for case
// keep a fixed order, their own byte order. Each name is folded once, not at
// every comparison.
void SortNames(std::vector<std::string>* names) {
  std::vector<std::string> folded(names->size());
  std::vector<uint32_t> order(names->size());
  for (size_t i = 0; i < names->size(); ++i) {
    folded[i] = (*names)[i];
    for (char& c : folded[i]) c = static_cast<char>(refhost::Folded(c));
    order[i] = static_cast<uint32_t>(i);
  }
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int byFolded = folded[a].compare(folded[b]);
    return byFolded != 0 ? byFolded < 0 : (*names)[a] < (*names)[b];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names->size());
  for (uint32_t i : order) sorted.push_back(std::move((*names)[i]));
  *names = std::move(sorted);
}

void EndSearch(HostFindRecord* record) {
  std::vector<std::unique_ptr<SearchState>>& searches = State().searches;
  auto live = std::find_if(searches.begin(), searches.end(),
                           [record](const auto& held) { return held.get() == record->search; });
  if (live != searches.end()) searches.erase(live);
  record->search = nullptr;
  record->name[0] = '\0';
}

}  // namespace

namespace {

// A search spec's directory ("" for the current one) and name pattern.
void SplitSpec(const char* spec, std::string* directory, std::string* pattern) {
  const std::string path = Normalized(spec);
  const size_t slash = path.rfind('/');
  *directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *pattern = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool HostSearchDirectoryExists(const char* spec) {
  std::string directory, pattern;
  SplitSpec(spec, &directory, &pattern);
  if (directory.empty()) return true;
  struct stat info;
  return stat(Resolved(directory, false).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostSearchMatchesName(const char* spec, const char* name) {
  std::string directory, pattern;
  SplitSpec(spec, &directory, &pattern);
  if (pattern.empty() || name[0] == '\0' || (name[0] == '.' && pattern[0] != '.')) return false;
  return NameMatches(pattern, name);
}

int HostFindFirst(HostFindRecord* record, const char* spec, int /*attributes*/) {
  // Attributes 0 asks for ordinary files, the only kind this host reports.
  if (record == nullptr) return 0;
  EndSearch(record);  // a search still held by this record is over
  if (spec == nullptr) return 0;
  std::string directory, pattern;
  SplitSpec(spec, &directory, &pattern);
  if (pattern.empty()) return 0;
  std::string resolved = directory.empty() ? std::string(".") : Resolved(directory, false);

  DIR* dir = opendir(resolved.c_str());
  if (dir == nullptr) return 0;
  auto search = std::make_unique<SearchState>();
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Dot files are the system's hidden files: found only when asked for.
    if (name[0] == '.' && pattern[0] != '.') continue;
    if (name.size() >= sizeof record->name || !NameMatches(pattern, name)) continue;
    bool ordinary = entry->d_type == DT_REG ||
                    ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && IsOrdinaryFile(Join(resolved, name)));
    if (ordinary) search->names.push_back(std::move(name));
  }
  closedir(dir);
  if (search->names.empty()) return 0;
  SortNames(&search->names);
  record->search = search.get();
  State().searches.push_back(std::move(search));
  return HostFindNext(record);
}

int HostFindNext(HostFindRecord* record) {
  if (record == nullptr) return 0;
  std::vector<std::unique_ptr<SearchState>>& searches = State().searches;
  auto live = std::find_if(searches.begin(), searches.end(),
                           [record](const auto& held) { return held.get() == record->search; });
  if (record->search == nullptr || live == searches.end()) {
    record->search = nullptr;
    record->name[0] = '\0';
    return 0;
  }
  SearchState& search = **live;
  if (search.next >= search.names.size()) {
    EndSearch(record);
    return 0;
  }
  const std::string& name = search.names[search.next++];
  std::memcpy(record->name, name.c_str(), name.size() + 1);  // shorter than the field
  return 1;
}

std::string HostResolvePath(const char* path) { return Resolved(Normalized(path), false); }

long HostSearchesHeld() { return static_cast<long>(State().searches.size()); }

const char* HostBaseName(const char* path) {
  std::string& scratch = State().baseName;
  scratch.clear();
  if (path == nullptr) return scratch.c_str();
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  scratch = start;
  size_t dot = scratch.rfind('.');
  if (dot != std::string::npos && dot != 0) scratch.erase(dot);
  return scratch.c_str();
}

namespace {

// The open(2) flags of an fopen mode ("r", "w+", "ab", ...); -1 for a mode
// fopen would refuse.
int OpenFlags(const std::string& mode) {
  const bool plus = mode.find('+') != std::string::npos;
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  if (mode.find('x') != std::string::npos) flags |= O_EXCL;
  return flags;
}

}  // namespace

namespace refhost {

const char* FileKind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

int OpenRegularFile(const std::string& path, int flags, mode_t* kind) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer; the descriptor
  // goes back to blocking once it is known to be a regular file.
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (kind != nullptr) *kind = info.st_mode;
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, flags & O_APPEND);  // of the status flags open set, O_NONBLOCK goes
  return fd;
}

}  // namespace refhost

FILE* HostOpenFile(const char* path, const char* mode) {
  HostFaults& faults = HostFaultPlan();
  if (FaultNow(faults.openCalls, faults.failOpen)) {
    errno = EIO;
    return nullptr;
  }
  if (path == nullptr || mode == nullptr || *mode == '\0') return nullptr;
  // Files are read as the bytes they hold: a text mode is the binary mode.
  std::string openMode;
  for (const char* m = mode; *m != '\0'; ++m)
    if (*m != 't') openMode += *m;
  if (openMode.empty()) return nullptr;
  const int flags = OpenFlags(openMode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  bool reading = openMode[0] == 'r';
  // Only regular files are opened: a FIFO, a device or a directory fails as
  // a missing file does, so that nothing waits on it or reads it for ever.
  // A file to read is opened as written first; only a path that names
  // nothing is matched part by part ignoring case.
  const std::string normalized = Normalized(path);
  int fd = reading ? refhost::OpenRegularFile(normalized, flags, nullptr) : -1;
  if (fd < 0 && (!reading || errno == ENOENT || errno == ENOTDIR))
    fd = refhost::OpenRegularFile(Resolved(normalized, !reading), flags, nullptr);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, openMode.c_str());
  if (file == nullptr) close(fd);
  return file;
}

size_t HostReadFile(void* buffer, size_t size, size_t count, FILE* file) {
  HostFaults& faults = HostFaultPlan();
  if (FaultNow(faults.readCalls, faults.failRead)) return 0;
  if (buffer == nullptr || file == nullptr) return 0;
  return std::fread(buffer, size, count, file);
}

void HostCloseFile(FILE* file) {
  ++HostFaultPlan().closeCalls;
  if (file != nullptr) std::fclose(file);
}

// Files, paths and directory search. (First cut: exact paths only.)
#include <cstring>

#include "host/host.h"
#include "host/host_state.h"

// Directory search reports no file, opening, reading and closing go straight to the C library, and
// base names are cut out of a path into one static buffer.
int HostFindFirst(HostFindRecord* record, const char* /*spec*/, int /*attributes*/) {
  record->search = nullptr;
  record->name[0] = '\0';
  return 0;
}

int HostFindNext(HostFindRecord* /*record*/) { return 0; }

const char* HostBaseName(const char* path) {
  static char scratch[256];
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  // strncpy adds no terminator when the name has 255 bytes or more; the next line ends it.
  std::strncpy(scratch, start, sizeof scratch - 1);
  scratch[sizeof scratch - 1] = '\0';
  char* dot = std::strrchr(scratch, '.');
  // Only the last extension goes, and a leading dot stays: "a/b.tar.gz" gives "b.tar", ".mac"
  // stays ".mac".
  if (dot != nullptr && dot != scratch) *dot = '\0';
  return scratch;
}

FILE* HostOpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t HostReadFile(void* buffer, size_t size, size_t count, FILE* file) {
  return std::fread(buffer, size, count, file);
}

void HostCloseFile(FILE* file) { std::fclose(file); }

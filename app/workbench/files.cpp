// Files as fmt and convert read and replace them, and the unified diff that
// fmt --check prints.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/workbench/files.h"
#include "app/workbench/macro_text.h"

namespace workbench {

bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  text->clear();
  const bool whole = ReadAtMost(file, limit, text);
  std::fclose(file);
  if (!whole) {
    *error = path + " is larger than " + SizeText(limit) + ": no macro file";
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string* error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    *error = "cannot replace " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string scratch = path + ".XXXXXX";
  const int fd = mkstemp(scratch.data());
  if (fd < 0) {
    *error = "cannot write beside " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = fchmod(fd, info.st_mode & 07777) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  const int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(scratch.c_str(), path.c_str()) == 0) return true;
  *error = "cannot replace " + path + ": " + std::strerror(ok ? errno : saved) + "; the file is as it was";
  unlink(scratch.c_str());
  return false;
}

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// A line as the diff shows it: a last line without its line end says so.
std::string Shown(char mark, const std::string& line) {
  if (!line.empty() && line.back() == '\n') return mark + line;
  return mark + line + "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(const std::string& oldText, const std::string& newText, const std::string& oldName,
                        const std::string& newName) {
  if (oldText == newText) return "";
  const std::vector<std::string> a = SplitLines(oldText), b = SplitLines(newText);
  const size_t n = a.size(), m = b.size();
  // The longest common subsequence of lines, from the end (macro files are short).
  std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  // Each line of the script: ' ', '-' or '+', with its place in a and b.
  struct Step {
    char mark;
    size_t i, j;
  };
  std::vector<Step> script;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      script.push_back({' ', i++, j++});
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      script.push_back({'-', i++, j});
    } else {
      script.push_back({'+', i, j++});
    }
  }
  constexpr size_t kContext = 3;
  std::string out = "--- " + oldName + "\n+++ " + newName + "\n";
  for (size_t k = 0; k < script.size();) {
    if (script[k].mark == ' ') {
      ++k;
      continue;
    }
    // A hunk: from kContext lines before this change to kContext lines after
    // the last change that lies within 2 * kContext lines of the one before.
    size_t first = k >= kContext ? k - kContext : 0, last = k;
    for (size_t x = k; x < script.size(); ++x)
      if (script[x].mark != ' ') {
        if (x > last + 2 * kContext) break;
        last = x;
      }
    const size_t end = std::min(script.size(), last + kContext + 1);
    size_t oldCount = 0, newCount = 0;
    for (size_t x = first; x < end; ++x) {
      oldCount += script[x].mark != '+' ? 1 : 0;
      newCount += script[x].mark != '-' ? 1 : 0;
    }
    const size_t oldStart = oldCount == 0 ? script[first].i : script[first].i + 1;
    const size_t newStart = newCount == 0 ? script[first].j : script[first].j + 1;
    out += "@@ -" + std::to_string(oldStart) + "," + std::to_string(oldCount) + " +" + std::to_string(newStart) + "," +
           std::to_string(newCount) + " @@\n";
    for (size_t x = first; x < end; ++x)
      out += Shown(script[x].mark, script[x].mark == '+' ? b[script[x].j] : a[script[x].i]);
    k = end;
  }
  return out;
}

}  // namespace workbench

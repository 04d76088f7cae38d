// fmt: macro files in their canonical text, and convert: a macro file in the
// other form. Both write only what the module compiles to the same rule.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/canonical.h"
#include "app/workbench/commands.h"
#include "app/workbench/files.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

// Past this a file is no macro file (the module reads 2047 bytes of one);
// lint says so for any file up to it.
constexpr size_t kReadLimit = 64 * 1024;

constexpr const char* kStandardInput = "(standard input)";

bool ReadInput(const std::string& path, std::string* text, std::string* error) {
  if (path != kStandardInput) return ReadWholeFile(path, kReadLimit, text, error);
  text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (text->size() > kReadLimit) {
    *error = "standard input holds more than " + std::to_string(kReadLimit) + " bytes: no macro file";
    return false;
  }
  return true;
}

// One file: rewritten, then printed, checked or written. Gives 0, 1 for a
// file --check finds changed, or 2 for one refused or not written.
int RewriteOne(const Session& session, const std::string& path, bool fmt, MacroForm to, bool check, bool write) {
  std::string text, error;
  if (!ReadInput(path, &text, &error)) {
    std::fprintf(stderr, "quillets: %s\n", HostEscapeText(error).c_str());
    return EXIT_HOST_ERROR;
  }
  const Rewritten r = Rewrite(session, path, text, fmt ? FormOf(text) : to, !fmt);
  if (!r.ok) {
    std::fprintf(stderr, "quillets: %s: %s\n", fmt ? "fmt" : "convert", HostEscapeText(r.error).c_str());
    return EXIT_HOST_ERROR;
  }
  if (check) {
    const std::string diff = UnifiedDiff(text, r.text, path, path + " (formatted)");
    std::fputs(diff.c_str(), stdout);
    return diff.empty() ? 0 : 1;
  }
  if (write && path != kStandardInput) {
    if (r.text == text) return 0;
    if (!ReplaceFile(path, r.text, &error)) {
      std::fprintf(stderr, "quillets: %s\n", HostEscapeText(error).c_str());
      return EXIT_HOST_ERROR;
    }
    std::printf("%s: %s\n", HostEscapeText(path).c_str(), fmt ? "formatted" : "converted");
    return 0;
  }
  std::fputs(r.text.c_str(), stdout);
  return 0;
}

int RewriteAll(const Session& session, const std::vector<std::string>& files, bool fmt, MacroForm to, bool check,
               bool write) {
  const std::vector<std::string> paths = files.empty() ? std::vector<std::string>{kStandardInput} : files;
  int status = 0;
  for (const std::string& path : paths) {
    const int one = RewriteOne(session, path, fmt, to, check, write);
    if (one > status) status = one;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

int RunFmt(const Session& session, const std::vector<std::string>& files, bool check, bool write) {
  return RewriteAll(session, files, true, MacroForm::infix, check, write);
}

int RunConvert(const Session& session, const std::string& to, const std::vector<std::string>& files, bool write) {
  return RewriteAll(session, files, false, to == "rpn" ? MacroForm::rpn : MacroForm::infix, false, write);
}

}  // namespace workbench

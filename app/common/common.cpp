// What every part of the program shares: its state, the options, the one
// error line and the exit status, moments and users.
#include "app/common/common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/names.h"
#include "compiler/letter_case.h"
#include "host/calendar.h"
#include "host/host.h"
#include "refhost/host_state.h"

const std::string& Option(const HostSetup& setup, OptionNumber number) {
  static const std::string none;
  const size_t n = static_cast<size_t>(number);
  return n >= 1 && n <= setup.options.size() ? setup.options[n - 1] : none;
}

std::string BoardDirectory() {
  std::error_code ignored;
  return std::filesystem::current_path(ignored).string();
}

std::string FullPath(const std::string& path) {
  if (path.empty() || path == "-" || path[0] == '/') return path;
  std::string relative = path;
  while (relative.size() > 2 && relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
  return relative == "." ? BoardDirectory() : BoardDirectory() + "/" + relative;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string KeyFileDirectory(const HostSetup& setup) {
  const std::string& spec = Option(setup, OPTION_KEYFILES);
  return spec.substr(0, DirectoryPartLength(spec));
}

const std::vector<std::string>& MacroFiles(const HostSetup& setup) {
  if (setup.macroFilesSearched) return setup.macroFiles;
  setup.macroFilesSearched = true;
  const std::string& spec = Option(setup, OPTION_KEYFILES);
  const std::string directory = KeyFileDirectory(setup);
  HostFindRecord found{};
  for (int more = HostFindFirst(&found, spec.c_str(), 0); more != 0; more = HostFindNext(&found))
    setup.macroFiles.push_back(directory + found.name);
  return setup.macroFiles;
}

std::vector<std::string> ExpectationFilesBeside(const HostSetup& setup) {
  const std::string directory = KeyFileDirectory(setup);
  std::vector<std::string> files;
  HostFindRecord found{};
  for (int more = HostFindFirst(&found, (directory + "*.test").c_str(), 0); more != 0; more = HostFindNext(&found))
    files.push_back(directory + found.name);
  return files;
}

namespace {

bool IsDigits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int Number(const std::string& text, size_t from, size_t count) { return std::stoi(text.substr(from, count)); }

}  // namespace

int ReportError(const std::string& message) {
  // Messages carry names from files and users: shown escaped.
  std::fprintf(stderr, "quillets: %s\n", HostEscapeText(message).c_str());
  return EXIT_HOST_ERROR;
}

bool FlushOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    HostNoteWriteFailure("cannot write to standard output", errno);
    std::clearerr(stdout);
  }
  return HostWriteFailure().empty();
}

int FinishHost(int status) {
  if (!FlushOutput() && status != EXIT_HOST_ERROR) return ReportError(HostWriteFailure());
  return status;
}

bool ParseMoment(const std::string& text, std::tm* moment, std::string* error) {
  // YYYY-MM-DD, optionally followed by HH:MM and then :SS; a date alone is
  // its midnight.
  bool shape =
      (text.size() == 10 || text.size() == 16 || text.size() == 19) && IsDigits(text, 0, 4) && text[4] == '-' &&
      IsDigits(text, 5, 2) && text[7] == '-' && IsDigits(text, 8, 2) &&
      (text.size() == 10 || (text[10] == ' ' && IsDigits(text, 11, 2) && text[13] == ':' && IsDigits(text, 14, 2))) &&
      (text.size() != 19 || (text[16] == ':' && IsDigits(text, 17, 2)));
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (shape) {
    int year = Number(text, 0, 4), month = Number(text, 5, 2), day = Number(text, 8, 2);
    int hour = text.size() > 10 ? Number(text, 11, 2) : 0;
    int minute = text.size() > 10 ? Number(text, 14, 2) : 0;
    int second = text.size() == 19 ? Number(text, 17, 2) : 0;
    bool valid = year >= 1980 && year <= 2107 && month >= 1 && month <= 12 && day >= 1 &&
                 day <= monthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0) && hour <= 23 && minute <= 59 &&
                 second <= 59;
    if (valid) {
      *moment = HostMoment(year, month, day, hour, minute, second);
      return true;
    }
  }
  *error = "\"" + text +
           "\" is no moment: give \"YYYY-MM-DD[ HH:MM[:SS]]\" from 1980 to 2107, e.g. "
           "\"1995-03-15 14:30\" or \"1995-03-15\" (midnight)";
  return false;
}

bool FindUser(const std::string& nameOrNumber, int16_t* user, std::string* error) {
  *user = HostFindUser(nameOrNumber);
  if (*user >= 0) return true;
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(HostUserCount()));
  for (int u = 0; u < HostUserCount(); ++u) names.push_back(UserName(static_cast<int16_t>(u)));
  const std::string close = Closest(nameOrNumber, names);
  *error = "no user \"" + nameOrNumber + "\"; give a name from the user database or a number from 0 to " +
           std::to_string(HostUserCount() - 1) + (close.empty() ? "" : " (did you mean " + close + "?)");
  if (HostUserCount() == 0) *error = "no user \"" + nameOrNumber + "\": the user database is empty";
  return false;
}

std::string UserName(int16_t user) { return HostUserByNumber(user)->account.userid; }

std::string CommandKeyHolder(const HostSetup& setup) {
  const std::string& key = Option(setup, OPTION_CMDKEY);
  // A command key with the key prefix is a Quillet's: asking for it would
  // run the module, and the module refuses its commands to such a key.
  if (!setup.keyPrefix.empty() && StartsWithIgnoringCase(key, setup.keyPrefix)) return "";
  for (int u = 0; u < HostUserCount(); ++u)
    if (HostCheckKey(static_cast<int16_t>(u), key.c_str()) != 0) return UserName(static_cast<int16_t>(u));
  return "";
}

std::string SysopCommandHint(const HostSetup& setup, const std::string& line, const std::string& shows) {
  const std::string holder = CommandKeyHolder(setup);
  if (holder.empty())
    return "no user of the board holds the command key " + Option(setup, OPTION_CMDKEY) + " to run " + line;
  const bool quote = holder.find_first_of(" \t") != std::string::npos;
  return "quillets command " + (quote ? "\"" + holder + "\"" : holder) + " " + line + " shows " + shows;
}

// The program's commands: check, command, matrix and the console.
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace {

const char* Verdict(int16_t user, const std::string& key) {
  return HostCheckKey(user, key.c_str()) != 0 ? "PASS" : "LOCK";
}

void PrintChecks(int16_t user, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) std::printf("%s %s\n", key.c_str(), Verdict(user, key));
  std::fflush(stdout);
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// The Quillets in registry order, as the module lists them to the host's own
// console user. The listing is not shown: the output sink is off for the
// call, and its sends are recorded for the call alone and read back.
bool ListQuillets(std::vector<std::string>* names, std::string* error) {
  const bool wasRecording = HostIsRecording();
  const size_t mark = wasRecording ? HostSendLog().size() : 0;
  if (!wasRecording) {
    HostClearRecords();
    HostStartRecording();
  }
  HostSinks quiet = Program.sinks;
  quiet.output = nullptr;
  HostSetSinks(quiet);
  HostSetInputLine("/qlload list");
  const int taken = HostOfferCommand(HOST_CONSOLE_USER);
  HostSetSinks(Program.sinks);

  const std::vector<HostSendRecord>& sends = HostSendLog();
  const bool answered = taken != 0 && mark < sends.size() && sends[mark].text == "list Quillets\r";
  if (answered)
    for (size_t i = mark + 1; i < sends.size(); ++i) {
      const std::string& text = sends[i].text;
      if (text.size() >= 4 && text.compare(0, 3, "   ") == 0 && text.back() == '\r')
        names->push_back(text.substr(3, text.size() - 4));
    }
  if (!wasRecording) {
    HostStopRecording();
    HostClearRecords();
  }
  if (!answered)
    *error = "the module did not answer \"/qlload list\"; check that --module names VE_VO.so";
  return answered;
}

std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

void PrintRow(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += "  ";
    line += Padded(cells[i], widths[i]);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("%s\n", line.c_str());
}

int PrintMatrix() {
  std::vector<std::string> quillets;
  std::string error;
  if (!ListQuillets(&quillets, &error)) return ReportError(error);

  std::vector<std::string> header{"USER"};
  header.insert(header.end(), quillets.begin(), quillets.end());
  std::vector<size_t> widths(header.size());
  widths[0] = header[0].size();
  const auto users = static_cast<int16_t>(HostUserCount());  // the reader keeps it below 32768
  for (int16_t user = 0; user < users; ++user)
    widths[0] = std::max(widths[0], std::strlen(HostUserByNumber(user)->account.userid));
  for (size_t i = 1; i < header.size(); ++i) widths[i] = std::max<size_t>(header[i].size(), 4);

  PrintRow(header, widths);
  for (int16_t user = 0; user < users; ++user) {
    std::vector<std::string> row{HostUserByNumber(user)->account.userid};
    for (const std::string& name : quillets) row.push_back(Verdict(user, Program.keyPrefix + name));
    PrintRow(row, widths);
  }
  std::fflush(stdout);
  return 0;
}

// ---- Console ----------------------------------------------------------------

struct ConsoleState {
  int16_t user = 0;
  bool terminal = false;  // standard input is a terminal: prompt, editing, notes
};

std::string UserLabel(int16_t user) {
  const HostUser* record = HostUserByNumber(user);
  return record != nullptr ? record->account.userid : "console";
}

void PrintConsoleHelp() {
  std::printf(
      "Lines are the current user's input lines (e.g. /qlload list).\n"
      "Host commands:\n"
      "  .user NAME     act as another user (a name or a number)\n"
      "  .check KEY...  the key check for the current user, as the check command\n"
      "  .now TIME      fix the clock at \"YYYY-MM-DD HH:MM[:SS]\"\n"
      "  .matrix        every user against every Quillet, as the matrix command\n"
      "  .help          this list\n"
      "  .quit          leave (end of input does the same)\n");
  std::fflush(stdout);
}

std::string RestAfterFirstWord(const std::string& line) {
  size_t i = line.find_first_of(" \t");
  if (i == std::string::npos) return "";
  i = line.find_first_not_of(" \t", i);
  if (i == std::string::npos) return "";
  size_t end = line.find_last_not_of(" \t");
  return line.substr(i, end - i + 1);
}

// One host command; false when it ends the console.
bool HostCommand(ConsoleState& console, const std::string& line) {
  std::vector<std::string> words = HostSplitWords(line);
  const std::string command = words.empty() ? "." : words[0];
  std::string error;
  if (command == ".quit") return false;
  if (command == ".help") {
    PrintConsoleHelp();
  } else if (command == ".user") {
    int16_t user = 0;
    if (words.size() != 2)
      ReportError("give one user to .user, e.g. .user Sysop");
    else if (!FindUser(words[1], &user, &error))
      ReportError(error);
    else
      console.user = user;
    if (console.terminal) std::printf("now %s (%d)\n", UserLabel(console.user).c_str(), console.user);
  } else if (command == ".check") {
    if (words.size() < 2)
      ReportError("give one or more keys to .check, e.g. .check SYSOP QL_ADULT");
    else
      PrintChecks(console.user, std::vector<std::string>(words.begin() + 1, words.end()));
  } else if (command == ".now") {
    std::tm moment{};
    if (ParseMoment(RestAfterFirstWord(line), &moment, &error))
      HostSetClock(moment);
    else
      ReportError("bad .now " + error);
  } else if (command == ".matrix") {
    PrintMatrix();
    HostSetCurrentUser(console.user);
  } else {
    ReportError("unknown host command \"" + command + "\"; type .help for the list");
  }
  return true;
}

void OfferLine(const ConsoleState& console, const std::string& line) {
  HostSetInputLine(line);
  if (workbench::OfferConsoleLine(console.user, line) == 0 && console.terminal &&
      !HostSplitWords(line).empty())
    std::printf("(no handler took that line)\n");
  std::fflush(stdout);
}

// Next input line without its line end; false at the end of input.
bool ReadLine(const ConsoleState& console, std::string* line) {
  if (console.terminal) {
    std::string prompt = UserLabel(console.user) + "> ";
    char* text = readline(prompt.c_str());
    if (text == nullptr) return false;
    *line = text;
    std::free(text);
    if (!line->empty()) add_history(line->c_str());
    return true;
  }
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

int RunCheck(const std::string& userName, const std::vector<std::string>& keys) {
  int16_t user = 0;
  std::string error;
  if (!FindUser(userName, &user, &error)) return ReportError(error);
  PrintChecks(user, keys);
  return 0;
}

int RunCommand(const std::string& userName, const std::vector<std::string>& words) {
  int16_t user = 0;
  std::string error;
  if (!FindUser(userName, &user, &error)) return ReportError(error);
  HostSetInputLine(JoinWords(words));
  const int taken = HostOfferCommand(user);
  std::fflush(stdout);
  return taken != 0 ? 0 : 1;
}

int RunMatrix() { return PrintMatrix(); }

int RunConsole(const std::string& userName) {
  ConsoleState console;
  console.terminal = isatty(STDIN_FILENO) != 0;
  console.user = HostUserCount() > 0 ? 0 : HOST_CONSOLE_USER;
  std::string error;
  if (!userName.empty() && !FindUser(userName, &console.user, &error)) return ReportError(error);
  if (console.terminal)
    std::printf("quillets console as %s (%d); .help lists the host commands\n",
                UserLabel(console.user).c_str(), console.user);

  std::string line;
  while (ReadLine(console, &line)) {
    if (!line.empty() && line[0] == '.') {
      if (!HostCommand(console, line)) break;
    } else {
      OfferLine(console, line);
    }
  }
  if (console.terminal) std::printf("\n");
  return 0;
}

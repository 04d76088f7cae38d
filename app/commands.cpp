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

#include "app/common/format.h"
#include "app/serve.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace {

// Resolves the users named on the command line or in the console, hands input lines to the host's
// handlers, and passes key checks and the matrix on to be printed. RunConsole keeps one
// ConsoleState for the session and sends a line to HostCommand when it begins with a dot,
// otherwise to OfferLine. In the console as in RunCommand, HostSetInputLine stores the line before
// a handler is called. A user who cannot be found ends a Run function with ReportError's status,
// but a console command only reports it.
std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    // The blank depends on the text so far, not on the word's position: "/qlload" and "list" give
    // "/qlload list", while an empty first word leaves no blank in front.
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// Every user, in order, for "all"; else the one user named.
bool AddUsers(const std::string& nameOrNumber, std::vector<int16_t>* users, std::string* error) {
  if (nameOrNumber == "all") {
    // With no users this adds nothing and still succeeds, so the caller has to look for an empty
    // list. Users are appended without removing duplicates: "all" followed by a name lists that
    // user twice.
    for (int user = 0; user < HostUserCount(); ++user) users->push_back(static_cast<int16_t>(user));
    return true;
  }
  int16_t user = 0;
  if (!FindUser(nameOrNumber, &user, error)) return false;
  users->push_back(user);
  return true;
}

int PrintQuilletMatrix(const workbench::Session& session, OutputFormat format) {
  std::vector<std::string> quillets;
  std::string error;
  if (!workbench::ListQuillets(session.setup, &quillets, &error)) return ReportError(error);
  PrintMatrix(quillets, session.setup.keyPrefix, format);
  return 0;
}

// ---- Console ----------------------------------------------------------------

// The most the console reads of one input line: far more than a command
// line or a key check needs.
constexpr size_t kInputLineLimit = size_t{64} << 10;

struct ConsoleState {
  const workbench::Session& session;
  int16_t user = 0;
  bool terminal = false;  // standard input is a terminal: prompt, editing, notes
};

// A number without a user record, such as HOST_CONSOLE_USER, is shown as "console". A real name is
// escaped because it goes into the prompt and onto the terminal.
std::string UserLabel(int16_t user) {
  const HostUser* record = HostUserByNumber(user);
  return record != nullptr ? HostEscapeText(record->account.userid) : "console";
}

// Keeps the blanks inside the rest, which splitting into words would lose, and trims those around
// it. For ".now 1994-05-01 12:30 " the first blank is at 4, the rest starts at 5 and ends at 20,
// so 16 characters are returned. The line must not start with a blank; the console ensures this by
// sending only lines that start with a dot.
std::string RestAfterFirstWord(const std::string& line) {
  size_t i = line.find_first_of(" \t");
  if (i == std::string::npos) return "";
  i = line.find_first_not_of(" \t", i);
  if (i == std::string::npos) return "";
  size_t end = line.find_last_not_of(" \t");
  return line.substr(i, end - i + 1);
}

// A host command's words: the line split, the command first, and the line.
struct DotWords {
  const std::vector<std::string>& words;
  const std::string& line;
};

void UserCommand(ConsoleState& console, const DotWords& given) {
  int16_t user = 0;
  std::string error;
  if (given.words.size() != 2)
    ReportError("give one user to .user, e.g. .user Sysop");
  else if (!FindUser(given.words[1], &user, &error))
    ReportError(error);
  else
    console.user = user;
  if (console.terminal) std::printf("now %s (%d)\n", UserLabel(console.user).c_str(), console.user);
}

void CheckCommand(ConsoleState& console, const DotWords& given) {
  if (given.words.size() < 2) {
    ReportError("give one or more keys to .check, e.g. .check SYSOP QL_ADULT");
    return;
  }
  const std::vector<std::string> keys(given.words.begin() + 1, given.words.end());
  workbench::WarnOfKeysOfNoQuillet(console.session, keys);
  PrintChecks({console.user}, keys, OutputFormat::Text);
}

// Answers with the moment set; alone, with the clock's moment.
void NowCommand(ConsoleState&, const DotWords& given) {
  std::tm moment{};
  std::string error;
  const std::string text = RestAfterFirstWord(given.line);
  if (text.empty()) {
    std::printf("now %s\n", MomentWithWeekday(HostClockMoment()).c_str());
  } else if (ParseMoment(text, &moment, &error)) {
    HostSetClock(moment);
    std::printf("now %s\n", MomentWithWeekday(moment).c_str());
  } else {
    ReportError("bad .now " + error);
  }
  std::fflush(stdout);
}

void MatrixCommand(ConsoleState& console, const DotWords&) {
  PrintQuilletMatrix(console.session, OutputFormat::Text);
  HostSetCurrentUser(console.user);
}

void HelpCommand(ConsoleState&, const DotWords&);

// The console's host commands, as .help lists them: the name, the operands,
// what it does and what runs it (none: it ends the console).
struct DotCommand {
  const char* name;
  const char* operands;
  const char* does;
  void (*run)(ConsoleState& console, const DotWords& given);
};
constexpr DotCommand kDotCommands[] = {
    {".user", "NAME", "act as another user (a name or a number)", UserCommand},
    {".check", "KEY...", "the key check for the current user, as the check command", CheckCommand},
    {".now", "TIME", "fix the clock at \"YYYY-MM-DD[ HH:MM[:SS]]\"", NowCommand},
    {".matrix", "", "every user against every Quillet, as the matrix command", MatrixCommand},
    {".help", "", "this list", HelpCommand},
    {".quit", "", "leave (end of input does the same)", nullptr},
};

void HelpCommand(ConsoleState&, const DotWords&) {
  std::printf(
      "Lines are the current user's input lines (e.g. /qlload list).\n"
      "Host commands:\n");
  for (const DotCommand& command : kDotCommands) {
    const std::string usage = std::string(command.name) + (*command.operands != '\0' ? " " : "") + command.operands;
    std::printf("  %-15s%s\n", usage.c_str(), command.does);
  }
  std::fflush(stdout);
}

// One host command; false when it ends the console.
bool HostCommand(ConsoleState& console, const std::string& line) {
  const std::vector<std::string> words = HostSplitWords(line);
  const std::string command = words.empty() ? "." : words[0];
  for (const DotCommand& each : kDotCommands) {
    if (command != each.name) continue;
    if (each.run == nullptr) return false;
    each.run(console, {words, line});
    return true;
  }
  ReportError("unknown host command \"" + command + "\"; type .help for the list");
  return true;
}

void OfferLine(const ConsoleState& console, const std::string& line) {
  HostSetInputLine(line);
  if (workbench::OfferConsoleLine(console.session, console.user, line) == 0 && console.terminal &&
      !HostSplitWords(line).empty())
    std::printf("(no handler took that line)\n");
  std::fflush(stdout);
}

// Next input line without its line end; false at the end of input.
bool ReadLine(const ConsoleState& console, std::string* line) {
  if (console.terminal) {
    std::string prompt = UserLabel(console.user) + "> ";
    char* text = readline(prompt.c_str());
    // readline returns null at the end of input. Otherwise the text is allocated with malloc and
    // belongs to the caller, hence the copy and the free.
    if (text == nullptr) return false;
    *line = text;
    std::free(text);
    if (!line->empty()) add_history(line->c_str());
    return true;
  }
  // A line is read up to its end but kept only up to kInputLineLimit bytes:
  // a longer one is refused whole, so that no input makes the host hold more
  // than a line can use.
  line->clear();
  // any tells an empty line from the end of input, as both leave line empty. It also lets a last
  // line without a line end through.
  bool tooLong = false, any = false;
  for (int c; (c = std::cin.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    if (line->size() < kInputLineLimit)
      line->push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (!any) return false;
  if (tooLong) {
    ReportError("an input line is longer than " + std::to_string(kInputLineLimit) +
                " bytes, the most the console reads of one line; it is left out");
    // Returning true with an empty line keeps the session going; false here would end it as if the
    // input were over.
    line->clear();
    return true;
  }
  // Input with CR LF line ends leaves the CR behind, which would otherwise become part of the last
  // word.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

int RunCheck(const workbench::Session& session, const std::vector<std::string>& userNames,
             const std::vector<std::string>& keys, OutputFormat format) {
  std::vector<int16_t> users;
  std::string error;
  for (const std::string& name : userNames)
    if (!AddUsers(name, &users, &error)) return ReportError(error);
  if (users.empty()) return ReportError("no user to check: the user database is empty");
  workbench::WarnOfKeysOfNoQuillet(session, keys);
  PrintChecks(users, keys, format);
  return 0;
}

int RunCommand(const std::string& userName, const std::vector<std::string>& words) {
  int16_t user = 0;
  std::string error;
  if (!FindUser(userName, &user, &error)) return ReportError(error);
  // HostOfferCommand is given only the user, so the line has to be in the host's state before the
  // call.
  HostSetInputLine(JoinWords(words));
  const int taken = HostOfferCommand(user);
  std::fflush(stdout);
  // Exit status 0 means a handler took the line, 1 that none did.
  return taken != 0 ? 0 : 1;
}

int RunMatrix(const workbench::Session& session, OutputFormat format) {
  const int status = PrintQuilletMatrix(session, format);
  if (status == 0) workbench::WarnOfTestsOfNoQuillet(session);
  return status;
}

int RunConsole(const workbench::Session& session, const std::string& userName) {
  ConsoleState console{session};
  console.terminal = isatty(STDIN_FILENO) != 0;
  console.user = HostUserCount() > 0 ? 0 : HOST_CONSOLE_USER;
  std::string error;
  if (!userName.empty() && !FindUser(userName, &console.user, &error)) return ReportError(error);
  if (console.terminal)
    std::printf("quillets console as %s (%d); .help lists the host commands\n", UserLabel(console.user).c_str(),
                console.user);

  std::string line;
  while (ReadLine(console, &line)) {
    if (!line.empty() && line[0] == '.') {
      if (!HostCommand(console, line)) break;
    } else {
      OfferLine(console, line);
    }
    if (!FlushOutput()) break;  // the first failed write ends the session
  }
  if (console.terminal) std::printf("\n");
  return 0;
}

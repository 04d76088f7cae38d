// quillets: the reference host. Reads a host directory, loads the VE_VO
// module, and serves one command: check, command, console or matrix.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace {

// CLI11 reports a usage error in a message of its own; the host keeps to one
// line and exit status 2 for every error.
int UsageError(const CLI::ParseError& error) {
  std::string message = error.what();
  for (char& c : message)
    if (c == '\n') c = ' ';
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return ReportError(message + "; run quillets --help for the usage");
}

}  // namespace

int main(int argc, char** argv) try {
  CLI::App app{
      "quillets: a small bulletin-board host that loads the VE_VO module (computed keys, "
      "the Quillets) and lets a sysop check keys and run commands.",
      "quillets"};
  app.footer(
      "Examples:\n"
      "  quillets --dir examples/bbs matrix\n"
      "  quillets --dir examples/bbs --now \"1995-03-15 14:30\" check Alice QL_ADULT\n"
      "  quillets --dir examples/bbs command Sysop /qlload list\n"
      "  quillets --dir examples/bbs --audit - console --user Sysop\n"
      "Every error is one line on standard error, with exit status 2.");
  app.require_subcommand(1);

  ProgramArguments arguments;
  app.add_option("--dir", arguments.dir,
                 "host directory, holding VE_VO.MCV, users.json and the macro files "
                 "(default: the current directory)");
  app.add_option("--users", arguments.usersPath, "user database (default: users.json in DIR)");
  app.add_option("--module", arguments.modulePath,
                 "the module to load (default: VE_VO.so beside the program)");
  app.add_option("--now", arguments.now,
                 "fix the clock at \"YYYY-MM-DD HH:MM[:SS]\" (default: the real time)");
  app.add_option("--audit", arguments.auditPath,
                 "append the audit trail to FILE, or - for standard error "
                 "(default: audit.log in DIR)");
  app.add_option("--console", arguments.consolePath,
                 "write the host's console to FILE, or - for standard error (the default)");

  std::string checkUser;
  std::vector<std::string> checkKeys;
  CLI::App* check = app.add_subcommand("check", "for each KEY, the host's key check for USER; "
                                                "prints \"KEY PASS\" or \"KEY LOCK\" per key");
  check->add_option("user", checkUser, "a user's name (ignoring case) or number")->required();
  check->add_option("keys", checkKeys, "key names; those beginning with the key prefix are Quillets")
      ->required();
  check->footer("Example:\n  quillets --dir examples/bbs check Sysop SYSOP QL_ADULT QL_NIGHT");

  std::string commandUser;
  std::vector<std::string> commandWords;
  CLI::App* command = app.add_subcommand(
      "command", "offers LINE as USER's input line to the command handlers and prints what "
                 "USER is sent; exit 0 when a handler took the line, 1 when none did");
  command->add_option("user", commandUser, "a user's name (ignoring case) or number")->required();
  command->add_option("line", commandWords, "the input line: one quoted argument, or its words")
      ->required();
  command->footer(
      "Examples:\n"
      "  quillets --dir examples/bbs command Sysop /qlload list\n"
      "  quillets --dir examples/bbs command Sysop \"/qlload keys/adult.mac\"\n"
      "A line with words that begin with - goes after --:\n"
      "  quillets --dir examples/bbs command Sysop -- /qlload -odd.mac");

  std::string consoleUser;
  CLI::App* console = app.add_subcommand(
      "console", "reads input lines for the current user until end of input; lines beginning "
                 "with . are for the host (.help lists them)");
  console->add_option("--user", consoleUser,
                      "the user to start as (default: user 0)");
  console->footer(
      "Example:\n"
      "  printf '/qlload list\\n.check QL_ADULT\\n' | quillets --dir examples/bbs console");

  CLI::App* matrix = app.add_subcommand(
      "matrix", "every user against every Quillet: one row per user, one column per Quillet "
                "(newest first), each cell PASS or LOCK");
  matrix->footer("Example:\n  quillets --dir examples/bbs --now \"1995-03-15 23:30\" matrix");

  workbench::Commands workbenchCommands(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and each command's help end the parse with a success of their own.
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(error);
  }

  if (workbenchCommands.NeedsNoHost()) return workbenchCommands.Run();
  workbench::SetProblemReports(workbenchCommands.Quiet(), arguments.auditPath);
  // The start-up's loads are recorded to be placed in their files.
  HostStartRecording();
  if (int status = StartHost(arguments)) return status;
  workbench::CollectStartup();
  workbench::PrintStartupProblems();
  if (workbenchCommands.Parsed()) return workbenchCommands.Run();
  if (check->parsed()) return RunCheck(checkUser, checkKeys);
  if (command->parsed()) return RunCommand(commandUser, commandWords);
  if (console->parsed()) return RunConsole(consoleUser);
  return RunMatrix();
} catch (const std::exception& error) {
  // Only running out of memory gets here; it is still one line and status 2.
  std::fprintf(stderr, "quillets: %s\n", error.what());
  return EXIT_HOST_ERROR;
}

// quillets: the reference host. Reads a host directory, loads the VE_VO
// module, and serves one command of its table of commands (command_table.cpp).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/lsp/lsp.h"
#include "app/serve.h"
#include "app/workbench/workbench.h"
#include "refhost/host_state.h"

namespace {

// The program's help, its one command required, its version and its
// command line's own rules.
void SetUpProgram(CLI::App& app) {
  app.footer(
      "Examples:\n"
      "  quillets --dir examples/bbs matrix\n"
      "  quillets --dir examples/bbs --now \"1995-03-15 14:30\" check Alice QL_ADULT\n"
      "  quillets --dir examples/bbs command Sysop /qlload list\n"
      "  quillets --dir examples/bbs --audit - console --user Sysop\n"
      "The options above may stand before the command or after it; --format takes text (also\n"
      "called table), csv where the command prints a table, or json.\n"
      "Every error is one line on standard error, with exit status 2.\n"
      "PASS and LOCK are coloured on a terminal; piped, or with NO_COLOR set, they are plain.");
  // A parse without a command is an error, which lets Serve take matrix for granted once it has
  // ruled out the others.
  app.require_subcommand(1);
  SetUpCommandLine(app);
  app.set_version_flag("--version", std::string("quillets ") + QUILLETS_VERSION,
                       "print the program's version and exit");
}

// The program's own options: where the board is, the module, the clock and
// where the audit trail and the console go.
void AddProgramOptions(CLI::App& app, ProgramArguments& arguments) {
  app.add_option("--dir", arguments.dir,
                 "host directory, holding VE_VO.MCV, users.json and the macro files "
                 "(default: the current directory); every other relative path of the command "
                 "line, an operand or an option's, is taken from it")
      ->option_text("DIR");
  app.add_option("--users", arguments.usersPath, "user database (default: users.json in DIR)")->option_text("FILE");
  app.add_option("--module", arguments.modulePath,
                 std::string("the module to load (default: VE_VO.so beside the program, else, as an "
                             "installed program, " QUILLETS_INSTALLED_MODULE_DIR "/VE_VO.so from the "
                             "program's directory)"))
      ->option_text("PATH");
  app.add_option("--now", arguments.now,
                 "fix the clock at \"YYYY-MM-DD[ HH:MM[:SS]]\", a date alone being its "
                 "midnight (default: the real time)")
      ->option_text("TIME");
  app.add_option("--audit", arguments.auditPath,
                 "append the audit trail to FILE, or - for standard error (default: audit.log in "
                 "DIR for check, matrix, command and console, which write as a host does; the "
                 "workbench's commands write no audit trail unless --audit is given)")
      ->option_text("FILE|-");
  app.add_option("--console", arguments.consolePath,
                 "write the host's console to FILE, or - for standard error (default: standard "
                 "error for check, matrix, command and console; the workbench's commands write "
                 "none of the module's console lines unless --console is given)")
      ->option_text("FILE|-");
  app.add_flag("--quiet", arguments.quiet, "print no start-up and load problems of the macro files on standard error");
}

// The language server: it starts the board of the first file opened.
int ServeLanguage(ProgramArguments& arguments) {
  return lsp::Serve([&](const std::string& dir, workbench::Session* session) {
    arguments.dir = dir;
    arguments.output = stderr;
    arguments.writesAudit = !arguments.auditPath.empty();
    session->reports = workbench::ReportsOf(true, arguments.auditPath, arguments.writesAudit);
    HostStartRecording();
    if (int status = StartHost(arguments, &session->setup)) return status;
    workbench::CollectStartup(session);
    return 0;
  });
}

// The host started for a command that needs it, its start-up's problems
// printed; the start's status.
int StartForCommand(ProgramArguments& arguments, const workbench::CommandRow& row, workbench::Session* session) {
  arguments.writesAudit = row.board == workbench::BoardUse::AsHost;
  session->reports = workbench::ReportsOf(arguments.quiet || row.reportsLoads, arguments.auditPath,
                                          arguments.writesAudit || !arguments.auditPath.empty());
  // The start-up's loads are recorded to be placed in their files.
  HostStartRecording();
  if (int status = StartHost(arguments, &session->setup)) return status;
  workbench::CollectStartup(session);
  workbench::PrintStartupProblems(*session);
  return 0;
}

// The command the parse gave, run: started as its row says, once its words
// pass their own checks.
int RunGiven(ProgramArguments& arguments, const ProgramCommand& given) {
  const workbench::BoardUse board = given.row->board;
  if (board == workbench::BoardUse::Language) return ServeLanguage(arguments);
  if (given.run.before)
    if (int status = given.run.before()) return status;
  // The record of the run, made by the start-up and handed to the command.
  workbench::Session session;
  if (board != workbench::BoardUse::None)
    if (int status = StartForCommand(arguments, *given.row, &session)) return status;
  return given.run.run(session);
}

}  // namespace

static int Serve(int argc, char** argv) try {
  CLI::App app{
      "quillets: a small bulletin-board host that loads the VE_VO module (computed keys, "
      "the Quillets) and lets a sysop check keys and run commands.",
      "quillets"};
  SetUpProgram(app);

  ProgramArguments arguments;
  AddProgramOptions(app, arguments);
  const std::vector<ProgramCommand> commands = AddCommands(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and each command's help end the parse with a success of their own.
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(app, error);
  }
  if (int status = CheckCommandLine(app)) return status;
  for (const ProgramCommand& given : commands)
    if (given.command->parsed()) return RunGiven(arguments, given);
  return EXIT_HOST_ERROR;  // one command is required: the parse has refused none
} catch (const std::exception& error) {
  // Only running out of memory gets here; it is still one line and status 2.
  std::fprintf(stderr, "quillets: %s\n", error.what());
  return EXIT_HOST_ERROR;
}

// Wrapping Serve covers all of its return paths, help and the manual page included, so output lost
// to a full disk does not end in a success status.
int main(int argc, char** argv) { return FinishHost(Serve(argc, argv)); }

// quillets: the reference host. Reads a host directory, loads the VE_VO
// module, and serves one command: check, command, console or matrix.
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

// check USER KEY... or check --user USER... KEY...: the users and the keys.
bool CheckArguments(std::string* user, std::vector<std::string>* users, std::vector<std::string>* keys) {
  if (users->empty()) {
    if (!user->empty()) users->push_back(*user);
  } else if (!user->empty()) {
    keys->insert(keys->begin(), *user);  // with --user every argument is a key
  }
  if (users->empty() || keys->empty()) {
    ReportError(
        "give a user and one or more keys, e.g. check Alice QL_ADULT or check --user all "
        "QL_ADULT; run quillets check --help for the usage");
    return false;
  }
  return true;
}

// The host's own commands (check, command, console, matrix) and what their
// words set.
struct HostCommands {
  CLI::App* check = nullptr;
  std::string checkUser;
  std::vector<std::string> checkKeys, checkUsers;
  OutputFormat checkFormat = OutputFormat::Text;
  CLI::App* command = nullptr;
  std::string commandUser;
  std::vector<std::string> commandWords;
  CLI::App* console = nullptr;
  std::string consoleUser;
  CLI::App* matrix = nullptr;
  OutputFormat matrixFormat = OutputFormat::Text;

  bool Parsed() const { return check->parsed() || matrix->parsed() || command->parsed() || console->parsed(); }
  bool Holds(const CLI::App* each) const {
    return each == check || each == command || each == console || each == matrix;
  }
};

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
}

void AddCheck(CLI::App& app, HostCommands* h) {
  h->check = app.add_subcommand("check",
                                "for each KEY, the host's key check for USER; prints \"KEY PASS\" or \"KEY LOCK\" "
                                "per key, or with several users a table of users against keys");
  h->check->add_option("user", h->checkUser, "a user's name (ignoring case) or number");
  h->check->add_option("keys", h->checkKeys, "key names; those beginning with the key prefix are Quillets");
  h->check
      ->add_option("--user", h->checkUsers,
                   "check for this user; repeat it for several, or give all for every user "
                   "(then every argument is a key)")
      ->option_text("USER")
      ->allow_extra_args(false);  // one user each time: what follows are keys
  AddFormatOption(h->check, &h->checkFormat, Forms::TextCsvJson);
  h->check->footer(
      "Examples:\n"
      "  quillets --dir examples/bbs check Sysop SYSOP QL_ADULT QL_NIGHT\n"
      "  quillets --dir examples/bbs check --user Alice --user Bob QL_ADULT QL_TEEN\n"
      "  quillets --dir examples/bbs check --user all --format csv QL_ADULT");
}

void AddCommand(CLI::App& app, HostCommands* h) {
  h->command = app.add_subcommand("command",
                                  "offers LINE as USER's input line to the command handlers and prints what "
                                  "USER is sent; exit 0 when a handler took the line, 1 when none did");
  h->command->add_option("user", h->commandUser, "a user's name (ignoring case) or number")->required();
  h->command->add_option("line", h->commandWords, "the input line: one quoted argument, or its words")->required();
  h->command->footer(
      "Examples:\n"
      "  quillets --dir examples/bbs command Sysop /qlload list\n"
      "  quillets --dir examples/bbs command Sysop \"/qlload keys/adult.mac\"\n"
      "A line with words that begin with - goes after --:\n"
      "  quillets --dir examples/bbs command Sysop -- /qlload -odd.mac");
}

void AddConsole(CLI::App& app, HostCommands* h) {
  h->console = app.add_subcommand("console",
                                  "reads input lines for the current user until end of input; lines beginning "
                                  "with . are for the host (.help lists them)");
  h->console->add_option("--user", h->consoleUser, "the user to start as (default: user 0)")->option_text("USER");
  h->console->footer(
      "Example:\n"
      "  printf '/qlload list\\n.check QL_ADULT\\n' | quillets --dir examples/bbs console");
}

void AddMatrix(CLI::App& app, HostCommands* h) {
  h->matrix = app.add_subcommand("matrix",
                                 "every user against every Quillet: one row per user, one column per Quillet "
                                 "(newest first), each cell PASS or LOCK");
  AddFormatOption(h->matrix, &h->matrixFormat, Forms::TextCsvJson);
  h->matrix->footer(
      "Examples:\n"
      "  quillets --dir examples/bbs --now \"1995-03-15 23:30\" matrix\n"
      "  quillets --dir examples/bbs --now 1995-03-18 matrix --format json");
}

// Each command's help says whether it writes the board's audit trail: the
// host's own commands do, as a host does; every other leaves it alone.
void SayWhoWritesTheAuditTrail(CLI::App& app, const HostCommands& host, const CLI::App* manpage) {
  for (CLI::App* each : app.get_subcommands({})) {
    if (each == manpage) continue;
    each->footer(each->get_footer() + "\n" +
                 (host.Holds(each) ? "Writes the board's audit trail (audit.log in DIR, or --audit) as a host does."
                                   : workbench::kLeavesTheBoardAlone));
  }
}

// The language server: it starts the board of the first file opened.
int ServeLanguage(ProgramArguments& arguments) {
  return lsp::Serve([&](const std::string& dir) {
    arguments.dir = dir;
    arguments.output = stderr;
    arguments.writesAudit = !arguments.auditPath.empty();
    workbench::SetProblemReports(true, arguments.auditPath, arguments.writesAudit);
    workbench::SetHostMoment(arguments.now);
    HostStartRecording();
    if (int status = StartHost(arguments)) return status;
    workbench::CollectStartup();
    return 0;
  });
}

// The host started for a command that needs it, its start-up's problems
// printed; the start's status.
int StartForCommand(ProgramArguments& arguments, const HostCommands& host, workbench::Commands& workbenchCommands) {
  arguments.writesAudit = host.Parsed();
  workbench::SetProblemReports(workbenchCommands.Quiet(), arguments.auditPath,
                               arguments.writesAudit || !arguments.auditPath.empty());
  workbench::SetHostMoment(arguments.now);
  // The start-up's loads are recorded to be placed in their files.
  HostStartRecording();
  if (int status = StartHost(arguments)) return status;
  workbench::CollectStartup();
  workbench::PrintStartupProblems();
  return 0;
}

// The host's own command that was given, run.
int RunHostCommand(const HostCommands& host) {
  if (host.check->parsed()) return RunCheck(host.checkUsers, host.checkKeys, host.checkFormat);
  if (host.command->parsed()) return RunCommand(host.commandUser, host.commandWords);
  if (host.console->parsed()) return RunConsole(host.consoleUser);
  return RunMatrix(host.matrixFormat);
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
  HostCommands host;
  AddCheck(app, &host);
  AddCommand(app, &host);
  AddConsole(app, &host);
  AddMatrix(app, &host);

  // Writes the manual page from these help texts; the build runs it.
  CLI::App* manpage = app.add_subcommand("manpage", "print the manual page (roff)");
  manpage->group("");

  workbench::Commands workbenchCommands(app);
  workbench::PictureCommands pictureCommands(app);
  CLI::App* lspCommand = lsp::AddCommand(app);
  SayWhoWritesTheAuditTrail(app, host, manpage);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and each command's help end the parse with a success of their own.
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(app, error);
  }
  if (int status = CheckCommandLine(app)) return status;

  if (manpage->parsed()) return PrintManPage(app);
  if (workbenchCommands.NeedsNoHost()) return workbenchCommands.Run();
  if (lspCommand->parsed()) return ServeLanguage(arguments);
  if (host.check->parsed() && !CheckArguments(&host.checkUser, &host.checkUsers, &host.checkKeys))
    return EXIT_HOST_ERROR;
  if (int status = StartForCommand(arguments, host, workbenchCommands)) return status;
  if (workbenchCommands.Parsed()) return workbenchCommands.Run();
  if (pictureCommands.Parsed()) return pictureCommands.Run();
  return RunHostCommand(host);
} catch (const std::exception& error) {
  // Only running out of memory gets here; it is still one line and status 2.
  std::fprintf(stderr, "quillets: %s\n", error.what());
  return EXIT_HOST_ERROR;
}

int main(int argc, char** argv) { return FinishHost(Serve(argc, argv)); }

// The program's table of commands: one row per command, with its name, its
// summary, its examples, how it meets the board and its set-up. The command
// line, the program's --help, each command's --help, the manual page and the
// lists of commands in the usage errors are all made from it.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/command_line.h"
#include "app/common/common.h"
#include "app/serve.h"
#include "app/workbench/workbench.h"

namespace {

using workbench::BoardUse;
using workbench::CommandRow;
using workbench::CommandRun;

// What each command's help ends with: whether it writes the board's audit
// trail. The host's own commands do, as a host does; every other leaves it
// alone.
constexpr const char* kWritesTheAuditTrail =
    "Writes the board's audit trail (audit.log in DIR, or --audit) as a host does.";
constexpr const char* kLeavesTheBoardAlone =
    "Writes nothing to the board's audit trail or console unless --audit or --console is given.";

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

CommandRun SetUpCheck(CLI::App& check) {
  struct Words {
    std::string user;
    std::vector<std::string> keys, users;
    OutputFormat format = OutputFormat::Text;
  };
  auto w = std::make_shared<Words>();
  check.add_option("user", w->user, "a user's name (ignoring case) or number");
  check.add_option("keys", w->keys, "key names; those beginning with the key prefix are Quillets");
  check
      .add_option("--user", w->users,
                  "check for this user; repeat it for several, or give all for every user "
                  "(then every argument is a key)")
      ->option_text("USER")
      ->allow_extra_args(false);  // one user each time: what follows are keys
  AddFormatOption(&check, &w->format, Forms::TextCsvJson);
  return {[w](const workbench::Session& session) { return RunCheck(session, w->users, w->keys, w->format); },
          [w] { return CheckArguments(&w->user, &w->users, &w->keys) ? 0 : EXIT_HOST_ERROR; }};
}

CommandRun SetUpCommand(CLI::App& command) {
  struct Words {
    std::string user;
    std::vector<std::string> line;
  };
  auto w = std::make_shared<Words>();
  command.add_option("user", w->user, "a user's name (ignoring case) or number")->required();
  command.add_option("line", w->line, "the input line: one quoted argument, or its words")->required();
  return {[w](const workbench::Session&) { return RunCommand(w->user, w->line); }, {}};
}

CommandRun SetUpConsole(CLI::App& console) {
  auto user = std::make_shared<std::string>();
  console.add_option("--user", *user, "the user to start as (default: user 0)")->option_text("USER");
  return {[user](const workbench::Session& session) { return RunConsole(session, *user); }, {}};
}

CommandRun SetUpMatrix(CLI::App& matrix) {
  auto format = std::make_shared<OutputFormat>(OutputFormat::Text);
  AddFormatOption(&matrix, format.get(), Forms::TextCsvJson);
  return {[format](const workbench::Session& session) { return RunMatrix(session, *format); }, {}};
}

// Writes the manual page from the program's help texts; the build runs it.
CommandRun SetUpManPage(CLI::App& manpage) {
  const CLI::App* program = manpage.get_parent();
  return {[program](const workbench::Session&) { return PrintManPage(*program); }, {}};
}

// The language server takes no words; the program starts it with the board
// of the first file opened.
CommandRun SetUpLanguageServer(CLI::App&) { return {}; }

const std::vector<CommandRow> kCommands = {
    {.name = "check",
     .summary = "for each KEY, the host's key check for USER; prints \"KEY PASS\" or \"KEY LOCK\" per key, or with "
                "several users a table of users against keys",
     .examples = "Examples:\n"
                 "  quillets --dir examples/bbs check Sysop SYSOP QL_ADULT QL_NIGHT\n"
                 "  quillets --dir examples/bbs check --user Alice --user Bob QL_ADULT QL_TEEN\n"
                 "  quillets --dir examples/bbs check --user all --format csv QL_ADULT",
     .board = BoardUse::AsHost,
     .setUp = SetUpCheck},
    {.name = "command",
     .summary = "offers LINE as USER's input line to the command handlers and prints what USER is sent; exit 0 when "
                "a handler took the line, 1 when none did",
     .examples = "Examples:\n"
                 "  quillets --dir examples/bbs command Sysop /qlload list\n"
                 "  quillets --dir examples/bbs command Sysop \"/qlload keys/adult.mac\"\n"
                 "A line with words that begin with - goes after --:\n"
                 "  quillets --dir examples/bbs command Sysop -- /qlload -odd.mac",
     .board = BoardUse::AsHost,
     .setUp = SetUpCommand},
    {.name = "console",
     .summary = "reads input lines for the current user until end of input; lines beginning with . are for the host "
                "(.help lists them)",
     .examples = "Example:\n"
                 "  printf '/qlload list\\n.check QL_ADULT\\n' | quillets --dir examples/bbs console",
     .board = BoardUse::AsHost,
     .setUp = SetUpConsole},
    {.name = "matrix",
     .summary = "every user against every Quillet: one row per user, one column per Quillet (newest first), each "
                "cell PASS or LOCK",
     .examples = "Examples:\n"
                 "  quillets --dir examples/bbs --now \"1995-03-15 23:30\" matrix\n"
                 "  quillets --dir examples/bbs --now 1995-03-18 matrix --format json",
     .board = BoardUse::AsHost,
     .setUp = SetUpMatrix},
    {.name = "manpage",
     .summary = "print the manual page (roff)",
     .examples = "",
     .board = BoardUse::None,
     .setUp = SetUpManPage,
     .hidden = true},
    {.name = "why",
     .summary = "answers as check does, then explains: the Quillet's file and text, its compiled form, every term "
                "with its value for USER now (* marks the terms that decided), nested Quillets in turn, and every "
                "error the check met",
     .examples = "Example:\n  quillets --dir examples/bbs --now \"1995-03-15 14:30\" why Bob QL_LOUNGE",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpWhy},
    {.name = "lint",
     .summary = "compiles each macro file through the module and reports every problem as FILE:LINE:COLUMN: "
                "error|warning: message, with the line and a caret; exit 1 with errors (with --werror, warnings "
                "too), else 0",
     .examples = "Examples:\n  quillets --dir examples/bbs lint\n"
                 "  quillets --dir examples/bbs lint --explain keys/lounge.mac",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpLint,
     .reportsLoads = true},
    {.name = "test",
     .summary = std::string("runs expectation files: one case a line, ") + workbench::kCaseGrammar +
                ", # starts a comment; a case passes only on a check that met no error and answered as expected "
                "(ERROR: the check locks because of an error); a word that names nothing on the board is an error "
                "of the file (exit 2) before any case runs; prints each failing case with its explanation, then \"N "
                "passed, M failed\"; exit 1 on any failure",
     .examples = "Example:\n  quillets --dir examples/bbs test\n"
                 "  quillets --dir examples/bbs test --coverage-min 90\n"
                 "  quillets --dir examples/bbs test --suggest --write keys/suggested.test\n"
                 "  quillets --dir examples/bbs test --mutate --mutate-min 80 --format junit\n"
                 "A case (Alice passes NIGHT on Saturday at 23:00):\n"
                 "  NIGHT  Alice  1995-03-18 23:00  PASS   # Saturday night",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpTest},
    {.name = "preview",
     .summary = "who gains and who loses the Quillet of FILE if CANDIDATE replaces it: every user's answer now and "
                "after, then +N gain and -M lose; then every Quillet that tests it, directly or through others, with "
                "its own gains and losses at the same moments; writes nothing into the host directory",
     .examples = "Example:\n  echo '$AGE >= 21' | quillets --dir examples/bbs preview keys/adult.mac",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpPreview},
    {.name = "analyze",
     .summary = "decides for every possible user and moment what each Quillet can answer: \"can pass and can "
                "lock\" (with one example of each), \"never passes\", \"always passes\", or \"unknown\" with the "
                "reason; also each dead term (one that changes no answer) as FILE:LINE:COLUMN. Every example is "
                "checked through the module; exit 3 if the module disagrees",
     .examples = "Example:\n  quillets --dir examples/bbs analyze\n"
                 "  quillets --dir examples/bbs analyze QL_NIGHT --format json",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpAnalyze},
    {.name = "when",
     .summary = "the moments of a week at which KEY passes for USER as the board holds them, as ranges per day, and "
                "the next moment the answer changes after the host's moment; exact, minute by minute, birthdays "
                "included",
     .examples = "Example:\n  quillets --dir examples/bbs --now \"1995-03-15 14:30\" when Alice QL_NIGHT",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpWhen},
    {.name = "diff",
     .summary = "compares two rules over every possible user and moment: \"equivalent\", or each way they differ "
                "(\"NEW also admits ...\", \"NEW no longer admits ...\") in words with one example checked through "
                "the module, and the Quillets that test OLD and change with it; exit 0 equivalent, 1 they differ "
                "(as --fail-on counts), 2 error or a side that does not compile (it would lock every user), 3 the "
                "module disagrees",
     .examples = "Examples:\n  quillets --dir examples/bbs diff keys/adult.mac /tmp/adult.mac\n"
                 "  echo '$RPN $age 18 ge' | quillets --dir examples/bbs diff QL_ADULT -",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpDiff},
    {.name = "keywords",
     .summary = "every word and symbol of both forms of the language, grouped, with what each reads or does and an "
                "example",
     .examples = "Example:\n  quillets keywords",
     .board = BoardUse::None,
     .setUp = workbench::SetUpKeywords},
    {.name = "init",
     .summary = "starts a new board in DIR (made if missing; refused unless empty): VE_VO.MCV with every entry in "
                "its place, explained; users.json with Sysop, who holds the command key, and two users; the Quillet "
                "ADULT in keys/adult.mac; an expectation file that passes; a README on each file and field. lint, "
                "test, analyze and matrix pass on it",
     .examples = "Example:\n  quillets init myboard && quillets --dir myboard test",
     .board = BoardUse::None,
     .setUp = workbench::SetUpInit},
    {.name = "fmt",
     .summary = "prints each macro file's canonical text in its own form (infix: the reference's words, one space "
                "around each operator, parentheses only where needed and around every mix of AND and OR, broken "
                "before each top-level AND or OR past 100 columns; RPN: $RPN and the words, one space apart); both "
                "texts are compiled through the module first, and a file is refused when they differ or when lint "
                "finds an error in it; exit 1 with --check when a file would change, 2 when one is refused",
     .examples = "Examples:\n  quillets --dir examples/bbs fmt keys/night.mac\n"
                 "  cd examples/bbs && quillets fmt --check keys/*.mac",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpFmt,
     .reportsLoads = true},
    {.name = "convert",
     .summary = "the same rule in the other form, formatted as fmt writes it: identical code words, or, where the "
                "forms have no common spelling for a word ($TIME, the case of a name), the same answers for every "
                "user and moment as diff decides; refused with the word that has no translation",
     .examples = "Examples:\n  quillets --dir examples/bbs convert --to rpn keys/adult.mac\n"
                 "  quillets --dir examples/bbs convert --to infix --write keys/regular.mac",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpConvert,
     .reportsLoads = true},
    {.name = "week",
     .summary = "a grid of the seven days from the host's day by the hours of the day: for one user whether KEY "
                "passes, for several (or every) user the count who pass; a cell in which an answer changes inside "
                "it is marked",
     .examples = "Examples:\n"
                 "  quillets --dir examples/bbs week QL_NIGHT\n"
                 "  quillets --dir examples/bbs week NIGHT Alice --from 1995-03-18 --step 30m\n"
                 "  quillets --dir examples/bbs week QL_OFFICE all --format json",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpWeek},
    {.name = "report",
     .summary = "one self-contained HTML page of the whole board: a summary of every Quillet (verdict, who passes "
                "now, test coverage, lint) with a picture of which Quillets test which, the matrix of users and "
                "Quillets at the host's moment (each cell opens its explanation), every Quillet's text, compiled "
                "form and week, the lint findings, the test results and the analysis; past 100 Quillets or 20,000 "
                "cells it shows the first ones and says so",
     .examples = "Example:\n  quillets --dir examples/bbs report --out board.html",
     .board = BoardUse::Workbench,
     .setUp = workbench::SetUpReport},
    {.name = "lsp",
     .summary = "a language server for the macro files of a board, on standard input and output (JSON-RPC 2.0, "
                "Language Server Protocol 3.17): diagnostics of the unsaved text as lint and analyze find them, "
                "hover, go to definition, references, completion, formatting as fmt, and code actions (each "
                "did-you-mean, convert to RPN or infix); the board is the nearest directory above the first file "
                "opened that holds VE_VO.MCV, its users and Quillets read again when they change on disk",
     .examples = "Example (Neovim):\n  vim.lsp.start_client({name = 'quillets', cmd = {'quillets', 'lsp'}})\n"
                 "See docs/writing-quillets.md, \"Writing Quillets in your editor\".",
     .board = BoardUse::Language,
     .setUp = SetUpLanguageServer},
};

}  // namespace

std::vector<ProgramCommand> AddCommands(CLI::App& app) {
  std::vector<ProgramCommand> commands;
  for (const CommandRow& row : kCommands) {
    CLI::App* command = app.add_subcommand(row.name, row.summary);
    CommandRun run = row.setUp(*command);
    if (row.hidden)
      command->group("");
    else
      command->footer(row.examples + "\n" +
                      (row.board == BoardUse::AsHost ? kWritesTheAuditTrail : kLeavesTheBoardAlone));
    commands.push_back({&row, command, std::move(run)});
  }
  return commands;
}

// One voice for the command line: --format, global options anywhere, and
// usage errors in the program's own words.
#include "app/common/command_line.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "app/common/names.h"
#include "app/common/common.h"
#include "compiler/letter_case.h"

namespace {

// The command the words named: the deepest parsed one, or the program.
CLI::App* ParsedCommand(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands([](CLI::App* c) { return c->parsed(); })) return ParsedCommand(*command);
  return &app;
}

// "quillets why" for a command, "quillets" for the program.
std::string CommandName(const CLI::App& command) {
  return command.get_parent() == nullptr ? "quillets" : "quillets " + command.get_name();
}

std::string HelpHint(const CLI::App& command) { return "run " + CommandName(command) + " --help for the usage"; }

// An operand by the name its help shows (USER), an option by its own (--now).
std::string HelpName(const CLI::Option& option) {
  if (option.nonpositional()) return option.get_name(false, true);
  return UpperCased(option.get_name(true));
}

// The option of the command (or of the program) that a message of the
// library begins with ("--now: ..."), or null.
const CLI::Option* OptionNamedIn(const CLI::App& command, const std::string& message) {
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent())
    for (const CLI::Option* option : at->get_options()) {
      const std::string name = option->get_name(false, true);
      if (!name.empty() && message.compare(0, name.size(), name) == 0 &&
          (message.size() == name.size() || message[name.size()] == ':' || message[name.size()] == ' '))
        return option;
    }
  return nullptr;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({}))
    if (!command->get_group().empty()) names.push_back(command->get_name());  // not hidden
  return names;
}

std::string CommandList(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_group().empty()) continue;  // hidden
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  return names;
}

OutputFormat FormatOf(const std::string& value) {
  const std::string form = LowerCased(value);
  if (form == "junit") return OutputFormat::Junit;
  return form == "json" ? OutputFormat::Json : form == "csv" ? OutputFormat::Csv : OutputFormat::Text;
}

// "" when the command prints the form, else what to give instead.
std::string FormatProblem(const std::string& value, const std::string& command, Forms forms) {
  const std::string form = LowerCased(value);
  const bool table = forms == Forms::TextCsvJson, junit = forms == Forms::TextJsonJunit;
  const std::string choices = table   ? "text (also called table), csv or json"
                              : junit ? "text (also called table), json or junit"
                                      : "text (also called table) or json";
  if (form == "text" || form == "table" || form == "json" || (form == "csv" && table) || (form == "junit" && junit))
    return "";
  if (form == "csv") return "--format csv: " + command + " prints no table; give --format " + choices;
  if (form == "junit") return "--format junit: " + command + " prints no test report; give --format " + choices;
  return "--format " + value + ": no such output form; give --format " + choices;
}

}  // namespace

CLI::Option* AddFormatOption(CLI::App* command, OutputFormat* format, Forms forms) {
  const bool table = forms == Forms::TextCsvJson, junit = forms == Forms::TextJsonJunit;
  const std::string name = command->get_name();
  CLI::Validator known([forms, name](std::string& value) { return FormatProblem(value, name, forms); }, "");
  CLI::Option* option = command
                            ->add_option_function<std::string>(
                                "--format", [format](const std::string& value) { *format = FormatOf(value); },
                                "output form: text (the default; also called table), " +
                                    std::string(table   ? "csv or json"
                                                : junit ? "json or junit (a JUnit XML report)"
                                                        : "or json"))
                            ->check(known)
                            ->option_text(table   ? "text|csv|json"
                                          : junit ? "text|json|junit"
                                                  : "text|json");
  return option;
}

void SetUpCommandLine(CLI::App& app) {
  // Both are taken by every command added after this.
  app.fallthrough();
  app.allow_extras();
  app.add_option("--format",
                 "output form of the command, as the command's own --format (each command's --help "
                 "says which forms it prints)")
      ->option_text("text|csv|json");
}

namespace {

// A --format given before the command, for the command that was given: it
// is handed to the command's own --format, which checks it against the forms
// the command prints and sets the command's form, as if given after it.
int ApplyProgramFormat(const CLI::App& app, CLI::App& command) {
  const CLI::Option* given = app.get_option_no_throw("--format");
  if (given == nullptr || given->count() == 0 || command.get_parent() == nullptr) return 0;
  const std::string value = given->results().back();
  CLI::Option* own = command.get_option_no_throw("--format");
  if (own == nullptr)
    return ReportError(command.get_name() + " takes no --format: its output has one form only; " + HelpHint(command));
  if (own->count() > 0) return 0;  // its own --format counts
  std::string checked = value;
  const std::string problem = (*own->get_validator())(checked);
  if (!problem.empty()) return ReportError(problem + "; " + HelpHint(command));
  own->add_result(value);
  own->run_callback();
  return 0;
}

}  // namespace

int CheckCommandLine(CLI::App& app) {
  const std::vector<std::string> left = app.remaining(true);
  CLI::App& command = *ParsedCommand(app);
  if (left.empty()) return ApplyProgramFormat(app, command);
  const std::string& word = left.front();
  const bool program = command.get_parent() == nullptr;
  const std::string where = program ? "quillets" : command.get_name();
  if (word.size() > 1 && word[0] == '-') {
    if (word.compare(0, 8, "--format") == 0 && !program)
      return ReportError(command.get_name() + " takes no --format: its output has one form only; " + HelpHint(command));
    return ReportError("unknown option " + word + " for " + where + "; " + HelpHint(command));
  }
  if (program) {
    const std::string close = Closest(word, CommandNames(app));
    return ReportError("unknown command \"" + word + "\"" + (close.empty() ? "" : " (did you mean " + close + "?)") +
                       "; give one of " + CommandList(app) + "; " + HelpHint(command));
  }
  return ReportError("one word too many for " + where + ": \"" + word + "\"; " + HelpHint(command));
}

int UsageError(CLI::App& app, const CLI::ParseError& error) {
  const CLI::App& command = *ParsedCommand(app);
  const std::string kind = error.get_name();
  const std::string message = error.what();
  if (kind == "RequiredError") {
    if (command.get_parent() == nullptr && !app.remaining(true).empty()) return CheckCommandLine(app);
    if (command.get_parent() == nullptr)
      return ReportError("give a command: one of " + CommandList(app) + "; " + HelpHint(command));
    for (const CLI::Option* option : command.get_options())
      if (option->get_required() && option->count() == 0)
        return ReportError(command.get_name() + " needs " + HelpName(*option) + ", " + option->get_description() +
                           "; " + HelpHint(command));
  }
  if (kind == "ValidationError") {
    // Our own checks give the whole message; the library puts the option's
    // name in front.
    const CLI::Option* option = OptionNamedIn(command, message);
    const std::string own =
        option != nullptr ? message.substr(std::min(message.size(), option->get_name().size() + 2)) : message;
    return ReportError(own + "; " + HelpHint(command));
  }
  if (kind == "ArgumentMismatch" || kind == "ConversionError") {
    if (const CLI::Option* option = OptionNamedIn(command, message)) {
      if (option->count() > 1)
        return ReportError(HelpName(*option) + " is given " + std::to_string(option->count()) +
                           " times; give it once; " + HelpHint(command));
      const std::string& text = option->get_option_text();
      return ReportError(HelpName(*option) + " needs " + (text.empty() ? "a value" : text) + ": " +
                         option->get_description() + "; " + HelpHint(command));
    }
  }
  if (kind == "ExtrasError") return ReportError("a word too many for " + command.get_name() + "; " + HelpHint(command));
  return ReportError("the command line is not understood; " + HelpHint(command));
}

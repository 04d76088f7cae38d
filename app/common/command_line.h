// The program's command line, in one voice for every command: the output
// forms a command can print, "--format" with one vocabulary, global options
// before or after the command, and every usage error as one line in the
// program's own words, exit status 2.
#pragma once

#include <string>

namespace CLI {
class App;
class Option;
class ParseError;
}  // namespace CLI

enum class OutputFormat { Text, Csv, Json, Junit };

// What a command can print besides text and JSON.
enum class Forms {
  TextJson,       // no table: csv is refused
  TextCsvJson,    // a table: csv too
  TextJsonJunit,  // a test report: junit (JUnit XML) too, no csv
};

// Adds "--format text|csv|json" (or "text|json") to a command, text the
// default and "table" another name for it, ignoring case. A form the command
// does not print is refused in one line naming the option and its choices.
CLI::Option* AddFormatOption(CLI::App* command, OutputFormat* format, Forms forms);

// Sets the program's command line so that an option of the program (--dir,
// --now, ...) may stand after the command too, and a word no command takes is
// left for CheckCommandLine rather than refused in the library's words; adds
// the program's own --format, which reaches the command's. Called on the
// program's App before any command is added: the commands take the setting
// from it.
void SetUpCommandLine(CLI::App& app);

// After a parse: the first word no command took, or a --format before the
// command that the command does not print, as one usage error (exit status
// 2); 0 when the command line is sound.
int CheckCommandLine(CLI::App& app);

// A failed parse as one usage error line in the program's words; exit
// status 2.
int UsageError(CLI::App& app, const CLI::ParseError& error);

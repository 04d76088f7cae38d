// The workbench's commands on the program's command line: each one's
// operands and options added to its command, and what runs it with their
// values. The program's table of commands gives each its name and help.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/workbench/commands.h"
#include "app/workbench/picture.h"
#include "app/workbench/workbench.h"
#include "compiler/letter_case.h"

namespace workbench {

namespace {

// A percentage from 0 to 100, as a whole number or with decimals.
bool ReadPercent(const std::string& text, double* percent) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be a number: 12.5 is taken, while 80% stops at the percent sign and is
  // refused. Writing the range as a negated test also refuses NaN. On false *percent is left
  // alone.
  if (text.empty() || end == nullptr || *end != '\0' || !(value >= 0 && value <= 100)) return false;
  *percent = value;
  return true;
}

// Checks an option's PERCENT: a percentage from 0 to 100.
CLI::Validator PercentCheck(const std::string& option) {
  return CLI::Validator(
      [option](std::string& text) -> std::string {
        double percent = 0;
        return ReadPercent(text, &percent) ? "" : option + " " + text + ": give a percentage from 0 to 100, e.g. 80";
      },
      "");
}

// test's words: the files, the form and what it measures besides the cases.
struct TestWords {
  std::vector<std::string> files;
  Options options;
  CoverageGoal coverage;
  std::string measure;  // --coverage's: "effect" or "decided"
};

// test's options of the coverage: the measure, its minimum, the suggested cases.
void AddTestCoverage(CLI::App& test, TestWords& w) {
  test.add_flag("--coverage", w.measure,
                "also report, per Quillet, each term (as why shows them) with FILE:LINE:COLUMN: "
                "covered, with the two cases that show it changing the answer on its own (every "
                "other term the same or unable to change the answer there), or why not; and the "
                "share covered. --coverage=decided: the older measure, each term seen deciding "
                "its check at 1 and at 0")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text == "effect" || text == "decided" || text == "true"
                       ? ""
                       : "--coverage=" + text +
                             ": no such measure; give --coverage (by independent "
                             "effect) or --coverage=decided";
          },
          ""));
  test.add_option_function<std::string>(
          "--coverage-min",
          [&w](const std::string& text) {
            w.coverage.report = true;
            ReadPercent(text, &w.coverage.minimum);
          },
          "with --coverage: exit 1 when the share covered is below PERCENT")
      ->check(PercentCheck("--coverage-min"))
      ->option_text("PERCENT");
  test.add_flag("--suggest", w.coverage.suggest,
                "with the coverage by independent effect: for each term not covered, a ready case "
                "line that would show it beside a case of the file, with the answer the rule "
                "gives today for you to confirm; where no user of the board fits, which user is "
                "missing");
  test.add_option("--write", w.coverage.write,
                  "with --suggest: append the suggested cases to FILE, a file of suggested cases "
                  "of its own (never one of the expectation files)")
      ->option_text("FILE");
}

// test's options of the mutants: the run, its minimum score, the listing.
void AddTestMutation(CLI::App& test, TestWords& w) {
  test.add_flag("--mutate", w.coverage.mutate,
                "also run the cases against mutants of each rule they test (a comparison turned to "
                "its neighbour, a literal one up or down, AND and OR swapped, a term replaced by 1 "
                "and by 0, NOT put before a term or taken away), each compiled through the module; "
                "a mutant no case kills is proved equivalent (not counted) or live, with a case "
                "that kills it, or unknown; the score is killed over the mutants not equivalent");
  test.add_option_function<std::string>(
          "--mutate-min",
          [&w](const std::string& text) {
            w.coverage.mutate = true;
            ReadPercent(text, &w.coverage.mutateMinimum);
          },
          "with --mutate: exit 1 when the score is below PERCENT")
      ->check(PercentCheck("--mutate-min"))
      ->option_text("PERCENT");
  test.add_flag("--verbose", w.coverage.verbose,
                "with --mutate: list every mutant, the killed and the equivalent ones too");
}

// The words of a command that names a user and a key.
struct UserKeyWords {
  std::string user, key;
  Options options;
};

}  // namespace

CommandRun SetUpWhy(CLI::App& why) {
  auto w = std::make_shared<UserKeyWords>();
  why.add_option("user", w->user, "a user's name (ignoring case) or number")->required();
  why.add_option("key", w->key, "a key (QL_ADULT) or a Quillet's name (ADULT)")->required();
  AddFormatOption(&why, &w->options.format, Forms::TextJson);
  return {[w](const Session& session) { return RunWhy(session, w->user, w->key, w->options); }, {}};
}

CommandRun SetUpLint(CLI::App& lint) {
  struct Words {
    std::vector<std::string> files;
    bool explain = false, werror = false;
    Options options;
  };
  auto w = std::make_shared<Words>();
  lint.add_option("files", w->files,
                  "macro files, or Quillets' names for their files (default: every file KEYFILES matches)");
  lint.add_flag("--explain", w->explain, "also print each file's compiled form, parenthesised");
  lint.add_flag("--werror", w->werror, "warnings count as errors for the exit status");
  AddFormatOption(&lint, &w->options.format, Forms::TextJson);
  return {[w](const Session& session) { return RunLint(session, w->files, w->explain, w->werror, w->options); }, {}};
}

CommandRun SetUpTest(CLI::App& test) {
  auto w = std::make_shared<TestWords>();
  test.add_option("files", w->files, "expectation files (default: every *.test beside the macro files)");
  AddTestCoverage(test, *w);
  AddTestMutation(test, *w);
  AddFormatOption(&test, &w->options.format, Forms::TextJsonJunit);
  return {[w](const Session& session) {
            if (!w->measure.empty() || w->coverage.suggest) w->coverage.report = true;
            // "true" (the flag alone) or "effect": by independent effect
            w->coverage.decided = w->measure == "decided";
            return RunTest(session, w->files, w->options, w->coverage);
          },
          {}};
}

CommandRun SetUpPreview(CLI::App& preview) {
  struct Words {
    std::string file, candidate;
    std::vector<std::string> moments;
    bool week = false;
    Options options;
  };
  auto w = std::make_shared<Words>();
  preview.add_option("file", w->file, "the macro file of the Quillet (e.g. keys/adult.mac), or the Quillet's name")
      ->required();
  preview.add_option("candidate", w->candidate, "the new text's file; - or none for standard input");
  preview.add_option("--at", w->moments,
                     "moments \"YYYY-MM-DD[ HH:MM[:SS]]\" to compare at (default: the host's moment)");
  preview.add_flag("--week", w->week, "compare at every hour of the seven days from the host's day, from 00:00");
  AddFormatOption(&preview, &w->options.format, Forms::TextCsvJson);
  return {[w](const Session& session) {
            return RunPreview(session, w->file, w->candidate, w->moments, w->week, w->options);
          },
          {}};
}

CommandRun SetUpAnalyze(CLI::App& analyze) {
  struct Words {
    std::vector<std::string> targets;
    Options options;
  };
  auto w = std::make_shared<Words>();
  analyze.add_option("targets", w->targets, "macro files, keys (QL_ADULT) or Quillets' names (default: every Quillet)");
  AddFormatOption(&analyze, &w->options.format, Forms::TextJson);
  return {[w](const Session& session) { return RunAnalyze(session, w->targets, w->options); }, {}};
}

CommandRun SetUpWhen(CLI::App& when) {
  struct Words : UserKeyWords {
    std::string from, to;
  };
  auto w = std::make_shared<Words>();
  when.add_option("user", w->user, "a user's name (ignoring case) or number")->required();
  when.add_option("key", w->key, "a key (QL_NIGHT) or a Quillet's name (NIGHT)")->required();
  when.add_option("--from", w->from, "the first day \"YYYY-MM-DD\" (default: the host's day)");
  when.add_option("--to", w->to, "the last day \"YYYY-MM-DD\" (default: six days after --from)");
  AddFormatOption(&when, &w->options.format, Forms::TextJson);
  return {[w](const Session& session) { return RunWhen(session, w->user, w->key, w->from, w->to, w->options); }, {}};
}

CommandRun SetUpDiff(CLI::App& diff) {
  struct Words {
    std::string oldRule, newRule;
    FailOn failOn = FailOn::Any;
    Options options;
  };
  auto w = std::make_shared<Words>();
  diff.add_option("old", w->oldRule, "the old rule: a macro file, or a Quillet's key or name")->required();
  diff.add_option("new", w->newRule,
                  "the new rule's macro file (or a Quillet's name, for its file); - for standard input")
      ->required();
  diff.add_option_function<std::string>(
          "--fail-on",
          [w](const std::string& text) {
            const std::string which = LowerCased(text);
            w->failOn = which == "widen" ? FailOn::Widen : which == "narrow" ? FailOn::Narrow : FailOn::Any;
          },
          "which differences give exit 1: widen (NEW admits someone at some moment whom OLD does "
          "not, here or in a Quillet that tests it), narrow (the other way) or any (the default)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const std::string which = LowerCased(text);
            return which == "widen" || which == "narrow" || which == "any"
                       ? ""
                       : "--fail-on " + text + ": give widen, narrow or any";
          },
          ""))
      ->option_text("widen|narrow|any");
  AddFormatOption(&diff, &w->options.format, Forms::TextJson);
  return {[w](const Session& session) { return RunDiff(session, w->oldRule, w->newRule, w->options, w->failOn); }, {}};
}

CommandRun SetUpKeywords(CLI::App& keywords) {
  auto options = std::make_shared<Options>();
  AddFormatOption(&keywords, &options->format, Forms::TextCsvJson);
  return {[options](const Session&) { return RunKeywords(*options); }, {}};
}

CommandRun SetUpInit(CLI::App& init) {
  auto dir = std::make_shared<std::string>();
  init.add_option("dir", *dir, "the new board's directory (taken from --dir, as every path)")->required();
  // The program's --dir, from which DIR is taken.
  const CLI::Option* from = init.get_parent()->get_option_no_throw("--dir");
  return {[dir, from](const Session&) {
            const bool given = from != nullptr && from->count() > 0;
            return RunInit(*dir, given ? from->as<std::string>() : ".");
          },
          {}};
}

CommandRun SetUpFmt(CLI::App& fmt) {
  struct Words {
    std::vector<std::string> files;
    bool check = false, write = false;
  };
  auto w = std::make_shared<Words>();
  fmt.add_option("files", w->files, "macro files (default: standard input to standard output)");
  auto* check =
      fmt.add_flag("--check", w->check, "print a unified diff of each file that would change; change nothing");
  fmt.add_flag("--write", w->write, "replace each file that changes (at once, its mode kept)")->excludes(check);
  return {[w](const Session& session) { return RunFmt(session, w->files, w->check, w->write); }, {}};
}

CommandRun SetUpConvert(CLI::App& convert) {
  struct Words {
    std::string form;  // --to
    std::vector<std::string> files;
    bool write = false;
  };
  auto w = std::make_shared<Words>();
  convert.add_option("--to", w->form, "the form to write")->required()->check(CLI::IsMember({"infix", "rpn"}));
  convert.add_option("files", w->files, "macro files")->required();
  convert.add_flag("--write", w->write, "replace each file with its converted text (at once, its mode kept)");
  return {[w](const Session& session) { return RunConvert(session, w->form, w->files, w->write); }, {}};
}

CommandRun SetUpWeek(CLI::App& week) {
  struct Words {
    std::string key, from, step = "60m";
    std::vector<std::string> users;
    OutputFormat format = OutputFormat::Text;
  };
  auto w = std::make_shared<Words>();
  week.add_option("key", w->key, "a key (QL_NIGHT) or a Quillet's name (NIGHT)")->required();
  week.add_option("users", w->users, "users by name (ignoring case) or number, or all (default: every user)");
  week.add_option("--from", w->from, "the first day, YYYY-MM-DD (default: the host's day)")->option_text("DATE");
  week.add_option("--step", w->step, "a cell's length: 60m (the default; also 1h) or 30m")
      ->transform(CLI::Validator(
          [](std::string& step) {
            step = LowerCased(step);
            if (step == "60m" || step == "1h" || step == "30m") return std::string();
            return "--step " + step + ": give 60m (also 1h) or 30m";
          },
          "60m|30m"))
      ->option_text("60m|30m");
  AddFormatOption(&week, &w->format, Forms::TextCsvJson);
  return {[w](const Session& session) {
            return RunWeek(session, w->key, w->users, w->from, w->step == "30m" ? 30 : 60, w->format);
          },
          {}};
}

CommandRun SetUpReport(CLI::App& report) {
  struct Words {
    std::string out;
    std::string start;  // the directory the program was started in
  };
  auto w = std::make_shared<Words>();
  std::error_code ignored;
  w->start = std::filesystem::current_path(ignored).string();
  report
      .add_option("--out", w->out,
                  "the file to write, new or regular and none of the board's (default: standard output)")
      ->option_text("FILE");
  return {[w](const Session& session) { return RunReport(session, w->start, w->out); }, {}};
}

}  // namespace workbench

// The workbench's commands on the program's command line: each with its
// arguments, options and help, and the one of them given run.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/workbench/commands.h"
#include "app/workbench/workbench.h"
#include "compiler/letter_case.h"

namespace workbench {

namespace {

// The workbench's commands and what their words set.
struct CommandWords {
  bool quiet = false;
  Options options;
  CLI::App* why = nullptr;
  CLI::App* lint = nullptr;
  CLI::App* test = nullptr;
  CLI::App* preview = nullptr;
  CLI::App* keywords = nullptr;
  CLI::App* analyze = nullptr;
  CLI::App* when = nullptr;
  CLI::App* diff = nullptr;
  CLI::App* fmt = nullptr;
  CLI::App* convert = nullptr;
  bool check = false, write = false;
  std::string form;  // convert --to
  std::vector<std::string> targets;
  std::string from, to, oldRule, newRule;
  std::string user, key;
  std::vector<std::string> files;
  bool explain = false, werror = false, week = false;
  std::string file, candidate;
  std::vector<std::string> moments;
  CoverageGoal coverage;
  std::string measure;  // --coverage's: "effect" or "decided"
  FailOn failOn = FailOn::Any;
  CLI::App* init = nullptr;
  const CLI::Option* dirOption = nullptr;  // the program's --dir, from which init's DIR is taken
};

}  // namespace

struct Commands::State : CommandWords {};

namespace {

// A percentage from 0 to 100, as a whole number or with decimals.
bool ReadPercent(const std::string& text, double* percent) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !(value >= 0 && value <= 100)) return false;
  *percent = value;
  return true;
}

void AddWhy(CLI::App& app, CommandWords& s) {
  s.why = app.add_subcommand("why",
                             "answers as check does, then explains: the Quillet's file and text, its compiled "
                             "form, every term with its value for USER now (* marks the terms that decided), "
                             "nested Quillets in turn, and every error the check met");
  s.why->add_option("user", s.user, "a user's name (ignoring case) or number")->required();
  s.why->add_option("key", s.key, "a key (QL_ADULT) or a Quillet's name (ADULT)")->required();
  AddFormatOption(s.why, &s.options.format, Forms::TextJson);
  s.why->footer("Example:\n  quillets --dir examples/bbs --now \"1995-03-15 14:30\" why Bob QL_LOUNGE");
}

void AddLint(CLI::App& app, CommandWords& s) {
  s.lint = app.add_subcommand("lint",
                              "compiles each macro file through the module and reports every problem as "
                              "FILE:LINE:COLUMN: error|warning: message, with the line and a caret; exit 1 "
                              "with errors (with --werror, warnings too), else 0");
  s.lint->add_option("files", s.files,
                     "macro files, or Quillets' names for their files (default: every file KEYFILES matches)");
  s.lint->add_flag("--explain", s.explain, "also print each file's compiled form, parenthesised");
  s.lint->add_flag("--werror", s.werror, "warnings count as errors for the exit status");
  AddFormatOption(s.lint, &s.options.format, Forms::TextJson);
  s.lint->footer(
      "Examples:\n  quillets --dir examples/bbs lint\n"
      "  quillets --dir examples/bbs lint --explain keys/lounge.mac");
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

// test's options of the coverage: the measure, its minimum, the suggested cases.
void AddTestCoverage(CommandWords& s) {
  s.test
      ->add_flag("--coverage", s.measure,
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
  s.test
      ->add_option_function<std::string>(
          "--coverage-min",
          [&s](const std::string& text) {
            s.coverage.report = true;
            ReadPercent(text, &s.coverage.minimum);
          },
          "with --coverage: exit 1 when the share covered is below PERCENT")
      ->check(PercentCheck("--coverage-min"))
      ->option_text("PERCENT");
  s.test->add_flag("--suggest", s.coverage.suggest,
                   "with the coverage by independent effect: for each term not covered, a ready case "
                   "line that would show it beside a case of the file, with the answer the rule "
                   "gives today for you to confirm; where no user of the board fits, which user is "
                   "missing");
  s.test
      ->add_option("--write", s.coverage.write,
                   "with --suggest: append the suggested cases to FILE, a file of suggested cases "
                   "of its own (never one of the expectation files)")
      ->option_text("FILE");
}

// test's options of the mutants: the run, its minimum score, the listing.
void AddTestMutation(CommandWords& s) {
  s.test->add_flag("--mutate", s.coverage.mutate,
                   "also run the cases against mutants of each rule they test (a comparison turned to "
                   "its neighbour, a literal one up or down, AND and OR swapped, a term replaced by 1 "
                   "and by 0, NOT put before a term or taken away), each compiled through the module; "
                   "a mutant no case kills is proved equivalent (not counted) or live, with a case "
                   "that kills it, or unknown; the score is killed over the mutants not equivalent");
  s.test
      ->add_option_function<std::string>(
          "--mutate-min",
          [&s](const std::string& text) {
            s.coverage.mutate = true;
            ReadPercent(text, &s.coverage.mutateMinimum);
          },
          "with --mutate: exit 1 when the score is below PERCENT")
      ->check(PercentCheck("--mutate-min"))
      ->option_text("PERCENT");
  s.test->add_flag("--verbose", s.coverage.verbose,
                   "with --mutate: list every mutant, the killed and the equivalent ones too");
}

void AddTest(CLI::App& app, CommandWords& s) {
  s.test =
      app.add_subcommand("test", std::string("runs expectation files: one case a line, ") + kCaseGrammar +
                                     ", # starts a comment; a case passes only on a check that met no error and "
                                     "answered as expected (ERROR: the check locks because of an error); a word that "
                                     "names nothing on the board is an error of the file (exit 2) before any case "
                                     "runs; prints each failing case with its explanation, then \"N passed, M "
                                     "failed\"; exit 1 on any failure");
  s.test->add_option("files", s.files, "expectation files (default: every *.test beside the macro files)");
  AddTestCoverage(s);
  AddTestMutation(s);
  AddFormatOption(s.test, &s.options.format, Forms::TextJsonJunit);
  s.test->footer(
      "Example:\n  quillets --dir examples/bbs test\n"
      "  quillets --dir examples/bbs test --coverage-min 90\n"
      "  quillets --dir examples/bbs test --suggest --write keys/suggested.test\n"
      "  quillets --dir examples/bbs test --mutate --mutate-min 80 --format junit\n"
      "A case (Alice passes NIGHT on Saturday at 23:00):\n  NIGHT  Alice  1995-03-18 23:00  PASS   # Saturday night");
}

void AddPreview(CLI::App& app, CommandWords& s) {
  s.preview = app.add_subcommand("preview",
                                 "who gains and who loses the Quillet of FILE if CANDIDATE replaces it: every "
                                 "user's answer now and after, then +N gain and -M lose; then every Quillet "
                                 "that tests it, directly or through others, with its own gains and losses at "
                                 "the same moments; writes nothing into the host directory");
  s.preview->add_option("file", s.file, "the macro file of the Quillet (e.g. keys/adult.mac), or the Quillet's name")
      ->required();
  s.preview->add_option("candidate", s.candidate, "the new text's file; - or none for standard input");
  s.preview->add_option("--at", s.moments,
                        "moments \"YYYY-MM-DD[ HH:MM[:SS]]\" to compare at (default: the host's moment)");
  s.preview->add_flag("--week", s.week, "compare at every hour of the seven days from the host's day, from 00:00");
  AddFormatOption(s.preview, &s.options.format, Forms::TextCsvJson);
  s.preview->footer("Example:\n  echo '$AGE >= 21' | quillets --dir examples/bbs preview keys/adult.mac");
}

void AddAnalyze(CLI::App& app, CommandWords& s) {
  s.analyze = app.add_subcommand("analyze",
                                 "decides for every possible user and moment what each Quillet can answer: \"can "
                                 "pass and can lock\" (with one example of each), \"never passes\", \"always "
                                 "passes\", or \"unknown\" with the reason; also each dead term (one that changes "
                                 "no answer) as FILE:LINE:COLUMN. Every example is checked through the module; exit 3 "
                                 "if the module disagrees");
  s.analyze->add_option("targets", s.targets,
                        "macro files, keys (QL_ADULT) or Quillets' names (default: every Quillet)");
  AddFormatOption(s.analyze, &s.options.format, Forms::TextJson);
  s.analyze->footer(
      "Example:\n  quillets --dir examples/bbs analyze\n"
      "  quillets --dir examples/bbs analyze QL_NIGHT --format json");
}

void AddWhen(CLI::App& app, CommandWords& s) {
  s.when = app.add_subcommand("when",
                              "the moments of a week at which KEY passes for USER as the board holds them, as "
                              "ranges per day, and the next moment the answer changes after the host's moment; "
                              "exact, minute by minute, birthdays included");
  s.when->add_option("user", s.user, "a user's name (ignoring case) or number")->required();
  s.when->add_option("key", s.key, "a key (QL_NIGHT) or a Quillet's name (NIGHT)")->required();
  s.when->add_option("--from", s.from, "the first day \"YYYY-MM-DD\" (default: the host's day)");
  s.when->add_option("--to", s.to, "the last day \"YYYY-MM-DD\" (default: six days after --from)");
  AddFormatOption(s.when, &s.options.format, Forms::TextJson);
  s.when->footer("Example:\n  quillets --dir examples/bbs --now \"1995-03-15 14:30\" when Alice QL_NIGHT");
}

void AddDiff(CLI::App& app, CommandWords& s) {
  s.diff =
      app.add_subcommand("diff",
                         "compares two rules over every possible user and moment: \"equivalent\", or each "
                         "way they differ (\"NEW also admits ...\", \"NEW no longer admits ...\") in words "
                         "with one example checked through the module, and the Quillets that test OLD and "
                         "change with it; exit 0 equivalent, 1 they differ (as --fail-on counts), 2 error or a side "
                         "that does not compile (it would lock every user), 3 the module disagrees");
  s.diff->add_option("old", s.oldRule, "the old rule: a macro file, or a Quillet's key or name")->required();
  s.diff
      ->add_option("new", s.newRule,
                   "the new rule's macro file (or a Quillet's name, for its file); - for standard input")
      ->required();
  s.diff
      ->add_option_function<std::string>(
          "--fail-on",
          [&s](const std::string& text) {
            const std::string which = LowerCased(text);
            s.failOn = which == "widen" ? FailOn::Widen : which == "narrow" ? FailOn::Narrow : FailOn::Any;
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
  AddFormatOption(s.diff, &s.options.format, Forms::TextJson);
  s.diff->footer(
      "Examples:\n  quillets --dir examples/bbs diff keys/adult.mac /tmp/adult.mac\n"
      "  echo '$RPN $age 18 ge' | quillets --dir examples/bbs diff QL_ADULT -");
}

void AddFmt(CLI::App& app, CommandWords& s) {
  s.fmt = app.add_subcommand("fmt",
                             "prints each macro file's canonical text in its own form (infix: the reference's "
                             "words, one space around each operator, parentheses only where needed and around "
                             "every mix of AND and OR, broken before each top-level AND or OR past 100 columns; "
                             "RPN: $RPN and the words, one space apart); both texts are compiled through the "
                             "module first, and a file is refused when they differ or when lint finds an error "
                             "in it; exit 1 with --check when a file would change, 2 when one is refused");
  s.fmt->add_option("files", s.files, "macro files (default: standard input to standard output)");
  auto* check =
      s.fmt->add_flag("--check", s.check, "print a unified diff of each file that would change; change nothing");
  s.fmt->add_flag("--write", s.write, "replace each file that changes (at once, its mode kept)")->excludes(check);
  s.fmt->footer(
      "Examples:\n  quillets --dir examples/bbs fmt keys/night.mac\n"
      "  cd examples/bbs && quillets fmt --check keys/*.mac");
}

void AddConvert(CLI::App& app, CommandWords& s) {
  s.convert = app.add_subcommand("convert",
                                 "the same rule in the other form, formatted as fmt writes it: identical code "
                                 "words, or, where the forms have no common spelling for a word ($TIME, the case "
                                 "of a name), the same answers for every user and moment as diff decides; refused "
                                 "with the word that has no translation");
  s.convert->add_option("--to", s.form, "the form to write")->required()->check(CLI::IsMember({"infix", "rpn"}));
  s.convert->add_option("files", s.files, "macro files")->required();
  s.convert->add_flag("--write", s.write, "replace each file with its converted text (at once, its mode kept)");
  s.convert->footer(
      "Examples:\n  quillets --dir examples/bbs convert --to rpn keys/adult.mac\n"
      "  quillets --dir examples/bbs convert --to infix --write keys/regular.mac");
}

void AddInit(CLI::App& app, CommandWords& s) {
  s.init = app.add_subcommand("init",
                              "starts a new board in DIR (made if missing; refused unless empty): VE_VO.MCV with "
                              "every entry in its place, explained; users.json with Sysop, who holds the command "
                              "key, and two users; the Quillet ADULT in keys/adult.mac; an expectation file that "
                              "passes; a README on each file and field. lint, test, analyze and matrix pass on it");
  s.init->add_option("dir", s.file, "the new board's directory (taken from --dir, as every path)")->required();
  s.dirOption = app.get_option_no_throw("--dir");
  s.init->footer("Example:\n  quillets init myboard && quillets --dir myboard test");
}

void AddKeywords(CLI::App& app, CommandWords& s) {
  s.keywords = app.add_subcommand("keywords",
                                  "every word and symbol of both forms of the language, grouped, with what each "
                                  "reads or does and an example");
  AddFormatOption(s.keywords, &s.options.format, Forms::TextCsvJson);
  s.keywords->footer("Example:\n  quillets keywords");
}

}  // namespace

Commands::Commands(CLI::App& app) : state_(std::make_unique<State>()) {
  State& s = *state_;
  app.add_flag("--quiet", s.quiet, "print no start-up and load problems of the macro files on standard error");
  AddWhy(app, s);
  AddLint(app, s);
  AddTest(app, s);
  AddPreview(app, s);
  AddAnalyze(app, s);
  AddWhen(app, s);
  AddDiff(app, s);
  AddKeywords(app, s);
  AddInit(app, s);
  AddFmt(app, s);
  AddConvert(app, s);
}

Commands::~Commands() = default;

bool Commands::Parsed() const {
  const State& s = *state_;
  return s.why->parsed() || s.lint->parsed() || s.test->parsed() || s.preview->parsed() || s.keywords->parsed() ||
         s.analyze->parsed() || s.when->parsed() || s.diff->parsed() || s.fmt->parsed() || s.convert->parsed() ||
         s.init->parsed();
}

bool Commands::NeedsNoHost() const { return state_->keywords->parsed() || state_->init->parsed(); }
// fmt and convert refuse a file with lint's first error, and leave the
// board's other files alone.
bool Commands::Quiet() const {
  return state_->quiet || state_->lint->parsed() || state_->fmt->parsed() || state_->convert->parsed();
}

int Commands::Run() {
  State& s = *state_;
  if (s.why->parsed()) return RunWhy(s.user, s.key, s.options);
  if (s.lint->parsed()) return RunLint(s.files, s.explain, s.werror, s.options);
  if (s.test->parsed()) {
    if (!s.measure.empty() || s.coverage.suggest) s.coverage.report = true;
    s.coverage.decided = s.measure == "decided";  // "true" (the flag alone) or "effect": by independent effect
    return RunTest(s.files, s.options, s.coverage);
  }
  if (s.preview->parsed()) return RunPreview(s.file, s.candidate, s.moments, s.week, s.options);
  if (s.analyze->parsed()) return RunAnalyze(s.targets, s.options);
  if (s.when->parsed()) return RunWhen(s.user, s.key, s.from, s.to, s.options);
  if (s.diff->parsed()) return RunDiff(s.oldRule, s.newRule, s.options, s.failOn);
  if (s.fmt->parsed()) return RunFmt(s.files, s.check, s.write);
  if (s.convert->parsed()) return RunConvert(s.form, s.files, s.write);
  if (s.init->parsed()) {
    const bool given = s.dirOption != nullptr && s.dirOption->count() > 0;
    return RunInit(s.file, given ? s.dirOption->as<std::string>() : ".");
  }
  return RunKeywords(s.options);
}

}  // namespace workbench

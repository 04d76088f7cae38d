// `week` and `report` on the program's command line.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/common/program.h"
#include "app/workbench/picture.h"
#include "app/workbench/workbench.h"
#include "compiler/letter_case.h"

namespace workbench {

// Declares the week and report subcommands to the CLI11 parser and hands what was parsed to
// RunWeek or RunReport. The constructor binds the options to fields of State, the parse writes
// into those fields, and Run reads them, so the order is construct, parse, ask Parsed, then Run.
// The parser keeps pointers into State, which must therefore stay in place until the parse is
// over.
struct PictureCommands::State {
  CLI::App* week = nullptr;
  CLI::App* report = nullptr;
  std::string key, from, step = "60m", out;
  OutputFormat format = OutputFormat::Text;
  std::vector<std::string> users;
  std::string start;  // the directory the program was started in
};

PictureCommands::PictureCommands(CLI::App& app) : state_(std::make_unique<State>()) {
  State& s = *state_;
  std::error_code ignored;
  s.start = std::filesystem::current_path(ignored).string();
  s.week = app.add_subcommand("week",
                              "a grid of the seven days from the host's day by the hours of the day: for one "
                              "user whether KEY passes, for several (or every) user the count who pass; a "
                              "cell in which an answer changes inside it is marked");
  s.week->add_option("key", s.key, "a key (QL_NIGHT) or a Quillet's name (NIGHT)")->required();
  s.week->add_option("users", s.users, "users by name (ignoring case) or number, or all (default: every user)");
  s.week->add_option("--from", s.from, "the first day, YYYY-MM-DD (default: the host's day)")->option_text("DATE");
  s.week->add_option("--step", s.step, "a cell's length: 60m (the default; also 1h) or 30m")
      ->transform(CLI::Validator(
          [](std::string& step) {
            step = LowerCased(step);
            if (step == "60m" || step == "1h" || step == "30m") return std::string();
            return "--step " + step + ": give 60m (also 1h) or 30m";
          },
          "60m|30m"))
      ->option_text("60m|30m");
  AddFormatOption(s.week, &s.format, Forms::TextCsvJson);
  s.week->footer(
      "Examples:\n"
      "  quillets --dir examples/bbs week QL_NIGHT\n"
      "  quillets --dir examples/bbs week NIGHT Alice --from 1995-03-18 --step 30m\n"
      "  quillets --dir examples/bbs week QL_OFFICE all --format json");

  s.report = app.add_subcommand("report",
                                "one self-contained HTML page of the whole board: a summary of every Quillet "
                                "(verdict, who passes now, test coverage, lint) with a picture of which Quillets test "
                                "which, the matrix of users and Quillets at the host's moment (each cell opens its "
                                "explanation), every Quillet's text, compiled form and week, the lint findings, the "
                                "test results and the analysis; past 100 Quillets or 20,000 cells it shows the first "
                                "ones and says so");
  s.report
      ->add_option("--out", s.out,
                   "the file to write, new or regular and none of the board's (default: standard output)")
      ->option_text("FILE");
  s.report->footer("Example:\n  quillets --dir examples/bbs report --out board.html");
}

PictureCommands::~PictureCommands() = default;

bool PictureCommands::Parsed() const { return state_->week->parsed() || state_->report->parsed(); }

int PictureCommands::Run() {
  State& s = *state_;
  if (s.week->parsed()) {
    // The validator lets 60m, 1h and 30m through, so anything but 30m means an hour here.
    const int step = s.step == "30m" ? 30 : 60;
    return RunWeek(s.key, s.users, s.from, step, s.format);
  }
  // Reached whenever week was not parsed, so Parsed must have been true before Run is called.
  return RunReport(s.start, s.out);
}

}  // namespace workbench

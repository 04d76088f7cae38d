// `week` on the program's command line.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "app/program.h"
#include "app/workbench/picture.h"

namespace workbench {

struct PictureCommands::State {
  CLI::App* week = nullptr;
  std::string key, from, step = "60m", format = "text";
  std::vector<std::string> users;
};

PictureCommands::PictureCommands(CLI::App& app) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.week = app.add_subcommand(
      "week", "a grid of the seven days from the host's day by the hours of the day: for one "
              "user whether KEY passes, for several (or every) user the count who pass; a "
              "cell in which an answer changes inside it is marked");
  s.week->add_option("key", s.key, "a key (QL_NIGHT) or a Quillet's name (NIGHT)")->required();
  s.week->add_option("users", s.users,
                     "users by name (ignoring case) or number, or all (default: every user)");
  s.week->add_option("--from", s.from, "the first day, YYYY-MM-DD (default: the host's day)")
      ->option_text("DATE");
  s.week->add_option("--step", s.step, "a cell's length: 60m (the default; also 1h) or 30m")
      ->transform(CLI::IsMember({"60m", "1h", "30m"}, CLI::ignore_case))
      ->option_text("60m|30m");
  s.week->add_option("--format", s.format, "output: text (the default; also table), csv or json")
      ->transform(CLI::IsMember({"text", "table", "csv", "json"}, CLI::ignore_case))
      ->option_text("text|csv|json");
  s.week->footer(
      "Examples:\n"
      "  quillets --dir examples/bbs week QL_NIGHT\n"
      "  quillets --dir examples/bbs week NIGHT Alice --from 1995-03-18 --step 30m\n"
      "  quillets --dir examples/bbs week QL_OFFICE all --format json");

}

PictureCommands::~PictureCommands() = default;

bool PictureCommands::Parsed() const { return state_->week->parsed(); }

int PictureCommands::Run() {
  State& s = *state_;
  const int step = s.step == "30m" ? 30 : 60;
  const std::string format = s.format == "table" ? "text" : s.format;
  return RunWeek(s.key, s.users, s.from, step, format);
}

}  // namespace workbench

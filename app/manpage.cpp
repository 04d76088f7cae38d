// The manual page quillets.1, written from the same help texts that --help
// and each command's --help show, so that the two cannot say different
// things.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>
#include <string>

#include "app/serve.h"

namespace {

// A text as roff shows it literally: backslashes doubled, a leading dot or
// quote escaped, hyphens as minus signs so that options can be searched for.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (lineStart && (c == '.' || c == '\'')) {
      out += "\\&";
      out += c;
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// A footer of examples as a literal block: CLI11 footers are preformatted.
void Footer(std::ostringstream& page, const CLI::App& app) {
  const std::string footer = app.get_footer();
  if (footer.empty()) return;
  page << ".PP\n.nf\n" << Roff(footer) << "\n.fi\n";
}

std::string OptionLabel(const CLI::Option& option) {
  std::string label = option.get_name(false, true);
  if (option.get_items_expected_max() > 0 && option.nonpositional()) {
    const std::string& text = option.get_option_text();
    label += " " + (text.empty() ? std::string("VALUE") : text);
  }
  return label;
}

// Options of a command, then its operands; the help flag is left out.
void Options(std::ostringstream& page, const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option == app.get_help_ptr() || option->get_group().empty()) continue;
    page << ".TP\n.B "
         << Roff(option->get_positional() && !option->nonpositional() ? option->get_name(true) : OptionLabel(*option))
         << "\n"
         << Roff(option->get_description()) << "\n";
  }
}

}  // namespace

int PrintManPage(const CLI::App& app) {
  std::ostringstream page;
  page << ".TH QUILLETS 1 \"\" \"quillets " << QUILLETS_VERSION << "\" \"User Commands\"\n"
       << ".SH NAME\nquillets \\- " << Roff("a bulletin-board host for the VE_VO module") << "\n"
       << ".SH SYNOPSIS\n.B quillets\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n"
       << ".SH DESCRIPTION\n"
       << Roff(app.get_description()) << "\n";
  Footer(page, app);
  page << ".SH OPTIONS\n";
  Options(page, app);
  page << ".SH COMMANDS\n";
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_group().empty()) continue;  // hidden, as this one
    page << ".SS " << Roff(command->get_name()) << "\n" << Roff(command->get_description()) << "\n";
    Options(page, *command);
    Footer(page, *command);
  }
  page << ".SH EXIT STATUS\n"
          "0 on success; 2 for every error of the host, reported as one line on standard error; "
          "commands that answer yes or no say how they use 1.\n"
          ".SH ENVIRONMENT\n.TP\n.B NO_COLOR\n"
          "when set and not empty, PASS and LOCK are never coloured (they are coloured only on a "
          "terminal).\n"
          ".SH FILES\n.TP\n.B VE_VO.MCV\nthe module's options, in the host directory\n"
          ".TP\n.B users.json\nthe user database, in the host directory\n"
          ".TP\n.B audit.log\nthe audit trail, appended to in the host directory\n"
          ".SH SEE ALSO\n"
          "docs/workbench.md (every workbench command), docs/host.md (the host's own commands, "
          "its files and how paths are read), docs/reference.md (the language, the user database "
          "and every message) and docs/writing\\-quillets.md (a tutorial) in the source tree.\n";
  std::fputs(page.str().c_str(), stdout);
  return 0;
}

// What analyze, when, diff and lint's analysis notes share: the board and
// the host as the analysis reads them, examples checked through the module,
// and the terms of a Quillet placed in its text.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/session.h"
#include "app/analysis/analysis.h"
#include "app/workbench/dump.h"
#include "app/workbench/loads.h"

namespace workbench {

// The exit status of a command whose analysis the module contradicted: our
// bug, said loudly.
constexpr int EXIT_DISAGREE = 3;

inline constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// ---- The board and the host, for the analysis ------------------------------

// The board of a dump, each Quillet faulty as the module holds it.
void BoardOfDump(const Session& session, const ModuleDump& dump, analysis::Board* board);
// The board as the module holds it now.
bool ReadBoard(const Session& session, analysis::Board* board, std::string* error);
// The host's clock, to the minute.
analysis::Moment HostMomentNow();
// "1995-03-15 14:30 (Wed)".
std::string MomentWords(const analysis::Moment& m);
// The board's user of that number, as the analysis reads users.
analysis::User UserOf(int16_t number);
// The users.json fields of a user that differ from the defaults.
nlohmann::json UserJson(const analysis::User& u);
// The module's answer for the user at the moment: the user is added to the
// host for the check (after the board's own users), and the clock set.
bool ModuleAnswer(const Session& session, const analysis::User& u, const analysis::Moment& m, const std::string& key);

// ---- Examples ----------------------------------------------------------------

// A user and moment the analysis gives, with both answers.
struct Example {
  analysis::User user;
  analysis::Moment moment;
  bool expected = false;  // the analysis' answer
  bool module = false;    // the module's
};
// The user and moment of a world the analysis found, with the module's answer
// for key there beside the analysis' expected one.
Example MakeExample(const Session& session, const analysis::World& world, bool expected, const std::string& key);
// An example in words, and as JSON.
std::string ExampleText(const Example& e);
nlohmann::json ExampleJson(const Example& e);
// Said on standard error whenever the module and the analysis disagree.
void Disagreement(const std::string& key, const Example& e);

// ---- Terms placed in the text --------------------------------------------------

// The offset of the code word at index at: the operand or operator token it came from.
size_t CodeOffset(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code, size_t at);
// The text of a term as the sysop wrote it, from its first word to its last,
// with parentheses that open or close outside it left out; "" when unknown.
std::string TermSource(const HostSetup& setup, const std::string& text, const std::vector<int32_t>& code, size_t first,
                       size_t last);

// A term that changes no answer, as its Quillet's text has it.
struct DeadTerm {
  std::string text;
  int replacedBy = 0;
  size_t offset = std::string::npos;
};
// "the term `...` is dead: ...".
std::string DeadWords(const DeadTerm& d);

}  // namespace workbench

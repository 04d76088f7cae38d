// The sysop's workbench: why, lint, test, preview and keywords, and the
// start-up problem lines.
//
// Every command takes its facts from the loaded module: the audit entries and
// console lines it wrote during a load or a check (as the host records them),
// what "/qlload dump" shows, the debug trace of one check, and the answers of
// key checks. The code words are read back with the opcode table the module is
// built from. The module is reached only through the host, as any board
// reaches it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/common/command_line.h"
#include "app/workbench/module_view.h"
#include "compiler/compiler.h"

namespace CLI {
class App;
}

namespace workbench {

// ---- Records around one load or one check -----------------------------------

// (ModuleEntry, what the module wrote, is module_view.h's.)
// Runs what with the host's records on and gives what the module wrote
// meanwhile, in order (console lines after the audit entries written before
// them). With quiet, nothing reaches the audit file, the console or standard
// output while it runs: the workbench's own loads and checks are no board
// events.
std::vector<ModuleEntry> Record(bool quiet, const std::function<void()>& what);
// What the host recorded from the given positions of its audit and console
// records on.
std::vector<ModuleEntry> EntriesSince(size_t audit, size_t console);

// ---- What the module holds ----------------------------------------------------

// "/qlload dump" read back: every Quillet in registry order and the string
// stack.
struct ModuleDump {
  std::vector<CompiledQuillet> quillets;
  std::vector<std::string> strings;
  // Ignoring case; the first of a name in registry order. Found through an
  // index, made at the first search after the Quillets changed.
  const CompiledQuillet* Find(const std::string& name) const;
  // The Quillets' names, in registry order.
  std::vector<std::string> Names() const;

 private:
  mutable std::unordered_map<std::string, size_t> index_;  // upper-case name -> position
  mutable size_t indexed_ = 0;                              // Quillets in the index
};

// The keys the users hold and their classes, gathered once from the host:
// each distinct (ignoring case) in the spelling first met, with a set to
// find one by.
struct BoardNames {
  std::vector<std::string> keys, classes;
  bool HoldsKey(const std::string& key) const;    // some user holds it, ignoring case
  bool HasClass(const std::string& name) const;   // some user has it, ignoring case
  std::unordered_set<std::string> keySet, classSet;  // upper case
};
const BoardNames& UserNames();
bool ReadDump(ModuleDump* dump, std::string* error);

// Offers a line to the module as the host's console user, who holds the
// command key; quiet. Gives the sends.
std::vector<std::string> SysopLine(const std::string& line);

// ---- Loads --------------------------------------------------------------------

// A problem the module reported during one load, placed in the file.
struct Problem {
  std::string message;  // the module's own text
  std::string token;    // for an RPN skip: the token, as the module printed it
  int line = 0;         // 0: no place in the text
  int column = 0;
  size_t offset = std::string::npos;  // the place as an offset in the text
  bool warning = false; // a console warning ("Processing as a key"), no error
};

// One load of one macro file as the module reported it.
struct Load {
  std::string path;     // as handed to the module
  std::string quillet;  // the Quillet's name, "" when none was made
  // The text the module compiled (at most 2047 bytes), read only for a load
  // that reported a problem, to place it: start-up neither reads every file
  // twice nor holds every text. TextOf gives any load's text.
  std::string problemText;
  bool textRead = false;  // problemText holds the text
  bool opened = true;
  std::vector<Problem> problems;
  std::vector<ModuleEntry> entries;
};
// The text of a load: as read for it, or read now.
std::string TextOf(const Load& load);

// Bytes of a macro file that the module compiles: its read buffer but the
// closing zero.
constexpr size_t MACRO_TEXT_LIMIT = MACRO_BUFFER_SIZE - 1;

// The text of a macro file as the module reads it: its first 2047 bytes, up to
// the first zero byte. Nothing past them is read; *fullSize is the file's size.
std::string MacroText(const std::string& path, bool* opened, size_t* fullSize);
// Reads an open file to its end, but no more than `limit` bytes: false when
// it holds more, so that no input makes the workbench hold more than it
// can use. A failed read ends the text early, as the end of the file does.
bool ReadAtMost(FILE* file, size_t limit, std::string* text);
// "4 MiB", "64 KiB", "2047 bytes": a limit for a message.
std::string SizeText(size_t bytes);

// The tokens of an RPN text as the RPN compiler reads them, lower case, with
// their offsets; the "$RPN" header is dropped.
struct RpnToken {
  std::string text;
  size_t offset;
};
std::vector<RpnToken> RpnTokens(const std::string& text);
bool IsRpnText(const std::string& text);  // begins with "$RPN"
// 1-based line and column of the 0-based offset in text.
void LineColumn(const std::string& text, size_t offset, int* line, int* column);

// Splits what the module wrote during one or more loads of the given files (in
// the order they were loaded) into one Load each.
std::vector<Load> SplitLoads(const std::vector<ModuleEntry>& entries,
                             const std::vector<std::string>& paths);

// Loads one file through "/qlload PATH", quietly, and reports the load.
Load LoadOne(const std::string& path);

// The files the module loads at start-up, in its order: KEYFILES searched
// through the host, each found name behind the directory part.
std::vector<std::string> KeyFiles();

// The start-up's loads, recorded while the module started.
struct Startup {
  std::vector<Load> loads;
  // The file a Quillet was last loaded from, or "". Found through an index,
  // made at the first search after the loads changed.
  std::string FileOf(const std::string& quillet) const;
  const Load* LoadOf(const std::string& quillet) const;

 private:
  mutable std::unordered_map<std::string, size_t> last_;  // upper-case Quillet -> its last load
  mutable size_t indexed_ = 0;                            // loads in the index
};
extern Startup StartupLoads;

// ---- Code words read back -----------------------------------------------------

// What an opcode is, from the opcode table.
struct OpcodeFacts {
  const char* name;      // "OP_GT"; null for a value that is no opcode
  int pops;              // values taken from the stack
  int pushes;            // values put on it
  bool operand;          // the next word is its operand
};
OpcodeFacts FactsOf(int32_t word);

// An expression rebuilt from code words.
struct Node {
  int32_t word = 0;        // the opcode, or 0 for a missing operand
  int32_t operand = 0;     // literal of OP_PUSHNUM, string index for a name test
  size_t at = 0;           // index of the opcode's code word
  std::vector<int> kids;   // operand nodes, left to right
};
struct Expression {
  std::vector<Node> nodes;
  std::vector<int> roots;       // what the program leaves, bottom first
  std::vector<size_t> underflows;  // code word indices that popped an empty stack
  std::vector<size_t> strays;      // words that are no opcode
  int missing = 0;              // operands that were not there
};
Expression Rebuild(const std::vector<int32_t>& code);
// The fully parenthesised infix text of a node; names from the string stack.
std::string Render(const Expression& e, int node, const std::vector<std::string>& strings);
std::string RenderAll(const Expression& e, const std::vector<std::string>& strings);
// The infix spelling of an operator or a fact ("AND", ">=", "$AGE", "$KEY_").
std::string Spelling(int32_t word);

// The Quillets a Quillet's program tests by their keys ($KEY_QL_...), in
// code order, as the dump names them; a key of no Quillet is left out, or
// with absentToo given as the name after the prefix, in capitals.
std::vector<std::string> TestedQuillets(const CompiledQuillet& quillet, const ModuleDump& dump,
                                        bool absentToo = false);

bool IsComparison(int32_t word);
bool IsFact(int32_t word);        // plain system variable
bool IsNameTest(int32_t word);    // SV_CLASS .. SV_PPAGENAME

// ---- Explaining one check ------------------------------------------------------

struct CheckTrace;
struct Step {
  size_t at = 0;                 // code word index
  int32_t word = 0;
  bool pushed = false;
  int32_t value = 0;             // what it pushed
  std::vector<std::string> errors;  // audit errors while it ran
  std::vector<std::unique_ptr<CheckTrace>> nested;
};
struct CheckTrace {
  std::string key;
  std::string quillet;  // "" when no Quillet has the name
  bool ran = false;
  bool remembered = false;  // answered earlier in the same outermost check: not run again
  std::vector<Step> steps;
  std::vector<std::string> errors;  // before the run and after the last step
  int answer = 0;
};

// The host's key check of key for user with the debug trace on, read back.
// Nothing of it reaches the audit file.
// The dump is the module as the check finds it (read once by the caller,
// however many checks it traces).
std::unique_ptr<CheckTrace> TraceCheck(int16_t user, const std::string& key, int* answer,
                                       const ModuleDump& dump);

// A module error met in a check, in plain words; quillet is the Quillet the
// check ran, to name its load's own error.
std::string PlainError(const std::string& error, const std::string& quillet);

// The explanation of a check as text lines and as JSON text.
// A term that decided a check, and the value it decided with.
struct TermOutcome {
  std::string quillet;
  size_t term = 0;  // its place among TermNodes of the Quillet's program
  bool value = false;
};
struct Explanation {
  std::vector<std::string> lines;
  std::string json;                   // a JSON object
  std::vector<TermOutcome> decided;   // of this check and those inside it
};
Explanation Explain(int16_t user, const std::string& key, const ModuleDump& dump);
// The terms of a program as why shows them: the operands of AND, OR and NOT
// (and the top), in code order.
std::vector<int> TermNodes(const Expression& e);

// ---- Coverage of a test run ----------------------------------------------------

// Each term of each Quillet, and whether a case saw it decide at 1 and at 0.
struct TermCoverage {
  std::string term;  // as why shows it
  int line = 0;      // in the Quillet's file; 0 where it cannot be placed
  int column = 0;
  bool atOne = false, atZero = false;
};
struct QuilletCoverage {
  std::string quillet, file;
  std::vector<TermCoverage> terms;
  int Covered() const;  // outcomes seen, two for each term
  int Total() const { return 2 * static_cast<int>(terms.size()); }
};
std::vector<QuilletCoverage> CoverageOf(const ModuleDump& dump, const std::vector<TermOutcome>& seen);
// The share of outcomes seen, in percent; 100 when there are none.
double CoveredPercent(const std::vector<QuilletCoverage>& coverage);
// Text lines: one per Quillet, one per term outcome no case saw, the total.
std::vector<std::string> CoverageLines(const std::vector<QuilletCoverage>& coverage);
// The same as a JSON object, as text.
std::string CoverageJson(const std::vector<QuilletCoverage>& coverage, double minimum);

// ---- Names --------------------------------------------------------------------

std::string Upper(std::string text);
bool SameText(const std::string& a, const std::string& b);
// The closest of the candidates by edit distance, or "" when none is close.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates);
// The key a test case or a command names: a key with the prefix, or a
// Quillet's name, which gets the prefix.
std::string KeyFor(const std::string& word, const ModuleDump& dump);
// The host's moment, "YYYY-MM-DD HH:MM", with ":SS" when its seconds are not
// 0: as the clock was fixed (--now, a case's moment), or the real time.
std::string MomentText();
std::string ShownMoment(const std::tm& moment);
// Fixes the host's clock, keeping the moment for MomentText; UseRealClock
// returns to the real time.
void SetClock(const std::tm& moment);
void UseRealClock();
// A text for the terminal, its control bytes escaped as the host shows them
// ("\t", "\x1b"), so that no file or name can drive the terminal.
std::string Shown(const std::string& text);

// The closest spelling of the language (infix, or RPN) to a word that is
// none ("$CREDIT": "$CREDITS"; "$CLAS_SYSOP": "$CLASS_SYSOP"; RPN "ande":
// "and"), or "" for a word of the language or one close to none.
std::string ClosestWord(const std::string& word, bool rpn);
// The word of a text around an offset: letters, digits and _, with a $ in
// front when one stands there.
std::string WordAt(const std::string& text, size_t offset);
// "did you mean X?" for the word a load problem stands at, or "".
std::string ProblemHint(const Load& load, const Problem& problem);

// ---- Output -------------------------------------------------------------------

struct Options {
  OutputFormat format = OutputFormat::Text;
};

// What every workbench command's help says of the board's files.
inline constexpr const char* kLeavesTheBoardAlone =
    "Writes nothing to the board's audit trail or console unless --audit or --console is given.";

// The commands, added to the program's command line.
class Commands {
 public:
  explicit Commands(CLI::App& app);
  ~Commands();
  // A workbench command was given.
  bool Parsed() const;
  // It needs no host directory (keywords).
  bool NeedsNoHost() const;
  // No start-up problem lines: quiet, or lint, which reports them itself.
  bool Quiet() const;
  int Run();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The host's moment as --now gave it ("" for the real clock), to return to
// after a case of its own moment.
void SetHostMoment(const std::string& now);
void RestoreHostMoment();
// Whether problem lines are printed, and the audit file they point to (as
// given on the command line; "" is audit.log in the host directory); with
// audited false the module's entries go to no audit trail.
void SetProblemReports(bool quiet, const std::string& auditPath, bool audited);
// Places what the module wrote during start-up in its files.
void CollectStartup();
// After start-up: one line per problem on standard error, then where the
// audit trail is. Nothing when there was none.
void PrintStartupProblems();
// The same for some loads.
void PrintLoadProblems(const std::vector<Load>& loads, const std::string& auditPath);
// "FILE (QUILLET): message token (line L, column C): what follows".
std::string ProblemLine(const Load& load, const Problem& problem);
// Offers a console line to the module as user's; after a load, prints its
// problems. Gives what HostOfferCommand gives.
int OfferConsoleLine(int16_t user, const std::string& line);
// The Quillets in registry order, as the module lists them; false with one
// line in *error when the module does not answer.
bool ListQuillets(std::vector<std::string>* names, std::string* error);

int RunWhy(const std::string& user, const std::string& key, const Options& options);
int RunLint(const std::vector<std::string>& files, bool explain, bool werror,
            const Options& options);
// The one spelling of a test case's grammar, in help texts and errors.
inline constexpr const char* kCaseGrammar =
    "KEY-OR-QUILLET USER [YYYY-MM-DD[ HH:MM[:SS]]] PASS|LOCK|ERROR";
// test --coverage and --coverage-min: minimum below 0 sets no bar.
struct CoverageGoal {
  bool report = false;
  double minimum = -1;
};
int RunTest(const std::vector<std::string>& files, const Options& options,
            const CoverageGoal& coverage = CoverageGoal{});
int RunPreview(const std::string& file, const std::string& candidate,
               const std::vector<std::string>& moments, bool week, const Options& options);
int RunKeywords(const Options& options);
// What the analysis finds in a Quillet for lint: that it never or always
// passes, with the likely cause, and its dead terms; each placed in the text.
struct AnalysisNote {
  size_t offset = std::string::npos;
  std::string message;
};
// The board read once for them.
class BoardAnalysis {
 public:
  // The board as the dump shows it; a Quillet's last load among loads (else
  // at start-up) tells whether it compiled.
  BoardAnalysis(const ModuleDump& dump, const std::vector<Load>& loads);
  ~BoardAnalysis();
  std::vector<AnalysisNote> Notes(const std::string& quillet, const std::string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
int RunAnalyze(const std::vector<std::string>& targets, const Options& options);
int RunWhen(const std::string& user, const std::string& key, const std::string& from,
            const std::string& to, const Options& options);
int RunDiff(const std::string& oldRule, const std::string& newRule, const Options& options);

}  // namespace workbench

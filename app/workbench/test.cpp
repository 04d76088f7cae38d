// test: expectation files run as a suite. One case a line, as kCaseGrammar
// spells it:
//
//   KEY-OR-QUILLET  USER  [YYYY-MM-DD[ HH:MM[:SS]]]  PASS|LOCK|ERROR   # comment
//
// A word with the key prefix is a key; a Quillet's name gets the prefix; any
// other word is a plain key some user holds. A word that names nothing on the
// board is an error of the file, found before any case runs. A user whose
// name has blanks is written in double quotes. Without a moment the case runs
// at the host's moment (--now, or the real clock). A case passes only on a
// check that met no error and answered as expected; ERROR expects the check
// to lock because of an error.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/common/format.h"
#include "app/common/names.h"
#include "app/common/common.h"
#include "app/workbench/board_names.h"
#include "app/workbench/clock.h"
#include "app/workbench/commands.h"
#include "app/workbench/coverage.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/junit.h"
#include "app/workbench/keys.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/mutate.h"
#include "app/workbench/records.h"
#include "app/workbench/results.h"
#include "compiler/letter_case.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

using nlohmann::json;

// The most test reads of one expectation file: some 150,000 cases of the
// usual length, so that no file can make it hold more than a board needs.
constexpr size_t kExpectationLimit = size_t{4} << 20;

struct Case {
  std::string file;
  int line = 0;
  std::string key, user, moment;  // moment "" for the host's
  std::string expected;           // PASS, LOCK or ERROR
};

// The words of a line up to its comment; "..." holds blanks.
bool Words(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        *error = "a quote is not closed";
        return false;
      }
      words->push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      const size_t end = line.find_first_of(" \t\r#", i);
      words->push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return true;
}

// An example case from the board itself: its first Quillet and first user.
std::string ExampleCase(const ModuleDump& dump) {
  const std::string quillet = dump.quillets.empty() ? "ADULT" : dump.quillets.back().name;
  const HostUser* user = HostUserByNumber(0);
  std::string name = user != nullptr ? user->account.userid : "Sysop";
  if (name.find_first_of(" \t") != std::string::npos) name = "\"" + name + "\"";
  return quillet + " " + name + " PASS";
}

bool IsExpectation(const std::string& word) { return word == "PASS" || word == "LOCK" || word == "ERROR"; }

// What is wrong with the words of a case line, naming the bad word.
std::string LineProblem(const std::vector<std::string>& words) {
  if (words.size() < 3) return "a case has at least three words, " + std::to_string(words.size()) + " given";
  if (words.size() > 5) return "a case has at most five words, " + std::to_string(words.size()) + " given";
  const std::string& last = words.back();
  if (IsExpectation(UpperCased(last))) return "";
  const std::string close = Closest(last, {"PASS", "LOCK", "ERROR"});
  return "\"" + last + "\" is no expectation" + (close.empty() ? "" : " (did you mean " + close + "?)") +
         ": a case ends with PASS, LOCK or ERROR";
}

bool ReadCases(const std::string& path, const ModuleDump& dump, std::vector<Case>* cases, std::string* error) {
  FILE* file = HostOpenFile(path.c_str(), "rt");
  if (file == nullptr) {
    *error = NoFileMessage("the expectation file ", path, "a file beside the macro files");
    return false;
  }
  std::string text;
  const bool within = ReadAtMost(file, kExpectationLimit, &text);
  HostCloseFile(file);
  if (!within) {
    *error = path + ": the expectation file is larger than " + SizeText(kExpectationLimit) +
             ", the most test reads of one file; split its cases over several files";
    return false;
  }
  // An editor's UTF-8 byte-order mark is no part of the first case.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    std::vector<std::string> words;
    std::string problem;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (!Words(line, &words, &problem)) {
      *error = where + problem;
      return false;
    }
    if (words.empty()) continue;
    Case c;
    c.file = path;
    c.line = number;
    const std::string wrong = LineProblem(words);
    if (!wrong.empty()) {
      *error = where + wrong + "; give " + kCaseGrammar + ", e.g. " + ExampleCase(dump);
      return false;
    }
    c.key = words[0];
    c.user = words[1];
    c.expected = UpperCased(words.back());
    for (size_t w = 2; w + 1 < words.size(); ++w) c.moment += (c.moment.empty() ? "" : " ") + words[w];
    cases->push_back(c);
  }
  return true;
}

bool HasPrefix(const Session& session, const std::string& key) {
  const std::string& prefix = session.setup.keyPrefix;
  return StartsWithIgnoringCase(key, prefix);
}

// What a case's first word names on the board: "" when a Quillet or a key
// some user holds, else what is wrong, with the closest name.
std::string UnknownName(const Session& session, const std::string& word, const ModuleDump& dump) {
  auto hint = [](const std::string& close) { return close.empty() ? "" : " (did you mean " + close + "?)"; };
  if (HasPrefix(session, word)) {
    const std::string rest = word.substr(session.setup.keyPrefix.size());
    if (dump.Find(rest) != nullptr) return "";
    return "no Quillet is named " + rest + hint(Closest(rest, dump.Names()));
  }
  if (dump.Find(word) != nullptr || UserNames(session).HoldsKey(word)) return "";
  std::vector<std::string> names = dump.Names();
  names.insert(names.end(), UserNames(session).keys.begin(), UserNames(session).keys.end());
  return "no Quillet is named " + word + " and no user holds a key " + word + hint(Closest(word, names));
}

// The first error the module wrote during a check, in plain words; "" for
// none.
std::string FirstError(const Session& session, const std::vector<ModuleEntry>& entries, const std::string& key) {
  const std::string quillet = HasPrefix(session, key) ? UpperCased(key.substr(session.setup.keyPrefix.size())) : "";
  for (const ModuleEntry& entry : entries)
    if (IsModuleError(entry)) return PlainError(session, entry.detail, quillet);
  return "";
}

// The expectation files given, or every *.test beside the macro files.
bool ExpectationFiles(const Session& session, const std::vector<std::string>& files, std::vector<std::string>* paths,
                      std::string* error) {
  *paths = files;
  if (!paths->empty()) return true;
  const std::string dir = KeyFileDirectory(session.setup);
  *paths = ExpectationFilesBeside(session.setup);
  if (paths->empty())
    *error = "no expectation files *.test in " + (dir.empty() ? "the host directory" : dir) +
             "; write one beside the macro files (quillets test --help shows the format)";
  return !paths->empty();
}

// Every case is checked before any is run, so that a bad one stops the run
// with nothing half done: its key, its user (each case's in *users) and its moment.
bool CheckCases(const Session& session, const std::vector<Case>& cases, const ModuleDump& dump,
                std::vector<int16_t>* users, std::string* error) {
  for (const Case& c : cases) {
    int16_t user = 0;
    const std::string where = c.file + ":" + std::to_string(c.line) + ": ";
    const std::string unknown = UnknownName(session, c.key, dump);
    if (!unknown.empty()) {
      *error = where + unknown;
      return false;
    }
    if (!FindUser(c.user, &user, error)) {
      *error = where + *error;
      return false;
    }
    if (!c.moment.empty()) {
      if (!SetMoment(c.moment, error)) {
        *error = std::string(where).append("bad moment ").append(*error);
        return false;
      }
      RestoreHostMoment(session.setup);
    }
    users->push_back(user);
  }
  return true;
}

// What the cases gave, as they ran.
struct TestRun {
  int passed = 0, failed = 0;
  json list = json::array();                     // with --format json, each case
  std::set<std::string> covered;                 // the Quillets a case checked, upper-cased
  std::vector<TermOutcome> seen;                 // with --coverage=decided, the terms each case saw decide
  std::vector<CaseRun> runs;                     // with --coverage, each case as it ran
  std::vector<bool> ok;                          // each case passed
  std::vector<TestOutcome>* outcomes = nullptr;  // for a page: cases' outcomes, and nothing printed
  size_t keep = 0;                               // of them, the first this many passed and as many failed
  size_t keptPassed = 0, keptFailed = 0;
};

// The Quillet a key checks, as the module names it; "" for a plain key.
std::string QuilletOfKey(const Session& session, const std::string& key, const ModuleDump& dump) {
  if (!HasPrefix(session, key)) return "";
  const CompiledQuillet* q = dump.Find(key.substr(session.setup.keyPrefix.size()));
  return q != nullptr ? q->name : "";
}

// What the module answered a case.
struct CaseAnswer {
  std::string key;         // the key checked
  std::string moment;      // the host's moment of the check
  bool passed = false;     // the module's answer
  std::string got;         // PASS, LOCK, or ERROR for a lock because of an error
  std::string checkError;  // the check's first error, "" for none
  bool ok = false;         // the case passed
};

// The case's key checked for the user at the moment set now.
CaseAnswer CheckCase(const Session& session, const Case& c, int16_t user, const ModuleDump& dump) {
  CaseAnswer a;
  a.key = KeyFor(session, c.key, dump);
  a.moment = HostMomentText();
  int answer = 0;
  const std::vector<ModuleEntry> entries = Record(true, [&] { answer = HostCheckKey(user, a.key.c_str()); });
  a.checkError = FirstError(session, entries, a.key);
  a.passed = answer != 0;
  a.got = a.passed ? "PASS" : a.checkError.empty() ? "LOCK" : "ERROR";
  a.ok = a.got == c.expected && (a.checkError.empty() || c.expected == "ERROR");
  return a;
}

// The case as it ran, for the coverage.
CaseRun CaseRunOf(const Session& session, const Case& c, int16_t user, const ModuleDump& dump,
                  const CoverageGoal& coverage, const CaseAnswer& a) {
  CaseRun caseRun;
  caseRun.file = c.file;
  caseRun.line = c.line;
  caseRun.quillet = QuilletOfKey(session, a.key, dump);
  caseRun.user = user;
  caseRun.moment = a.moment;
  caseRun.passed = a.passed;
  // Only a case that passed shows anything; the terms' values are read
  // only where the coverage needs them.
  caseRun.clean =
      a.ok && a.checkError.empty() && !caseRun.quillet.empty() &&
      (!coverage.report || coverage.decided || RunTerms(session, user, a.key, caseRun.quillet, dump, &caseRun));
  if (!caseRun.clean) caseRun.terms.clear();
  return caseRun;
}

// The case's item of the JSON and JUnit forms.
json::object_t CaseItem(const Case& c, const CaseAnswer& a, const Explanation& why, OutputFormat format) {
  json::object_t item;
  item["file"] = c.file;
  item["line"] = c.line;
  item["key"] = a.key;
  item["user"] = c.user;
  item["moment"] = a.moment;
  item["expected"] = c.expected;
  item["got"] = a.got;
  item["error"] = a.checkError.empty() ? json(nullptr) : json(a.checkError);
  item["passed"] = a.ok;
  if (!a.ok && format == OutputFormat::Json) item["why"] = json::parse(why.json);
  if (format == OutputFormat::Junit) {
    item["case"] = c.key + " " + c.user + (c.moment.empty() ? "" : " " + c.moment) + " " + c.expected;
    item["why"] = why.lines;
  }
  return item;
}

// A failed case's lines of the text form, with its explanation.
void PrintFailure(const Case& c, const CaseAnswer& a, const Explanation& why) {
  std::printf("%s:%d: %s %s at %s: expected %s, got %s%s\n", HostEscapeText(c.file).c_str(), c.line,
              HostEscapeText(a.key).c_str(), HostEscapeText(c.user).c_str(), a.moment.c_str(), c.expected.c_str(),
              a.got.c_str(),
              a.checkError.empty() ? "" : HostEscapeText(" because of an error: " + a.checkError).c_str());
  for (const std::string& line : why.lines) std::printf("    %s\n", HostEscapeText(line).c_str());
}

// One case checked at its moment; a failing one is printed with its
// explanation (or, for JSON, kept in the run's list with every other).
void RunCase(const Session& session, const Case& c, int16_t user, const ModuleDump& dump, const Options& options,
             const CoverageGoal& coverage, TestRun* run) {
  std::string error;
  if (!c.moment.empty()) SetMoment(c.moment, &error);
  const CaseAnswer a = CheckCase(session, c, user, dump);
  if (HasPrefix(session, a.key)) run->covered.insert(UpperCased(a.key.substr(session.setup.keyPrefix.size())));
  (a.ok ? run->passed : run->failed) += 1;
  run->ok.push_back(a.ok);
  // What is built is what is printed: the JSON of a case only for JSON,
  // the explanation only for a case that failed.
  const bool decided = coverage.report && coverage.decided;
  const Explanation why = a.ok && !decided ? Explanation{} : Explain(session, user, a.key, dump);
  run->seen.insert(run->seen.end(), why.decided.begin(), why.decided.end());
  if (coverage.NeedsRuns()) run->runs.push_back(CaseRunOf(session, c, user, dump, coverage, a));
  if (run->outcomes != nullptr) {
    size_t& kept = a.ok ? run->keptPassed : run->keptFailed;
    if (kept++ < run->keep)
      run->outcomes->push_back(TestOutcome{c.file, c.line, a.key, c.user, a.moment, c.expected, a.got, a.checkError,
                                           a.ok, a.ok ? std::vector<std::string>{} : why.lines});
  } else if (options.format == OutputFormat::Json || options.format == OutputFormat::Junit) {
    run->list.push_back(CaseItem(c, a, why, options.format));
  } else if (!a.ok) {
    PrintFailure(c, a, why);
  }
  if (!c.moment.empty()) RestoreHostMoment(session.setup);
}

// What the run measured besides the cases.
struct Findings {
  std::vector<QuilletCoverage> decided;  // --coverage=decided
  std::vector<QuilletEffect> effects;    // --coverage
  std::vector<Suggestion> suggested;     // --suggest
  std::vector<QuilletMutants> mutants;   // --mutate
};

// Whether a case passes with the module as it is now.
bool CasePasses(const Session& session, const Case& c, int16_t user, const ModuleDump& dump) {
  std::string error;
  if (!c.moment.empty()) SetMoment(c.moment, &error);
  const std::string key = KeyFor(session, c.key, dump);
  int answer = 0;
  const std::vector<ModuleEntry> entries = Record(true, [&] { answer = HostCheckKey(user, key.c_str()); });
  const std::string checkError = FirstError(session, entries, key);
  if (!c.moment.empty()) RestoreHostMoment(session.setup);
  const std::string got = answer != 0 ? "PASS" : checkError.empty() ? "LOCK" : "ERROR";
  return got == c.expected && (checkError.empty() || c.expected == "ERROR");
}

const char* const kSuggestedHeader =
    "# Cases suggested by quillets test --suggest, each with the answer its rule gives today: confirm "
    "each answer before you keep the line.";

json SuggestionsJson(const std::vector<Suggestion>& suggested) {
  json list = json::array();
  for (const Suggestion& s : suggested) {
    json item{{"quillet", s.quillet}, {"term", s.term}, {"beside", s.beside.empty() ? json(nullptr) : json(s.beside)}};
    if (!s.line.empty()) {
      item["line"] = s.line;
      item["user"] = s.user;
      item["moment"] = s.moment;
      item["answer"] = AnswerWord(s.passes);
    } else {
      item["missing"] = s.missing;
      item["example"] =
          s.example.empty()
              ? json(nullptr)
              : json{{"user", json::parse(s.example)}, {"moment", s.moment}, {"answer", AnswerWord(s.passes)}};
    }
    list.push_back(item);
  }
  return list;
}

// Each suggestion as a line of the file of suggested cases: a case, or, for
// a user the board lacks, a comment.
std::string SuggestedLine(const Suggestion& s) {
  return s.line.empty() ? "# " + s.quillet + ": " + s.term + ": " + s.missing : s.line;
}

std::string SuggestedText(const std::vector<Suggestion>& suggested) {
  std::string text;
  for (const Suggestion& s : suggested) text += SuggestedLine(s) + "\n";
  return text;
}

// Appends the suggestions to their own file: never one of the run's
// expectation files, nor a file that does not begin as one of suggested
// cases.
bool WriteSuggestions(const std::string& path, const std::vector<std::string>& paths,
                      const std::vector<Suggestion>& suggested, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(HostResolvePath(path.c_str()), ec);
  for (const std::string& p : paths)
    if (fs::weakly_canonical(HostResolvePath(p.c_str()), ec) == target) {
      *error = "--write " + path +
               ": that is an expectation file of this run; give a file of its own for the "
               "suggested cases, e.g. keys/suggested.test";
      return false;
    }
  std::string existing;
  if (FILE* in = HostOpenFile(path.c_str(), "rb")) {
    ReadAtMost(in, kExpectationLimit, &existing);
    HostCloseFile(in);
  }
  if (!existing.empty() && existing.rfind(kSuggestedHeader, 0) != 0) {
    *error = "--write " + path +
             ": the file is not one of suggested cases (it does not begin with the line "
             "--suggest --write writes first); give a new file, or one that --suggest --write made, e.g. "
             "keys/suggested.test";
    return false;
  }
  FILE* out = HostOpenFile(path.c_str(), "ab");
  if (out == nullptr) {
    *error = "--write " + path + ": cannot write the file; give a path in a directory that exists";
    return false;
  }
  const std::string text = (existing.empty() ? std::string(kSuggestedHeader) + "\n" : "") + SuggestedText(suggested);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  HostCloseFile(out);
  if (!written) *error = "--write " + path + ": the file could not be written in full";
  return written;
}

// The counts, the Quillets no case checked and, with --coverage, each term's
// coverage; with --suggest the cases suggested; whether the share covered is
// below the minimum.
bool PrintSummary(const TestRun& run, const Findings& found, const ModuleDump& dump, const Options& options,
                  const CoverageGoal& coverage) {
  const bool decided = coverage.report && coverage.decided, effect = coverage.report && !coverage.decided;
  std::vector<std::string> uncovered;
  for (const CompiledQuillet& q : dump.quillets)
    if (run.covered.count(UpperCased(q.name)) == 0) uncovered.push_back(q.name);
  if (options.format == OutputFormat::Junit) {
    json figures{{"coverage", nullptr}, {"mutation", nullptr}};
    if (effect) figures["coverage"] = json::parse(EffectJson(found.effects, run.runs, coverage.minimum));
    if (decided) figures["coverage"] = json::parse(CoverageJson(found.decided, coverage.minimum));
    if (coverage.mutate) figures["mutation"] = json::parse(MutantJson(found.mutants, run.runs, coverage.mutateMinimum));
    std::printf("%s", JunitReport(run.list, figures, HostMomentText()).c_str());
  } else if (options.format == OutputFormat::Json) {
    json out;
    out["cases"] = run.list;
    out["passed"] = run.passed;
    out["failed"] = run.failed;
    out["uncovered"] = uncovered;
    if (decided) out["coverage"] = json::parse(CoverageJson(found.decided, coverage.minimum));
    if (effect) out["coverage"] = json::parse(EffectJson(found.effects, run.runs, coverage.minimum));
    if (coverage.suggest) out["suggested"] = SuggestionsJson(found.suggested);
    if (coverage.mutate) out["mutation"] = json::parse(MutantJson(found.mutants, run.runs, coverage.mutateMinimum));
    std::printf("%s\n", JsonText(out).c_str());
  } else {
    std::printf("%d passed, %d failed\n", run.passed, run.failed);
    if (!uncovered.empty()) {
      std::string names;
      for (const std::string& n : uncovered) names += " " + n;
      std::printf("no case for:%s\n", HostEscapeText(names).c_str());
    }
    if (decided)
      for (const std::string& line : CoverageLines(found.decided)) std::printf("%s\n", HostEscapeText(line).c_str());
    if (effect)
      for (const std::string& line : EffectLines(found.effects, run.runs))
        std::printf("%s\n", HostEscapeText(line).c_str());
    if (coverage.suggest && coverage.write.empty()) {
      std::printf(found.suggested.empty() ? "no case to suggest\n"
                                          : "suggested cases, each with the answer its rule gives today "
                                            "(confirm it before you keep the line):\n");
      for (const Suggestion& s : found.suggested) std::printf("%s\n", HostEscapeText(SuggestedLine(s)).c_str());
    }
  }
  const bool text = options.format == OutputFormat::Text;
  if (coverage.mutate && text)
    for (const std::string& line : MutantLines(found.mutants, run.runs, coverage.verbose))
      std::printf("%s\n", HostEscapeText(line).c_str());
  const double share = decided ? CoveredPercent(found.decided) : EffectPercent(found.effects);
  const bool below = coverage.report && coverage.minimum >= 0 && share < coverage.minimum;
  if (below && text) std::printf("coverage is below the minimum of %g%%\n", coverage.minimum);
  const bool weak =
      coverage.mutate && coverage.mutateMinimum >= 0 && MutationScore(found.mutants) < coverage.mutateMinimum;
  if (weak && text) std::printf("the mutation score is below the minimum of %g%%\n", coverage.mutateMinimum);
  return below || weak;
}

// The expectation files, their cases read and checked, and the users of the
// cases; false with the error test stops with.
bool ReadSuite(const Session& session, const std::vector<std::string>& files, ModuleDump* dump,
               std::vector<std::string>* paths, std::vector<Case>* cases, std::vector<int16_t>* users,
               std::string* error) {
  if (!ExpectationFiles(session, files, paths, error)) return false;
  if (!ReadDump(session.setup, dump, error)) return false;
  for (const std::string& path : *paths)
    if (!ReadCases(path, *dump, cases, error)) return false;
  return CheckCases(session, *cases, *dump, users, error);
}

}  // namespace

bool TestBoard(const Session& session, size_t coverageCases, size_t keep, TestReport* report, std::string* error) {
  ModuleDump dump;
  std::vector<Case> cases;
  std::vector<int16_t> users;
  if (!ReadSuite(session, {}, &dump, &report->files, &cases, &users, error)) return false;
  TestRun run;
  run.outcomes = &report->cases;
  run.keep = keep;
  CoverageGoal coverage;
  coverage.report = true;
  for (size_t i = 0; i < cases.size(); ++i)
    RunCase(session, cases[i], users[i], dump, Options{}, i < coverageCases ? coverage : CoverageGoal{}, &run);
  report->coverageCases = std::min(cases.size(), coverageCases);
  report->total = cases.size();
  report->passed = run.passed;
  report->failed = run.failed;
  for (const CompiledQuillet& q : dump.quillets)
    if (run.covered.count(UpperCased(q.name)) == 0) report->uncovered.push_back(q.name);
  report->coverage = EffectCoverage(session, dump, run.runs);
  return true;
}

int RunTest(const Session& session, const std::vector<std::string>& files, const Options& options,
            const CoverageGoal& coverage) {
  std::string error;
  if (coverage.suggest && coverage.decided)
    return ReportError(
        "--suggest finds the cases the coverage by independent effect misses; give --coverage, "
        "not --coverage=decided");
  if (!coverage.write.empty() && !coverage.suggest)
    return ReportError("--write " + coverage.write + " writes the suggested cases; give --suggest too");
  std::vector<std::string> paths;
  ModuleDump dump;
  std::vector<Case> cases;
  std::vector<int16_t> users;
  if (!ReadSuite(session, files, &dump, &paths, &cases, &users, &error)) return ReportError(error);

  TestRun run;
  for (size_t i = 0; i < cases.size(); ++i) RunCase(session, cases[i], users[i], dump, options, coverage, &run);
  Findings found;
  if (coverage.report && coverage.decided) found.decided = CoverageOf(session, dump, run.seen);
  if (coverage.report && !coverage.decided) found.effects = EffectCoverage(session, dump, run.runs);
  if (coverage.suggest) found.suggested = SuggestCases(session, dump, found.effects, run.runs);
  if (coverage.mutate) {
    found.mutants = Mutate(
        session, dump, run.runs, run.ok, [&](size_t i) { return CasePasses(session, cases[i], users[i], dump); },
        &error);
    if (!error.empty()) return ReportError(error);
  }
  if (!coverage.write.empty() && !WriteSuggestions(coverage.write, paths, found.suggested, &error))
    return ReportError(error);
  const bool below = PrintSummary(run, found, dump, options, coverage);
  if (!coverage.write.empty() && options.format == OutputFormat::Text)
    std::printf("%zu suggested %s appended to %s\n", found.suggested.size(),
                found.suggested.size() == 1 ? "case" : "cases", HostEscapeText(coverage.write).c_str());
  std::fflush(stdout);
  return run.failed > 0 || below ? 1 : 0;
}

}  // namespace workbench

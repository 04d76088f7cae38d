// preview: who gains and who loses a Quillet if a candidate text replaces
// it. Every user's answer is taken from the module before and after the
// candidate is loaded in its place; the candidate is loaded from a file of
// its own outside the host directory, and none of it reaches the audit trail.
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "app/common/format.h"
#include "app/common/common.h"
#include "app/workbench/clock.h"
#include "app/workbench/commands.h"
#include "app/workbench/dump.h"
#include "app/workbench/keys.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "app/workbench/problems.h"
#include "app/workbench/records.h"
#include "compiler/letter_case.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Moment {
  std::string text;  // "" for the host's own
  std::tm tm{};
};

// Every user's answer for key at each moment.
std::vector<std::vector<bool>> Answers(const std::string& key, const std::vector<Moment>& moments) {
  std::vector<std::vector<bool>> answers;
  const auto users = static_cast<int16_t>(HostUserCount());
  for (const Moment& moment : moments) {
    if (!moment.text.empty()) SetClock(moment.tm);
    std::vector<bool> row;
    Record(true, [&] {
      for (int16_t user = 0; user < users; ++user) row.push_back(HostCheckKey(user, key.c_str()) != 0);
    });
    answers.push_back(row);
  }
  return answers;
}

// ": Alice, Frank", or nothing for nobody.
std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? ": " : ", ") + name;
  return HostEscapeText(text);
}

// The most of a candidate that is read: far more than the module compiles
// (its first 2047 bytes), so that a long text still loads as the module
// would load it, and little enough that no input can exhaust the memory.
constexpr size_t kCandidateLimit = size_t{64} << 10;

// One key's answers now and with the candidate, compared at each moment.
struct Change {
  std::string quillet;
  std::string key;
  std::vector<std::string> through;                  // Quillets between it and the changed one, nearest it first
  std::vector<std::vector<bool>> before, after;      // by moment, then user
  std::vector<std::vector<std::string>> gain, lose;  // by moment
  std::vector<std::string> gainAll, loseAll;         // at any moment, first seen first
  std::set<std::string> gainSeen, loseSeen;          // the same, to find a name in
  int changed = 0;                                   // moments with a change
};

void AddOnce(std::vector<std::string>* names, std::set<std::string>* seen, const std::string& name) {
  if (seen->insert(name).second) names->push_back(name);
}

void Compare(Change* change) {
  const auto users = static_cast<int16_t>(HostUserCount());
  for (size_t m = 0; m < change->before.size(); ++m) {
    std::vector<std::string> gain, lose;
    for (int16_t u = 0; u < users; ++u) {
      const bool was = change->before[m][static_cast<size_t>(u)], is = change->after[m][static_cast<size_t>(u)];
      if (!was && is) gain.push_back(UserName(u));
      if (was && !is) lose.push_back(UserName(u));
    }
    for (const std::string& name : gain) AddOnce(&change->gainAll, &change->gainSeen, name);
    for (const std::string& name : lose) AddOnce(&change->loseAll, &change->loseSeen, name);
    if (!gain.empty() || !lose.empty()) ++change->changed;
    change->gain.push_back(gain);
    change->lose.push_back(lose);
  }
}

// Every Quillet that tests the changed one, directly or through others,
// nearest first: their answers may change with it.
std::vector<Change> Ripple(const Session& session, const std::string& changed, const ModuleDump& dump) {
  std::map<std::string, std::vector<std::string>> testedBy;
  for (const CompiledQuillet& q : dump.quillets)
    // A Quillet the candidate makes anew may be tested already.
    for (const std::string& tested : TestedQuillets(session, q, dump, true)) {
      std::vector<std::string>& by = testedBy[UpperCased(tested)];
      if (std::find(by.begin(), by.end(), q.name) == by.end()) by.push_back(q.name);
    }
  std::vector<Change> ripple;
  std::map<std::string, std::string> reachedFrom{{UpperCased(changed), ""}};
  std::vector<std::string> queue{changed};
  for (size_t next = 0; next < queue.size(); ++next)
    for (const std::string& tester : testedBy[UpperCased(queue[next])]) {
      if (!reachedFrom.emplace(UpperCased(tester), queue[next]).second) continue;
      queue.push_back(tester);
      Change change;
      change.quillet = tester;
      change.key = session.setup.keyPrefix + tester;
      for (std::string via = queue[next]; !SameIgnoringCase(via, changed); via = reachedFrom[UpperCased(via)])
        change.through.push_back(via);
      ripple.push_back(std::move(change));
    }
  return ripple;
}

// "tests ADULT", "tests ADULT through LOUNGE".
std::string HowItTests(const Change& change, const std::string& changed) {
  std::string text = "tests " + changed;
  for (size_t i = 0; i < change.through.size(); ++i)
    text += (i == 0 ? " through " : ", ") + change.through[change.through.size() - 1 - i];
  return text;
}

std::string Counted(size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

void PrintText(const std::vector<std::string>& at, const std::vector<Change>& changes) {
  const Change& main = changes[0];
  const auto users = static_cast<int16_t>(HostUserCount());
  const size_t ripple = changes.size() - 1;
  if (at.size() == 1) {
    size_t width = 4;
    for (int16_t u = 0; u < users; ++u) width = std::max(width, HostEscapeText(UserName(u)).size());
    std::printf("%s at %s, now and with the candidate:\n", HostEscapeText(main.key).c_str(), at[0].c_str());
    std::printf("%-*s  NOW   AFTER\n", static_cast<int>(width), "USER");
    for (int16_t u = 0; u < users; ++u) {
      const bool was = main.before[0][static_cast<size_t>(u)], is = main.after[0][static_cast<size_t>(u)];
      std::printf("%-*s  %s  %s%s\n", static_cast<int>(width), HostEscapeText(UserName(u)).c_str(), AnswerWord(was),
                  AnswerWord(is),
                  was == is ? ""
                  : is      ? "   gains"
                            : "   loses");
    }
    std::printf("+%zu gain%s\n-%zu lose%s\n", main.gain[0].size(), Names(main.gain[0]).c_str(), main.lose[0].size(),
                Names(main.lose[0]).c_str());
    for (size_t c = 1; c < changes.size(); ++c)
      std::printf("%s (%s)  +%zu gain%s  -%zu lose%s\n", HostEscapeText(changes[c].key).c_str(),
                  HostEscapeText(HowItTests(changes[c], main.quillet)).c_str(), changes[c].gain[0].size(),
                  Names(changes[c].gain[0]).c_str(), changes[c].lose[0].size(), Names(changes[c].lose[0]).c_str());
  } else {
    for (size_t m = 0; m < at.size(); ++m)
      for (const Change& change : changes) {
        if (change.gain[m].empty() && change.lose[m].empty()) continue;
        const std::string label = &change == &main ? "" : HostEscapeText(change.key) + "  ";
        std::printf("%s  %s+%zu gain%s  -%zu lose%s\n", at[m].c_str(), label.c_str(), change.gain[m].size(),
                    Names(change.gain[m]).c_str(), change.lose[m].size(), Names(change.lose[m]).c_str());
      }
    std::printf("%s changes at %d of %zu moments\n+%zu gain%s\n-%zu lose%s\n", HostEscapeText(main.key).c_str(),
                main.changed, at.size(), main.gainAll.size(), Names(main.gainAll).c_str(), main.loseAll.size(),
                Names(main.loseAll).c_str());
    for (size_t c = 1; c < changes.size(); ++c)
      std::printf("%s (%s) changes at %d of %zu moments  +%zu gain%s  -%zu lose%s\n",
                  HostEscapeText(changes[c].key).c_str(), HostEscapeText(HowItTests(changes[c], main.quillet)).c_str(),
                  changes[c].changed, at.size(), changes[c].gainAll.size(), Names(changes[c].gainAll).c_str(),
                  changes[c].loseAll.size(), Names(changes[c].loseAll).c_str());
  }
  if (ripple == 0) return;
  std::string moved;
  for (size_t c = 1; c < changes.size(); ++c)
    if (changes[c].changed > 0) moved += (moved.empty() ? ": " : ", ") + changes[c].quillet;
  size_t count = 0;
  for (size_t c = 1; c < changes.size(); ++c) count += changes[c].changed > 0 ? 1 : 0;
  std::printf("%s %s %s; %zu change%s with it%s\n", Counted(ripple, "Quillet").c_str(), ripple == 1 ? "tests" : "test",
              HostEscapeText(main.quillet).c_str(), count, count == 1 ? "s" : "", HostEscapeText(moved).c_str());
}

void PrintCsv(const std::vector<std::string>& at, const std::vector<Change>& changes) {
  PrintCsvRow({"key", "moment", "user", "now", "after"});
  const auto users = static_cast<int16_t>(HostUserCount());
  for (const Change& change : changes)
    for (size_t m = 0; m < at.size(); ++m)
      for (int16_t u = 0; u < users; ++u)
        PrintCsvRow({change.key, at[m], UserName(u), AnswerWord(change.before[m][static_cast<size_t>(u)]),
                     AnswerWord(change.after[m][static_cast<size_t>(u)])});
}

void PrintJson(const std::string& file, bool existed, const std::vector<std::string>& at,
               const std::vector<Change>& changes) {
  auto momentsOf = [&](const Change& change, bool rows) {
    json list = json::array();
    for (size_t m = 0; m < at.size(); ++m) {
      json item{{"moment", at[m]}, {"gain", change.gain[m]}, {"lose", change.lose[m]}};
      if (rows) {
        json users = json::array();
        for (int16_t u = 0; u < static_cast<int16_t>(HostUserCount()); ++u)
          users.push_back({{"user", UserName(u)},
                           {"now", AnswerWord(change.before[m][static_cast<size_t>(u)])},
                           {"after", AnswerWord(change.after[m][static_cast<size_t>(u)])}});
        item["users"] = users;
      }
      list.push_back(item);
    }
    return list;
  };
  const Change& main = changes[0];
  json out;
  out["quillet"] = main.quillet;
  out["file"] = file;
  out["existed"] = existed;
  out["moments"] = momentsOf(main, true);
  out["gain"] = main.gainAll;
  out["lose"] = main.loseAll;
  json ripple = json::array();
  int moved = 0;
  for (size_t c = 1; c < changes.size(); ++c) {
    const Change& change = changes[c];
    std::vector<std::string> through(change.through.rbegin(), change.through.rend());
    ripple.push_back({{"quillet", change.quillet},
                      {"key", change.key},
                      {"through", through},
                      {"moments", momentsOf(change, false)},
                      {"gain", change.gainAll},
                      {"lose", change.loseAll},
                      {"changed", change.changed > 0}});
    moved += change.changed > 0 ? 1 : 0;
  }
  out["ripple"] = ripple;
  out["ripple_count"] = changes.size() - 1;
  out["ripple_changed"] = moved;
  std::printf("%s\n", JsonText(out).c_str());
}

bool ReadCandidate(const std::string& path, std::string* text, std::string* error) {
  const bool standardInput = path.empty() || path == "-";
  const std::string name = standardInput ? "the candidate on standard input" : "the candidate " + path;
  FILE* file = standardInput ? stdin : HostOpenFile(path.c_str(), "rt");
  if (file == nullptr) {
    *error = NoFileMessage("the candidate ", path, "a readable file, or - for standard input");
    return false;
  }
  const bool within = ReadAtMost(file, kCandidateLimit, text);
  if (!standardInput) HostCloseFile(file);
  if (!within)
    *error = name + " is larger than " + SizeText(kCandidateLimit) +
             ", the most preview reads; the module compiles only the first " + std::to_string(MACRO_TEXT_LIMIT) +
             " bytes of a macro file";
  return within;
}

// The moments to compare at: each --at, then with --week every hour of the
// seven days from the host's day on; the host's own moment when none is given.
bool ReadMoments(const std::vector<std::string>& atTexts, bool week, std::vector<Moment>* moments, std::string* error) {
  for (const std::string& text : atTexts) {
    Moment moment;
    if (!ParseMoment(text, &moment.tm, error)) {
      *error = "bad --at " + *error;
      return false;
    }
    moment.text = ShownMoment(moment.tm);
    moments->push_back(moment);
  }
  if (week) {
    const unsigned date = HostToday();
    for (int hour = 0; hour < 7 * 24; ++hour) {
      Moment moment;
      std::tm day{};
      day.tm_year = static_cast<int>(1980 + date / 512) - 1900;
      day.tm_mon = static_cast<int>((date / 32) % 16) - 1;
      day.tm_mday = static_cast<int>(date % 32) + hour / 24;
      timegm(&day);  // a day past the month's end moves into the next month
      moment.tm = HostMoment(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, hour % 24, 0);
      moment.text = ShownMoment(moment.tm);
      moments->push_back(moment);
    }
  }
  if (moments->empty()) moments->push_back(Moment{});
  return true;
}

// Writes the candidate into a scratch directory of its own, under the file's
// name base, so that the module loads it as the same Quillet. The caller
// removes *scratch; on a failure nothing is left behind.
bool WriteScratchCandidate(const std::string& base, const std::string& candidate, fs::path* scratch,
                           std::string* candidateFile, std::string* error) {
  std::string dir;
  if (!MakeScratchDirectory("preview", &dir, error)) return false;
  *scratch = dir;
  *candidateFile = (*scratch / base).string();
  std::ofstream out(*candidateFile, std::ios::binary);
  out << candidate;
  if (!out) {
    out.close();
    fs::remove_all(*scratch);
    *error = "cannot write the candidate to " + *candidateFile;
    return false;
  }
  return true;
}

// Adds to the changed Quillet, the first of *changes, every Quillet that
// tests it, and takes every user's answers of each at the moments before and
// after the candidate is loaded; gives the load.
Load LoadBetweenAnswers(const Session& session, const std::string& candidateFile, const ModuleDump& dump,
                        const std::vector<Moment>& moments, std::vector<Change>* changes) {
  for (Change& ripple : Ripple(session, changes->front().quillet, dump)) changes->push_back(std::move(ripple));
  for (Change& change : *changes) change.before = Answers(change.key, moments);
  Load load = LoadOne(candidateFile);
  for (Change& change : *changes) change.after = Answers(change.key, moments);
  return load;
}

// The candidate's own errors, under the name it was given.
void ReportCandidateProblems(Load load, const std::string& candidatePath) {
  ShowAs(&load, candidatePath.empty() || candidatePath == "-" ? "(standard input)" : candidatePath);
  for (const Problem& problem : load.problems)
    if (!problem.warning)
      std::fprintf(stderr, "quillets: candidate %s\n", HostEscapeText(ProblemLine(load, problem)).c_str());
}

}  // namespace

int RunPreview(const Session& session, const std::string& fileWord, const std::string& candidatePath,
               const std::vector<std::string>& atTexts, bool week, const Options& options) {
  const std::string file = MacroFileOf(session, fileWord);
  // One of the board's other files would only be a syntax error at its
  // first character.
  for (int side = 0; side < 2; ++side) {
    const std::string& given = side == 0 ? file : candidatePath;
    std::error_code ec;
    const std::string kind = !given.empty() && fs::is_regular_file(given, ec) ? OtherFileKind(session, given) : "";
    if (!kind.empty())
      return ReportError(std::string(side == 0 ? "" : "the candidate ") + given + ": " + NotAMacroFile(kind) +
                         "; give preview a macro file");
  }
  const std::string quillet = UpperCased(HostBaseName(file.c_str()));
  const std::string base = fs::path(file).filename().string();
  if (quillet.empty() || base.find_first_of(" \t\\") != std::string::npos)
    return ReportError("\"" + file + "\" names no macro file; give one such as keys/adult.mac");

  std::string error, candidate, candidateFile;
  std::vector<Moment> moments;
  fs::path scratch;
  if (!ReadMoments(atTexts, week, &moments, &error) || !ReadCandidate(candidatePath, &candidate, &error) ||
      !WriteScratchCandidate(base, candidate, &scratch, &candidateFile, &error))
    return ReportError(error);
  ModuleDump dump;
  if (!ReadDump(session.setup, &dump, &error)) {
    fs::remove_all(scratch);
    return ReportError(error);
  }
  const CompiledQuillet* old = dump.Find(quillet);
  std::vector<Change> changes(1);
  changes[0].quillet = old != nullptr ? old->name : quillet;
  changes[0].key = session.setup.keyPrefix + quillet;
  const Load load = LoadBetweenAnswers(session, candidateFile, dump, moments, &changes);
  fs::remove_all(scratch);
  RestoreHostMoment(session.setup);
  ReportCandidateProblems(load, candidatePath);

  std::vector<std::string> at;
  at.reserve(moments.size());
  for (const Moment& moment : moments) at.push_back(moment.text.empty() ? HostMomentText() : moment.text);
  for (Change& change : changes) Compare(&change);
  if (options.format == OutputFormat::Json)
    PrintJson(file, old != nullptr, at, changes);
  else if (options.format == OutputFormat::Csv)
    PrintCsv(at, changes);
  else
    PrintText(at, changes);
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

// preview: who gains and who loses a Quillet if a candidate text replaces
// it. Every user's answer is taken from the module before and after the
// candidate is loaded in its place; the candidate is loaded from a file of
// its own outside the host directory, and none of it reaches the audit trail.
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/format.h"
#include "app/program.h"
#include "app/workbench/workbench.h"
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
  return Shown(text);
}

// The most of a candidate that is read: far more than the module compiles
// (its first 2047 bytes), so that a long text still loads as the module
// would load it, and little enough that no input can exhaust the memory.
constexpr size_t kCandidateLimit = size_t{64} << 10;

bool ReadCandidate(const std::string& path, std::string* text, std::string* error) {
  const bool standardInput = path.empty() || path == "-";
  const std::string name = standardInput ? "the candidate on standard input" : "the candidate " + path;
  FILE* file = standardInput ? stdin : HostOpenFile(path.c_str(), "rt");
  if (file == nullptr) {
    *error = "cannot read the candidate " + path + "; give a readable file, or - for standard input";
    return false;
  }
  const bool within = ReadAtMost(file, kCandidateLimit, text);
  if (!standardInput) HostCloseFile(file);
  if (!within)
    *error = name + " is larger than " + SizeText(kCandidateLimit) +
             ", the most preview reads; the module compiles only the first " +
             std::to_string(MACRO_TEXT_LIMIT) + " bytes of a macro file";
  return within;
}

}  // namespace

int RunPreview(const std::string& file, const std::string& candidatePath,
               const std::vector<std::string>& atTexts, bool week, const Options& options) {
  std::string error;
  const std::string quillet = Upper(HostBaseName(file.c_str()));
  const std::string base = fs::path(file).filename().string();
  if (quillet.empty() || base.find_first_of(" \t\\") != std::string::npos)
    return ReportError("\"" + file + "\" names no macro file; give one such as keys/adult.mac");

  std::vector<Moment> moments;
  for (const std::string& text : atTexts) {
    Moment moment;
    std::string ignored;
    if (!ParseMoment(text, &moment.tm, &error) && !ParseMoment(text + " 00:00", &moment.tm, &ignored))
      return ReportError("bad --at " + error);
    moment.text = ShownMoment(moment.tm);
    moments.push_back(moment);
  }
  if (week) {
    // Every hour of the seven days from the host's day on.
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
      moments.push_back(moment);
    }
  }
  if (moments.empty()) moments.push_back(Moment{});

  std::string candidate;
  if (!ReadCandidate(candidatePath, &candidate, &error)) return ReportError(error);

  // The candidate goes into a directory of its own, under the file's name, so
  // that the module loads it as the same Quillet.
  std::string pattern = (fs::temp_directory_path() / "quillets-preview-XXXXXX").string();
  if (pattern.find_first_of(" \t") != std::string::npos || mkdtemp(pattern.data()) == nullptr)
    return ReportError("cannot make a scratch directory in " + fs::temp_directory_path().string() +
                       "; set TMPDIR to a writable directory without blanks");
  const fs::path scratch = pattern;
  const std::string candidateFile = (scratch / base).string();
  {
    std::ofstream out(candidateFile, std::ios::binary);
    out << candidate;
    if (!out) {
      fs::remove_all(scratch);
      return ReportError("cannot write the candidate to " + candidateFile);
    }
  }

  const std::string key = Program.keyPrefix + quillet;
  ModuleDump dump;
  if (!ReadDump(&dump, &error)) {
    fs::remove_all(scratch);
    return ReportError(error);
  }
  const bool existed = dump.Find(quillet) != nullptr;
  const std::vector<std::vector<bool>> before = Answers(key, moments);
  Load load = LoadOne(candidateFile);
  const std::vector<std::vector<bool>> after = Answers(key, moments);
  fs::remove_all(scratch);
  RestoreHostMoment();

  // The candidate's own problems, under the name it was given.
  load.path = candidatePath.empty() || candidatePath == "-" ? "(standard input)" : candidatePath;
  for (const Problem& problem : load.problems)
    if (!problem.warning)
      std::fprintf(stderr, "quillets: candidate %s\n", HostEscapeText(ProblemLine(load, problem)).c_str());

  const auto users = static_cast<int16_t>(HostUserCount());
  auto userName = [](int16_t user) { return std::string(HostUserByNumber(user)->account.userid); };
  json out;
  out["quillet"] = quillet;
  out["file"] = file;
  out["existed"] = existed;
  json list = json::array();
  std::vector<std::string> gainAll, loseAll;
  int changed = 0;
  for (size_t m = 0; m < moments.size(); ++m) {
    const std::string at = moments[m].text.empty() ? MomentText() : moments[m].text;
    std::vector<std::string> gain, lose;
    json rows = json::array();
    for (int16_t u = 0; u < users; ++u) {
      const bool was = before[m][static_cast<size_t>(u)], is = after[m][static_cast<size_t>(u)];
      if (!was && is) gain.push_back(userName(u));
      if (was && !is) lose.push_back(userName(u));
      rows.push_back({{"user", userName(u)}, {"now", was ? "PASS" : "LOCK"}, {"after", is ? "PASS" : "LOCK"}});
    }
    for (const std::string& g : gain)
      if (std::find(gainAll.begin(), gainAll.end(), g) == gainAll.end()) gainAll.push_back(g);
    for (const std::string& l : lose)
      if (std::find(loseAll.begin(), loseAll.end(), l) == loseAll.end()) loseAll.push_back(l);
    if (!gain.empty() || !lose.empty()) ++changed;
    list.push_back({{"moment", at}, {"users", rows}, {"gain", gain}, {"lose", lose}});
    if (options.format == OutputFormat::Json) continue;
    if (options.format == OutputFormat::Csv) {
      if (m == 0) PrintCsvRow({"moment", "user", "now", "after"});
      for (int16_t u = 0; u < users; ++u)
        PrintCsvRow({at, userName(u), before[m][static_cast<size_t>(u)] ? "PASS" : "LOCK",
                     after[m][static_cast<size_t>(u)] ? "PASS" : "LOCK"});
      continue;
    }
    if (moments.size() == 1) {
      size_t width = 4;
      for (int16_t u = 0; u < users; ++u) width = std::max(width, Shown(userName(u)).size());
      std::printf("%s at %s, now and with the candidate:\n", Shown(key).c_str(), at.c_str());
      std::printf("%-*s  NOW   AFTER\n", static_cast<int>(width), "USER");
      for (int16_t u = 0; u < users; ++u) {
        const bool was = before[m][static_cast<size_t>(u)], is = after[m][static_cast<size_t>(u)];
        std::printf("%-*s  %s  %s%s\n", static_cast<int>(width), Shown(userName(u)).c_str(), was ? "PASS" : "LOCK",
                    is ? "PASS" : "LOCK", was == is ? "" : is ? "   gains" : "   loses");
      }
      std::printf("+%zu gain%s\n-%zu lose%s\n", gain.size(), Names(gain).c_str(), lose.size(),
                  Names(lose).c_str());
    } else if (!gain.empty() || !lose.empty()) {
      std::printf("%s  +%zu gain%s  -%zu lose%s\n", at.c_str(), gain.size(), Names(gain).c_str(),
                  lose.size(), Names(lose).c_str());
    }
  }
  if (options.format == OutputFormat::Json) {
    out["moments"] = list;
    out["gain"] = gainAll;
    out["lose"] = loseAll;
    std::printf("%s\n", JsonText(out).c_str());
  } else if (moments.size() > 1 && options.format == OutputFormat::Text) {
    std::printf("%s changes at %d of %zu moments\n+%zu gain%s\n-%zu lose%s\n", Shown(key).c_str(), changed,
                moments.size(), gainAll.size(), Names(gainAll).c_str(), loseAll.size(),
                Names(loseAll).c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

// Tables, CSV and JSON of key checks and of the matrix.
#include "app/common/format.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "app/common/common.h"
#include "refhost/host_state.h"

namespace {

using Json = nlohmann::ordered_json;

bool Passes(int16_t user, const std::string& key) { return HostCheckKey(user, key.c_str()) != 0; }

// One cell of a table: its text, and whether it is a verdict to colour.
struct Cell {
  std::string text;
  bool verdict = false;
  bool pass = false;
};

Cell VerdictCell(bool pass) { return Cell{AnswerWord(pass), true, pass}; }

// Names from files and users are shown with control bytes escaped, so that
// a name cannot drive the terminal.
std::string PrintedCell(const Cell& cell, bool colour) {
  // A coloured cell skips the escaping, which would spoil the colour codes; its text is one of the
  // two fixed words of Verdict.
  if (!colour || !cell.verdict) return HostEscapeText(cell.text);
  return std::string(cell.pass ? kGreen : kRed) + cell.text + kPlain;
}

// Columns two blanks apart, each as wide as its widest cell; no blanks at
// the ends of lines.
void PrintTable(const std::vector<std::vector<Cell>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], HostEscapeText(row[i].text).size());
  }
  const bool colour = ColourWanted();
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += "  ";
      line += PrintedCell(row[i], colour);
      if (i + 1 < row.size()) line += std::string(widths[i] - HostEscapeText(row[i].text).size(), ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

// A CSV field, quoted when it holds a comma, a quote, a line end or blanks
// at its ends; quotes inside are doubled.
std::string CsvField(const std::string& text) {
  // The test for a non-empty text comes before front and back, which are undefined on an empty
  // string. An empty field is written as nothing between its commas.
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string field = "\"";
  for (char c : text) {
    // For example, a"b is written as "a""b".
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

}  // namespace

const char* AnswerWord(bool pass) { return pass ? "PASS" : "LOCK"; }

void PrintCsvRow(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    // Escaping comes first, so the quoting is decided on the text that is really written.
    line += CsvField(HostEscapeText(fields[i]));
  }
  std::printf("%s\n", line.c_str());
}

namespace {
// One body for both JSON types of the library, sorted and insertion-ordered. With the replace
// handler, bytes that are not valid UTF-8 come out as the replacement character; the default
// handler would throw on such a name.
template <class AnyJson>
std::string Dumped(const AnyJson& value, int indent) {
  return value.dump(indent, ' ', false, AnyJson::error_handler_t::replace);
}
}  // namespace

std::string JsonText(const nlohmann::json& value, int indent) { return Dumped(value, indent); }
std::string JsonText(const nlohmann::ordered_json& value, int indent) { return Dumped(value, indent); }

namespace {

void PrintJson(const Json& value) { std::printf("%s\n", JsonText(value, 2).c_str()); }

// Key order is kept by the ordered type, so user and number stand before whatever the caller adds.
Json UserJson(int16_t user) { return Json{{"user", UserName(user)}, {"number", user}}; }

}  // namespace

// Colour needs a terminal on standard output. An empty NO_COLOR counts as unset, and a missing
// TERM does not prevent colour; only "dumb" does.
bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) != 0 && (noColour == nullptr || noColour[0] == '\0') &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

void PrintChecks(const std::vector<int16_t>& users, const std::vector<std::string>& keys, OutputFormat format) {
  if (format == OutputFormat::Json) {
    Json checks = Json::array();
    for (int16_t user : users)
      for (const std::string& key : keys) {
        Json check = UserJson(user);
        check["key"] = key;
        check["result"] = AnswerWord(Passes(user, key));
        checks.push_back(check);
      }
    PrintJson(Json{{"checks", checks}});
  } else if (format == OutputFormat::Csv) {
    PrintCsvRow({"user", "key", "result"});
    for (int16_t user : users)
      for (const std::string& key : keys) PrintCsvRow({UserName(user), key, AnswerWord(Passes(user, key))});
  } else if (users.size() == 1) {
    // Each line is the key as given, one blank, the verdict: no alignment.
    const bool colour = ColourWanted();
    for (const std::string& key : keys)
      std::printf("%s %s\n", HostEscapeText(key).c_str(),
                  PrintedCell(VerdictCell(Passes(users[0], key)), colour).c_str());
  } else {
    std::vector<std::vector<Cell>> rows{{Cell{"USER"}}};
    for (const std::string& key : keys) rows[0].push_back(Cell{key});
    for (int16_t user : users) {
      rows.push_back({Cell{UserName(user)}});
      for (const std::string& key : keys) rows.back().push_back(VerdictCell(Passes(user, key)));
    }
    PrintTable(rows);
  }
  std::fflush(stdout);
}

void PrintMatrix(const std::vector<std::string>& quillets, const std::string& keyPrefix, OutputFormat format) {
  const auto users = static_cast<int16_t>(HostUserCount());  // the reader keeps it below 32768
  if (format == OutputFormat::Json) {
    Json rows = Json::array();
    for (int16_t user = 0; user < users; ++user) {
      Json results = Json::object();
      for (const std::string& name : quillets) results[name] = AnswerWord(Passes(user, keyPrefix + name));
      Json row = UserJson(user);
      row["results"] = results;
      rows.push_back(row);
    }
    PrintJson(Json{{"prefix", keyPrefix}, {"quillets", quillets}, {"users", rows}});
  } else if (format == OutputFormat::Csv) {
    std::vector<std::string> header{"user"};
    header.insert(header.end(), quillets.begin(), quillets.end());
    PrintCsvRow(header);
    for (int16_t user = 0; user < users; ++user) {
      std::vector<std::string> row{UserName(user)};
      for (const std::string& name : quillets) row.push_back(AnswerWord(Passes(user, keyPrefix + name)));
      PrintCsvRow(row);
    }
  } else {
    std::vector<std::vector<Cell>> rows{{Cell{"USER"}}};
    for (const std::string& name : quillets) rows[0].push_back(Cell{name});
    for (int16_t user = 0; user < users; ++user) {
      rows.push_back({Cell{UserName(user)}});
      for (const std::string& name : quillets) rows.back().push_back(VerdictCell(Passes(user, keyPrefix + name)));
    }
    PrintTable(rows);
  }
  std::fflush(stdout);
}

std::string MomentWithWeekday(const std::tm& moment) {
  static const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d (%s)", moment.tm_year + 1900, moment.tm_mon + 1,
                moment.tm_mday, moment.tm_hour, moment.tm_min, moment.tm_sec, kDays[((moment.tm_wday % 7) + 7) % 7]);
  return text;
}

std::tm HostClockMoment() {
  const unsigned today = HostToday(), now = HostNow();
  std::tm moment =
      HostMoment(static_cast<int>(1980 + today / 512), static_cast<int>(today / 32 % 16), static_cast<int>(today % 32),
                 static_cast<int>(now / 2048), static_cast<int>(now / 32 % 64), static_cast<int>(now % 32 * 2));
  return moment;
}

// The JUnit XML report of a test run. Every text is escaped for XML, and a
// byte that is no part of valid UTF-8, or a control character XML cannot
// hold, is written as "?", so that the report is always well-formed.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/workbench/junit.h"

namespace workbench {

using nlohmann::json;

namespace {

// The length of the valid UTF-8 sequence at i, 0 when none begins there.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) >> 6) != 2) return 0;
  if (n == 2 && c < 0xC2) return 0;  // overlong
  if (n == 3 && c == 0xE0 && byte(i + 1) < 0xA0) return 0;
  if (n == 3 && c == 0xED && byte(i + 1) >= 0xA0) return 0;  // surrogates
  if (n == 4 && (c > 0xF4 || (c == 0xF0 && byte(i + 1) < 0x90) || (c == 0xF4 && byte(i + 1) >= 0x90))) return 0;
  return n;
}

std::string Xml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t':
      case '\n': out += c; break;
      default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// ISO 8601 without a zone, as the schema's timestamp is.
std::string Timestamp(const std::string& moment) {
  std::string t = moment.size() >= 16 ? moment.substr(0, 10) + "T" + moment.substr(11) : "1980-01-01T00:00";
  if (t.size() == 16) t += ":00";
  return t;
}

std::vector<std::pair<std::string, std::string>> Properties(const json& figures) {
  std::vector<std::pair<std::string, std::string>> out;
  if (figures["coverage"].is_object()) {
    const json& c = figures["coverage"];
    out.push_back({"coverage.measure", c.contains("measure") ? c["measure"].get<std::string>() : "decided"});
    out.push_back({"coverage.covered", std::to_string(c["covered"].get<int>())});
    out.push_back({"coverage.total", std::to_string(c["total"].get<int>())});
    out.push_back({"coverage.percent", Number(c["percent"].get<double>())});
    for (const json& q : c["quillets"])
      out.push_back({"coverage." + q["quillet"].get<std::string>() + ".percent", Number(q["percent"].get<double>())});
  }
  if (figures["mutation"].is_object()) {
    const json& m = figures["mutation"];
    out.push_back({"mutation.killed", std::to_string(m["killed"].get<int>())});
    out.push_back({"mutation.counted", std::to_string(m["counted"].get<int>())});
    out.push_back({"mutation.score", Number(m["score"].get<double>())});
    for (const json& q : m["quillets"])
      if (q["score"].is_number())
        out.push_back({"mutation." + q["quillet"].get<std::string>() + ".score", Number(q["score"].get<double>())});
  }
  return out;
}

}  // namespace

std::string JunitReport(const json& cases, const json& figures, const std::string& moment) {
  // The files in the order their first case ran.
  std::vector<std::string> files;
  std::map<std::string, std::vector<const json*>> byFile;
  for (const json& c : cases) {
    const std::string file = c["file"].get<std::string>();
    if (byFile.count(file) == 0) files.push_back(file);
    byFile[file].push_back(&c);
  }
  int failures = 0;
  for (const json& c : cases) failures += c["passed"].get<bool>() ? 0 : 1;
  std::string properties = "    <properties>\n";
  for (const auto& [name, value] : Properties(figures))
    properties += "      <property name=\"" + Xml(name) + "\" value=\"" + Xml(value) + "\"/>\n";
  properties += "    </properties>\n";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"quillets test\" tests=\"" +
                    std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                    "\" errors=\"0\" time=\"0\">\n";
  int id = 0;
  for (const std::string& file : files) {
    int failed = 0;
    for (const json* c : byFile[file]) failed += (*c)["passed"].get<bool>() ? 0 : 1;
    out += "  <testsuite id=\"" + std::to_string(id++) + "\" package=\"quillets\" name=\"" + Xml(file) +
           "\" timestamp=\"" + Timestamp(moment) + "\" hostname=\"localhost\" tests=\"" +
           std::to_string(byFile[file].size()) + "\" failures=\"" + std::to_string(failed) +
           "\" errors=\"0\" time=\"0\">\n" + properties;
    for (const json* c : byFile[file]) {
      const std::string name =
          "line " + std::to_string((*c)["line"].get<int>()) + ": " + (*c)["case"].get<std::string>();
      out += "    <testcase classname=\"" + Xml(file) + "\" name=\"" + Xml(name) + "\" time=\"0\"";
      if ((*c)["passed"].get<bool>()) {
        out += "/>\n";
        continue;
      }
      const std::string got = (*c)["got"].get<std::string>();
      std::string message = "expected " + (*c)["expected"].get<std::string>() + ", got " + got;
      if ((*c)["error"].is_string()) message += " because of an error: " + (*c)["error"].get<std::string>();
      std::string why;
      for (const json& line : (*c)["why"]) why += line.get<std::string>() + "\n";
      out += ">\n      <failure message=\"" + Xml(message) + "\" type=\"" + got + "\">" + Xml(why) +
             "</failure>\n    </testcase>\n";
    }
    out += "    <system-out/>\n    <system-err/>\n  </testsuite>\n";
  }
  out += "</testsuites>\n";
  return out;
}

}  // namespace workbench

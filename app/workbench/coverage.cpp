// Coverage of a test run: each term of each Quillet (as why shows them), and
// whether a case saw it decide its check at 1 and at 0. Two outcomes per
// term; the share is the outcomes seen over all outcomes.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/format.h"
#include "app/workbench/coverage.h"
#include "app/workbench/dump.h"
#include "app/workbench/explain.h"
#include "app/workbench/expression.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"

namespace workbench {

namespace {

using nlohmann::json;

// The word a term begins with in the text: its leftmost fact, name or number.
std::string LeadingWord(const Expression& e, int node, const std::vector<std::string>& strings) {
  const Node* n = &e.nodes[static_cast<size_t>(node)];
  while (!n->kids.empty() && !IsNameTest(n->word)) n = &e.nodes[static_cast<size_t>(n->kids[0])];
  if (n->word == 0) return "";
  if (IsNameTest(n->word)) {
    const Node& name = e.nodes[static_cast<size_t>(n->kids[0])];
    const bool known =
        name.word == OP_PUSHSTR && name.operand >= 0 && static_cast<size_t>(name.operand) < strings.size();
    return known ? strings[static_cast<size_t>(name.operand)] : "";
  }
  if (n->word == OP_PUSHNUM) return std::to_string(n->operand);
  return Spelling(n->word);
}

// "at 1", "at 0", "at 1 or at 0".
std::string Missing(const TermCoverage& term) {
  // Expects a term with at least one outcome unseen; CoverageLines skips the others before it
  // asks.
  if (!term.atOne && !term.atZero) return "at 1 or at 0";
  return term.atOne ? "at 0" : "at 1";
}

}  // namespace

int QuilletCoverage::Covered() const {
  int covered = 0;
  for (const TermCoverage& term : terms) covered += (term.atOne ? 1 : 0) + (term.atZero ? 1 : 0);
  return covered;
}

std::vector<QuilletCoverage> CoverageOf(const Session& session, const ModuleDump& dump,
                                        const std::vector<TermOutcome>& seen) {
  std::vector<QuilletCoverage> coverage;
  // In the order the Quillets were loaded, as their files are listed.
  for (auto q = dump.quillets.rbegin(); q != dump.quillets.rend(); ++q) {
    QuilletCoverage quillet;
    quillet.quillet = q->name;
    quillet.file = session.startup.FileOf(q->name);
    const Load* load = session.startup.LoadOf(q->name);
    const std::string text = load != nullptr ? TextOf(*load) : "";
    const Expression e = Rebuild(q->code);
    const std::vector<int> nodes = TermNodes(e);
    size_t from = 0;  // terms stand in the text in their order
    for (size_t index = 0; index < nodes.size(); ++index) {
      TermCoverage term;
      term.term = Render(e, nodes[index], dump.strings);
      const std::string word = LeadingWord(e, nodes[index], dump.strings);
      size_t at = FindIgnoringCase(text, word, from);
      if (at == std::string::npos) at = FindIgnoringCase(text, word, 0);
      if (at != std::string::npos) {
        // A name stands after its test ("$KEY_" NAME): the place is the test's.
        const size_t dollar = text.rfind('$', at);
        if (dollar != std::string::npos && at - dollar <= 16 && text.find_first_of(" \t\r\n(", dollar) >= at)
          at = dollar;
        LineColumn(text, at, &term.line, &term.column);
        from = at + 1;
      }
      for (const TermOutcome& outcome : seen)
        if (outcome.term == index && SameIgnoringCase(outcome.quillet, q->name))
          (outcome.value ? term.atOne : term.atZero) = true;
      quillet.terms.push_back(term);
    }
    coverage.push_back(quillet);
  }
  return coverage;
}

std::string Percent(double share) {
  char text[32];
  // A whole share drops its decimal: 1 of 2 prints as "50%", while 1 of 6 prints as "16.7%".
  if (share == static_cast<double>(static_cast<int>(share)))
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(share));
  else
    std::snprintf(text, sizeof text, "%.1f%%", share);
  return text;
}

// Multiplying by 100.0 first keeps the division in floating point, so 3 of 4 gives 75 and not 0.
// The test for zero also prevents a division by zero.
double Share(int covered, int total) { return total == 0 ? 100.0 : 100.0 * covered / total; }

// Pools the outcomes instead of averaging the Quillets' percentages: 1 of 2 and 8 of 8 make 9 of
// 10, so 90 and not 75.
double CoveredPercent(const std::vector<QuilletCoverage>& coverage) {
  int covered = 0, total = 0;
  for (const QuilletCoverage& q : coverage) {
    covered += q.Covered();
    total += q.Total();
  }
  return Share(covered, total);
}

std::vector<std::string> CoverageLines(const std::vector<QuilletCoverage>& coverage) {
  std::vector<std::string> lines{"coverage (each term of each Quillet deciding its check at 1 and at 0):"};
  size_t width = 0;
  for (const QuilletCoverage& q : coverage) width = std::max(width, q.quillet.size());
  int covered = 0, total = 0;
  for (const QuilletCoverage& q : coverage) {
    covered += q.Covered();
    total += q.Total();
    lines.push_back("  " + q.quillet + std::string(width - q.quillet.size(), ' ') + "  " + std::to_string(q.Covered()) +
                    " of " + std::to_string(q.Total()) + "  " + Percent(Share(q.Covered(), q.Total())) +
                    (q.Covered() == 0 && q.Total() > 0 ? "  (no case reached it)" : ""));
  }
  // The terms of the Quillets the cases reached; of the others every term
  // is missing, and the line above says so.
  for (const QuilletCoverage& q : coverage)
    for (const TermCoverage& term : q.terms) {
      if (q.Covered() == 0) break;
      if (term.atOne && term.atZero) continue;
      std::string place = q.file.empty() ? "(no file)" : q.file;
      if (term.line > 0) place += ":" + std::to_string(term.line) + ":" + std::to_string(term.column);
      lines.push_back(place + ": " + q.quillet + ": " + term.term + " never decided " + Missing(term));
    }
  lines.push_back("coverage: " + std::to_string(covered) + " of " + std::to_string(total) + " term outcomes, " +
                  Percent(Share(covered, total)));
  return lines;
}

std::string CoverageJson(const std::vector<QuilletCoverage>& coverage, double minimum) {
  json quillets = json::array();
  int covered = 0, total = 0;
  for (const QuilletCoverage& q : coverage) {
    covered += q.Covered();
    total += q.Total();
    json uncovered = json::array();
    for (const TermCoverage& term : q.terms) {
      if (term.atOne && term.atZero) continue;
      std::vector<int> missing;
      if (!term.atOne) missing.push_back(1);
      if (!term.atZero) missing.push_back(0);
      uncovered.push_back({{"term", term.term}, {"line", term.line}, {"column", term.column}, {"never", missing}});
    }
    quillets.push_back({{"quillet", q.quillet},
                        {"file", q.file.empty() ? json(nullptr) : json(q.file)},
                        {"covered", q.Covered()},
                        {"total", q.Total()},
                        {"percent", Share(q.Covered(), q.Total())},
                        {"uncovered", uncovered}});
  }
  json out{{"quillets", quillets}, {"covered", covered}, {"total", total}, {"percent", Share(covered, total)}};
  out["minimum"] = minimum >= 0 ? json(minimum) : json(nullptr);
  return JsonText(out);
}

}  // namespace workbench

// lint's rules on one file: the module's load problems placed in the text,
// stack effects walked over the code words, names against the users and the
// Quillets, facts compared with values they cannot take, RPN literals that
// run on, the text's header and size, and the analysis's notes.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/common/names.h"
#include "app/common/common.h"
#include "app/workbench/board_analysis.h"
#include "app/workbench/board_names.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/keywords.h"
#include "app/workbench/linter.h"
#include "app/workbench/loads.h"
#include "app/workbench/macro_text.h"
#include "app/workbench/module_view.h"
#include "compiler/fact_values.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"
#include "evaluator/operators.h"

namespace workbench::lint {

namespace {

constexpr size_t kTextLimit = MACRO_TEXT_LIMIT;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The word of the text at offset (up to a blank), or "the end of the text".
std::string TextAt(const std::string& text, size_t offset) {
  if (offset >= text.size()) return "the end of the text";
  size_t end = text.find_first_of(" \t\r\n\f\v", offset);
  if (end == std::string::npos) end = text.size();
  return Quoted(text.substr(offset, std::min<size_t>(end - offset, 20)));
}

// The values a fact can take, for the facts of the time of day and the
// short cycles of the calendar (the month, the day of the month, the
// weekday); false for the others, whose values lint does not list.
bool Domain(int32_t word, std::vector<int32_t>* values) {
  values->clear();
  const FactReads reads = ReadsOf(word);
  const OpcodeInfo* row = FindOpcode(word);
  switch (reads) {
    case READS_CLOCK:
    case READS_HOUR:
    case READS_MINUTE: {
      std::set<int32_t> taken;
      for (int32_t h = 0; h < 24; ++h)
        for (int32_t m = 0; m < 60; ++m) taken.insert(MinuteFact(reads, h, m));
      values->assign(taken.begin(), taken.end());
      return true;
    }
    case READS_MONTH:
    case READS_DATE:
    case READS_WEEKDAY:
      for (int64_t v = row->low; v <= row->high; ++v) values->push_back(static_cast<int32_t>(v));
      return true;
    case READS_TODAY:
    case READS_YEAR:
    case READS_AGE:
    case READS_SEX_M:
    case READS_SEX_F:
    case READS_CREDITS:
    case READS_BAUD:
    case READS_DAYS:
    case READS_CHANNEL:
    case READS_CHGROUP:
    case READS_ANSI:
    case READS_CSGUI:
    case READS_EXEMPT:
    case READS_TERMINAL:
    case READS_AA:
    case READS_CS:
    case READS_CLASS:
    case READS_KEY:
    case READS_PAGE:
    case READS_PARENT_PAGE:
    case READS_NOTHING: break;
  }
  return false;
}

// The values of Domain, in words.
std::string DomainText(int32_t word) {
  const OpcodeInfo* row = FindOpcode(word);
  switch (ReadsOf(word)) {
    case READS_WEEKDAY: return "0 (Sunday) to 6 (Saturday)";
    case READS_CLOCK: return "hour*100+minute, 0 to 2359 with minutes below 60";
    default: return std::to_string(row->low) + " to " + std::to_string(row->high);
  }
}

bool Compare(int32_t word, int32_t a, int32_t b) { return Apply(word, a, b) != 0; }

}  // namespace

// Where a node stands in the text: for RPN the token it came from; for infix
// the first place the needle appears, else unknown.
size_t Linter::NodeOffset(const FileLint& f, const Node& node, const std::string& needle) const {
  if (node.at < f.ranges.size() && f.ranges[node.at].start >= 0) return static_cast<size_t>(f.ranges[node.at].start);
  return needle.empty() ? std::string::npos : FindIgnoringCase(f.text, needle);
}

void Linter::LoadProblems(const FileLint& f) {
  for (const Problem& problem : f.load.problems) {
    // A word that ran on has a warning of its own, which says what the module read.
    const std::string word =
        problem.token.empty() && problem.offset < f.text.size() ? WordAt(f.text, problem.offset) : "";
    const bool ranOn = !word.empty() && f.text.compare(problem.offset, word.size(), word) != 0;
    const std::string hint = ranOn ? "" : ProblemHint(f.load, problem);
    if (problem.warning) {
      Add(f, problem.offset, false,
          "the word " + Quoted(problem.token) + " is no keyword: the module takes it as a key name (\"" +
              problem.message + "\")" + (hint.empty() ? "" : "; " + hint));
      continue;
    }
    if (!problem.token.empty()) {
      Add(f, problem.offset, true,
          "the module skipped " + Quoted(problem.token) + ": " + problem.message + (hint.empty() ? "" : "; " + hint));
      continue;
    }
    std::string message = problem.message;
    // A mistyped operator ("=>") is shown where it stands, not at the operand
    // the parser stopped at.
    const OperatorSlip slip = OperatorSlipAt(f.text, problem.offset);
    const size_t shownAt = slip.at != std::string::npos && !hint.empty() ? slip.at : problem.offset;
    if (problem.offset != std::string::npos) {
      message = problem.message + " (line " + std::to_string(problem.line) + ", column " +
                std::to_string(problem.column) + "), at " + TextAt(f.text, problem.offset) +
                (hint.empty() ? "" : " (" + hint + ")");
      // A word that ran on: keywords match by prefix, so "$AGES" is $AGE and
      // then an "S" that starts nothing.
      const size_t at = problem.offset;
      auto isWordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      };
      if (at > 0 && at < f.text.size() && isWordChar(f.text[at]) && isWordChar(f.text[at - 1])) {
        size_t start = at;
        while (start > 0 && (isWordChar(f.text[start - 1]) || f.text[start - 1] == '$')) --start;
        size_t end = at;
        while (end < f.text.size() && isWordChar(f.text[end])) ++end;
        Add(f, start, false,
            "the word " + Quoted(f.text.substr(start, end - start)) + " ran on: the module read " +
                Quoted(f.text.substr(start, at - start)) + " (keywords match by their beginning) and then stopped at " +
                Quoted(f.text.substr(at, end - at)));
      }
    } else if (ReadsAs(MSG_UNKNOWN_ERROR, message)) {
      message.insert(0, "text is left over after a complete expression (the module: \"").append("\")");
    } else if (ReadsAs(MSG_OPEN_FAILED, message)) {
      std::string said = NoFileMessage("", f.load.path, "a macro file or a Quillet's name");
      said.append(" (the module: \"").append(message).append("\")");
      message = said;
    } else if (ReadsAs(MSG_EMPTY_FILE, message)) {
      message.insert(0, "the file is empty (the module: \"").append("\")");
    } else {
      message.insert(0, "the module: \"").append("\"");
    }
    Add(f, shownAt, true, message);
  }
}

void Linter::StackEffects(const FileLint& f) {
  if (!f.compiled) return;
  const Expression& e = f.expression;
  const bool compileFailed =
      std::any_of(f.load.problems.begin(), f.load.problems.end(), [](const Problem& p) { return !p.warning; });
  const bool rpn = IsRpnText(f.text);
  for (size_t at : e.underflows) {
    const int32_t word = f.program.code[at];
    Node node;
    node.at = at;
    node.word = word;
    const StackEffect effect = StackEffectOf(word);
    if (!rpn) {
      if (compileFailed) continue;  // the compile error says it first
      Add(f, f.text.find_last_not_of(" \t\r\n\f\v") + 1, true,
          "the text ends mid-expression: " + Spelling(word) + " (" + effect.name +
              ") finds no operand, pops from an empty stack and counts -99 in its place");
    } else {
      Add(f, NodeOffset(f, node, ""), true,
          Quoted(Spelling(word)) + " (" + effect.name + ") takes " + std::to_string(effect.pops) +
              " values but finds fewer: the program pops from an empty stack");
    }
  }
  if (compileFailed && !rpn) return;  // what compiled is cut short; the error says why
  if (e.roots.size() > 1) {
    const Node& second = e.nodes[static_cast<size_t>(e.roots[e.roots.size() - 2])];
    std::string left;
    for (size_t r = 0; r + 1 < e.roots.size(); ++r)
      left += (left.empty() ? "" : ", ") + Render(e, e.roots[r], dump_.strings);
    Add(f, rpn ? NodeOffset(f, second, "") : std::string::npos, true,
        "the program leaves " + std::to_string(e.roots.size()) +
            " values; only the top one is the answer (left over: " + left + "); a missing AND or OR?");
  }
  if (e.roots.empty() && !compileFailed && f.load.opened)
    Add(f, std::string::npos, true, "the program is empty: it leaves no value, so the key locks");
}

std::string Linter::Hint(const std::string& name, int list, const std::string& add) {
  const auto key = std::make_pair(list, UpperCased(name));
  auto found = hints_.find(key);
  if (found == hints_.end()) {
    std::vector<std::string> candidates;
    if (list == 0) candidates = UserNames(session_).classes;
    if (list == 1) candidates = dump_.Names();
    if (list == 2) {  // the keys users hold, then the Quillets' keys
      candidates = UserNames(session_).keys;
      for (const std::string& q : dump_.Names()) candidates.push_back(session_.setup.keyPrefix + q);
    }
    const std::string close = Closest(name, candidates);
    found = hints_.emplace(key, close.empty() ? std::string() : "; did you mean " + add + close + "?").first;
  }
  return found->second;
}

void Linter::Names(const FileLint& f) {
  if (!f.compiled) return;
  const BoardNames& names = UserNames(session_);
  const std::string& prefix = session_.setup.keyPrefix;
  const Expression& e = f.expression;
  for (const Node& node : e.nodes) {
    if (node.word != SV_KEY && node.word != SV_CLASS) continue;
    const Node& kid = e.nodes[static_cast<size_t>(node.kids[0])];
    if (kid.word != OP_PUSHSTR || kid.operand < 0 || static_cast<size_t>(kid.operand) >= dump_.strings.size()) continue;
    const std::string& name = dump_.strings[static_cast<size_t>(kid.operand)];
    const size_t offset = NodeOffset(f, node, name);
    if (node.word == SV_CLASS) {
      if (!names.HasClass(name)) Add(f, offset, false, "no user has the class " + Quoted(name) + Hint(name, 0, ""));
      continue;
    }
    if (!prefix.empty() && StartsWithIgnoringCase(name, prefix)) {
      const std::string rest = name.substr(prefix.size());
      if (dump_.Find(rest) == nullptr)
        Add(f, offset, false,
            "the key " + Quoted(name) + " has the prefix " + Quoted(prefix) + " but no Quillet is named " +
                Quoted(rest) + " (its check locks)" + Hint(rest, 1, prefix));
      continue;
    }
    if (!names.HoldsKey(name))
      Add(f, offset, false, "no user holds the key " + Quoted(name) + " and no Quillet has it" + Hint(name, 2, ""));
  }
}

void Linter::Shapes(const FileLint& f) {
  if (!f.compiled) return;
  const Expression& e = f.expression;
  const bool rpn = IsRpnText(f.text);
  auto kid = [&](const Node& n, size_t k) -> const Node& { return e.nodes[static_cast<size_t>(n.kids[k])]; };
  for (size_t index = 0; index < e.nodes.size(); ++index) {
    const Node& node = e.nodes[index];
    const std::string text = Render(e, static_cast<int>(index), dump_.strings);
    if (node.word == OP_INSIDE && kid(node, 1).word == OP_PUSHNUM && kid(node, 2).word == OP_PUSHNUM &&
        kid(node, 1).operand > kid(node, 2).operand)
      Add(f, NodeOffset(f, node, Spelling(OP_INSIDE)), false,
          "in " + Quoted(text) + " the lower bound " + std::to_string(kid(node, 1).operand) +
              " is above the upper bound " + std::to_string(kid(node, 2).operand) + ": it is 0 for every value");
    // A fact of the clock compared with literals: constant over every value it takes.
    if (IsComparison(node.word) || node.word == OP_INSIDE) {
      int fact = -1;
      for (size_t k = 0; k < node.kids.size(); ++k)
        if (IsFact(kid(node, k).word)) fact = static_cast<int>(k);
      std::vector<int32_t> values;
      bool literals = fact >= 0 && Domain(kid(node, static_cast<size_t>(fact)).word, &values);
      for (size_t k = 0; literals && k < node.kids.size(); ++k)
        if (static_cast<int>(k) != fact && kid(node, k).word != OP_PUSHNUM) literals = false;
      if (literals) {
        std::set<bool> results;
        for (int32_t v : values) {
          auto operand = [&](size_t k) { return static_cast<int>(k) == fact ? v : kid(node, k).operand; };
          results.insert(node.word == OP_INSIDE ? operand(1) <= operand(0) && operand(0) <= operand(2)
                                                : Compare(node.word, operand(0), operand(1)));
        }
        if (results.size() == 1) {
          const int32_t factWord = kid(node, static_cast<size_t>(fact)).word;
          Add(f, NodeOffset(f, kid(node, static_cast<size_t>(fact)), Spelling(factWord)), false,
              Quoted(text) + " is always " + (*results.begin() ? "1" : "0") + ": " + Spelling(factWord) +
                  " takes only " + DomainText(factWord));
        }
      }
    }
    // NOT binds tighter than a comparison: NOT $AGE >= 18 is (NOT $AGE) >= 18.
    if (!rpn && IsComparison(node.word) && kid(node, 0).word == OP_NOT) {
      const std::string inner = Render(e, kid(node, 0).kids[0], dump_.strings);
      Add(f, NodeOffset(f, kid(node, 0), Spelling(OP_NOT)), false,
          "NOT applies to " + Quoted(inner) + " alone: this reads " + Quoted(text) +
              "; to negate the comparison write NOT (" + inner + " " + Spelling(node.word) + " " +
              Render(e, node.kids[1], dump_.strings) + ")");
    }
  }
}

// RPN literals that run on: the module reads a number's digits up to the
// first character that is none and drops the rest of the token, so
// "10,000" is 10, "17.5" is 17 and "0x1g" is 1, where infix refuses them.
void Linter::RunOnLiterals(const FileLint& f) {
  if (!IsRpnText(f.text)) return;
  std::set<size_t> skipped;
  for (const Problem& p : f.load.problems)
    if (!p.token.empty()) skipped.insert(p.offset);
  for (const RpnToken& t : RpnTokens(f.text)) {
    if (skipped.count(t.offset) != 0) continue;
    const std::string& token = t.text;  // in lower case, as the module reads it
    const bool hex = token.compare(0, 2, "0x") == 0;
    const bool decimal = !hex && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
    if (!hex && !decimal) continue;
    const auto isDigit = [hex](char c) { return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f'); };
    size_t end = hex ? 2 : token[0] == '-' ? 1 : 0;
    uint32_t value = 0;
    for (; end < token.size() && isDigit(token[end]); ++end)
      value = value * (hex ? 16u : 10u) +
              static_cast<uint32_t>(token[end] <= '9' ? token[end] - '0' : token[end] - 'a' + 10);
    if (end == token.size() || end == (hex ? 2u : token[0] == '-' ? 1u : 0u)) continue;
    if (token[0] == '-') value = 0u - value;
    const std::string read = std::to_string(static_cast<int32_t>(value));
    Add(f, t.offset, false,
        "the literal " + Quoted(f.text.substr(t.offset, token.size())) + " is read as " +
            (hex ? token.substr(0, end) + " (" + read + ")" : read) + ": the module reads a number up to " +
            Quoted(token.substr(end, 1)) + " and ignores the rest of the token; write " +
            (hex ? "hexadecimal digits alone" : "digits alone, without , or ."));
  }
}

void Linter::Header(const FileLint& f, size_t fullSize) {
  const std::string& text = f.text;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    Add(f, 0, false,
        "a UTF-8 byte-order mark stands before the text: the module reads its three bytes as text"
        " (save the file without it)");
  if (text.size() >= RPN_HEADER_LENGTH && !IsRpnText(text) &&
      SameIgnoringCase(text.substr(0, RPN_HEADER_LENGTH), RPN_HEADER))
    Add(f, 0, false,
        "the text begins with " + Quoted(text.substr(0, 4)) +
            ": only \"$RPN\" in capitals selects reverse Polish, so this text is read as infix");
  if (fullSize > kTextLimit)
    Add(f, kTextLimit, true,
        "the file has " + std::to_string(fullSize) + " bytes; the module compiles only the first " +
            std::to_string(kTextLimit) + " and ignores the rest");
}

void Linter::Check(FileLint& file, const CompiledQuillet* q, BoardAnalysis* analysis) {
  if (q != nullptr) {
    file.compiled = true;
    file.program = *q;
    file.expression = Rebuild(q->code);
  }
  if (file.compiled && IsRpnText(file.text)) {
    // Where each word came from, as the module compiles the text.
    CompiledText compiled;
    std::string error;
    if (CompileText(session_.setup, file.text, &compiled, &error) && compiled.code.size() == file.program.code.size())
      file.ranges = std::move(compiled.ranges);
  }
  if (!file.load.opened) {
    // Not opened, or refused before it was: the module's own words.
    LoadProblems(file);
  } else {
    Header(file, file.fullSize);
    LoadProblems(file);
    StackEffects(file);
    Names(file);
    Shapes(file);
    RunOnLiterals(file);
    // Never passes, always passes and dead terms, as the analysis finds them.
    if (file.compiled && !file.load.quillet.empty())
      for (const AnalysisNote& note : analysis->Notes(file.load.quillet, file.text))
        Add(file, note.offset, false, note.message);
  }
  if (explain_ && file.load.opened) {
    json item;
    item["file"] = file.load.path;
    item["quillet"] = file.load.quillet;
    item["compiled"] = file.compiled ? RenderAll(file.expression, dump_.strings) : "";
    explained_[static_cast<size_t>(&file - files_.data())] = item;
  }
  // What the later checks need of the file is kept; the rest is let go, so
  // that lint's memory does not grow with the number of files.
  file.prefixOffset =
      session_.setup.keyPrefix.empty() ? std::string::npos : FindIgnoringCase(file.text, session_.setup.keyPrefix);
  Release(file.program);
  Release(file.expression);
  Release(file.ranges);
  Release(file.text);
  Release(file.load.problemText);
  Release(file.load.problems);
  Release(file.load.entries);
}

}  // namespace workbench::lint

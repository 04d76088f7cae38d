// Code words read back into expressions, with the opcode table's stack
// effects, and written as fully parenthesised infix text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/common/program.h"
#include "app/workbench/clock.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "app/workbench/module_view.h"
#include "app/workbench/text.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"
#include "host/host.h"
#include "refhost/host_state.h"

namespace workbench {

OpcodeFacts FactsOf(int32_t word) {
  const OpcodeInfo* row = FindOpcode(word);
  if (row == nullptr) return {nullptr, 0, 0, false};
  return {row->name, row->pops, row->pushes, row->operands > 0};
}

bool IsComparison(int32_t word) { return word >= OP_EQ && word <= OP_LE; }
bool IsNameTest(int32_t word) { return word >= SV_CLASS && word <= SV_PPAGENAME; }
bool IsFact(int32_t word) {
  const OpcodeFacts facts = FactsOf(word);
  return facts.name != nullptr && facts.name[0] == 'S' && facts.pops == 0;
}

std::string Spelling(int32_t word) {
  const char* spelling = InfixSpelling(word);
  return spelling != nullptr ? spelling : "";
}

Expression Rebuild(const std::vector<int32_t>& code) {
  Expression e;
  std::vector<int> stack;
  for (size_t at = 0; at < code.size(); ++at) {
    const int32_t word = code[at];
    const OpcodeFacts facts = FactsOf(word);
    if (facts.name == nullptr) {
      e.strays.push_back(at);
      continue;
    }
    Node node;
    node.word = word;
    node.at = at;
    if (facts.operand) {
      if (at + 1 >= code.size()) break;  // cut between an opcode and its operand
      node.operand = code[++at];
    }
    std::vector<int> kids(static_cast<size_t>(facts.pops), -1);
    bool underflow = false;
    for (int k = facts.pops - 1; k >= 0; --k) {
      if (!stack.empty()) {
        kids[static_cast<size_t>(k)] = stack.back();
        stack.pop_back();
      } else {
        Node hole;
        hole.at = at;
        e.nodes.push_back(hole);
        kids[static_cast<size_t>(k)] = static_cast<int>(e.nodes.size() - 1);
        ++e.missing;
        underflow = true;
      }
    }
    if (underflow) e.underflows.push_back(at);
    node.kids = kids;
    e.nodes.push_back(node);
    for (int p = 0; p < facts.pushes; ++p) stack.push_back(static_cast<int>(e.nodes.size() - 1));
  }
  e.roots = stack;
  return e;
}

namespace {

bool Compound(const Node& node) {
  return node.word != 0 && !node.kids.empty() && !IsNameTest(node.word);
}

std::string Operand(const Expression& e, int node, const std::vector<std::string>& strings) {
  const std::string text = Render(e, node, strings);
  return Compound(e.nodes[static_cast<size_t>(node)]) ? "(" + text + ")" : text;
}

}  // namespace

std::string Render(const Expression& e, int node, const std::vector<std::string>& strings) {
  const Node& n = e.nodes[static_cast<size_t>(node)];
  if (n.word == 0) return "?";
  if (n.word == OP_PUSHNUM) return std::to_string(n.operand);
  if (n.word == OP_PUSHSTR) {
    const bool known = n.operand >= 0 && static_cast<size_t>(n.operand) < strings.size();
    return known ? strings[static_cast<size_t>(n.operand)] : "#" + std::to_string(n.operand);
  }
  if (IsNameTest(n.word)) {
    const Node& kid = e.nodes[static_cast<size_t>(n.kids[0])];
    std::string name = kid.word == OP_PUSHSTR ? Render(e, n.kids[0], strings) : "?";
    return Spelling(n.word) + name;
  }
  if (n.kids.empty()) return Spelling(n.word);
  const std::string op = Spelling(n.word);
  if (n.word == OP_NOT) return op + " " + Operand(e, n.kids[0], strings);
  if (n.word == OP_INSIDE)
    return Operand(e, n.kids[0], strings) + " " + op + " " + Operand(e, n.kids[1], strings) + " " +
           Operand(e, n.kids[2], strings);
  return Operand(e, n.kids[0], strings) + " " + op + " " + Operand(e, n.kids[1], strings);
}

std::string RenderAll(const Expression& e, const std::vector<std::string>& strings) {
  if (e.roots.empty()) return "(nothing)";
  std::string text;
  for (int root : e.roots) {
    if (!text.empty()) text += "  ";
    text += e.roots.size() > 1 ? "[" + Render(e, root, strings) + "]" : Render(e, root, strings);
  }
  return text;
}

std::vector<std::string> TestedQuillets(const CompiledQuillet& quillet, const ModuleDump& dump,
                                        bool absentToo) {
  std::vector<std::string> tested;
  const std::string& prefix = Program.keyPrefix;
  const Expression e = Rebuild(quillet.code);
  for (const Node& node : e.nodes) {
    if (node.word != SV_KEY) continue;
    const Node& kid = e.nodes[static_cast<size_t>(node.kids[0])];
    if (kid.word != OP_PUSHSTR || kid.operand < 0 || static_cast<size_t>(kid.operand) >= dump.strings.size())
      continue;
    const std::string& name = dump.strings[static_cast<size_t>(kid.operand)];
    if (prefix.empty() || !SameText(name.substr(0, prefix.size()), prefix)) continue;
    const CompiledQuillet* target = dump.Find(name.substr(prefix.size()));
    if (target != nullptr)
      tested.push_back(target->name);
    else if (absentToo)
      tested.push_back(Upper(name.substr(prefix.size())));
  }
  return tested;
}

// ---- Names --------------------------------------------------------------------

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string Closest(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string wanted = Upper(name);
  std::string best;
  size_t bestDistance = 0;
  const size_t most = std::max<size_t>(1, wanted.size() / 3);  // edits that still count as close
  for (const std::string& candidate : candidates) {
    // Each edit changes the length by one at most: a name of a length too
    // far off is not close, and is passed over without the table.
    const size_t apart = candidate.size() > wanted.size() ? candidate.size() - wanted.size()
                                                           : wanted.size() - candidate.size();
    if (apart > most) continue;
    const std::string other = Upper(candidate);
    // Edits to turn one into the other, two neighbours swapped counting as
    // one: "ADLUT" is one edit from "ADULT".
    std::vector<std::vector<size_t>> d(wanted.size() + 1, std::vector<size_t>(other.size() + 1));
    for (size_t i = 0; i <= wanted.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= other.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= wanted.size(); ++i)
      for (size_t j = 1; j <= other.size(); ++j) {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                            d[i - 1][j - 1] + (wanted[i - 1] == other[j - 1] ? 0 : 1)});
        if (i > 1 && j > 1 && wanted[i - 1] == other[j - 2] && wanted[i - 2] == other[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    const size_t distance = d[wanted.size()][other.size()];
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Close: at most a third of the name's letters differ.
  if (best.empty() || bestDistance == 0 || bestDistance > most)
    return "";
  return best;
}

std::string KeyFor(const std::string& word, const ModuleDump& dump) {
  const std::string& prefix = Program.keyPrefix;
  // A Quillet's key is named as the module names the Quillet.
  if (!prefix.empty() && SameText(word.substr(0, prefix.size()), prefix)) {
    const CompiledQuillet* q = dump.Find(word.substr(prefix.size()));
    return q != nullptr ? prefix + q->name : word;
  }
  if (const CompiledQuillet* q = dump.Find(word)) return prefix + q->name;
  return word;
}

std::string Shown(const std::string& text) { return HostEscapeText(text); }

namespace {

// The moment the clock was fixed at, with its seconds (the module reads the
// clock in steps of two seconds); unset for the real clock.
bool clockFixed = false;
std::tm fixedMoment{};

}  // namespace

void SetClock(const std::tm& moment) {
  HostSetClock(moment);
  clockFixed = true;
  fixedMoment = moment;
}

void UseRealClock() {
  HostUseRealClock();
  clockFixed = false;
}

std::string ShownMoment(const std::tm& moment) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", moment.tm_year + 1900, moment.tm_mon + 1,
                moment.tm_mday, moment.tm_hour, moment.tm_min);
  std::string shown = text;
  if (moment.tm_sec != 0) {
    std::snprintf(text, sizeof text, ":%02d", moment.tm_sec);
    shown += text;
  }
  return shown;
}

std::string MomentText() {
  if (clockFixed) return ShownMoment(fixedMoment);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ShownMoment(local);
}

}  // namespace workbench

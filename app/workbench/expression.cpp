// Code words read back into expressions, with the opcode table's stack
// effects, and written as fully parenthesised infix text.
#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/expression.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"

namespace workbench {

StackEffect StackEffectOf(int32_t word) {
  const OpcodeInfo* row = FindOpcode(word);
  if (row == nullptr) return {nullptr, 0, 0, false};
  return {row->name, row->pops, row->pushes, row->operands > 0};
}

bool IsComparison(int32_t word) { return IsComparisonWord(word); }
bool IsNameTest(int32_t word) { return IsNameTestWord(word); }
bool IsFact(int32_t word) { return IsFactWord(word); }

std::string Spelling(int32_t word) {
  const char* spelling = InfixSpelling(word);
  return spelling != nullptr ? spelling : "";
}

Expression Rebuild(const std::vector<int32_t>& code) {
  Expression e;
  std::vector<int> stack;
  for (size_t at = 0; at < code.size(); ++at) {
    const int32_t word = code[at];
    const StackEffect effect = StackEffectOf(word);
    if (effect.name == nullptr) {
      e.strays.push_back(at);
      continue;
    }
    Node node;
    node.word = word;
    node.at = at;
    if (effect.operand) {
      if (at + 1 >= code.size()) break;  // cut between an opcode and its operand
      node.operand = code[++at];
    }
    std::vector<int> kids(static_cast<size_t>(effect.pops), -1);
    bool underflow = false;
    for (int k = effect.pops - 1; k >= 0; --k) {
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
    for (int p = 0; p < effect.pushes; ++p) stack.push_back(static_cast<int>(e.nodes.size() - 1));
  }
  e.roots = stack;
  return e;
}

namespace {

bool Compound(const Node& node) { return node.word != 0 && !node.kids.empty() && !IsNameTest(node.word); }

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

}  // namespace workbench

// The expression of a program's code words written as fully parenthesised
// infix text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/expression.h"
#include "compiler/opcodes.h"
#include "compiler/spellings.h"

namespace workbench {

bool IsComparison(int32_t word) { return IsComparisonWord(word); }
bool IsNameTest(int32_t word) { return IsNameTestWord(word); }
bool IsFact(int32_t word) { return IsFactWord(word); }

size_t FirstWord(const Expression& e, int node) {
  const Node& n = e.nodes[static_cast<size_t>(node)];
  size_t first = n.at;
  for (int kid : n.kids) first = std::min(first, FirstWord(e, kid));
  return first;
}

std::string Spelling(int32_t word) {
  const char* spelling = InfixSpelling(word);
  return spelling != nullptr ? spelling : "";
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
    // An index outside the string stack is shown as a number, such as "#7", not looked up.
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
  // Expects two operands. An operator with another number needs its own case above, as OP_NOT and
  // OP_INSIDE have.
  return Operand(e, n.kids[0], strings) + " " + op + " " + Operand(e, n.kids[1], strings);
}

std::string RenderAll(const Expression& e, const std::vector<std::string>& strings) {
  if (e.roots.empty()) return "(nothing)";
  std::string text;
  for (int root : e.roots) {
    if (!text.empty()) text += "  ";
    // Brackets appear only when several values are left, to keep them apart.
    text += e.roots.size() > 1 ? "[" + Render(e, root, strings) + "]" : Render(e, root, strings);
  }
  return text;
}

}  // namespace workbench

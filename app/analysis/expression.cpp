// Code words read back into the expression they make, by the opcode
// table's stack effects.
#include <cstdint>
#include <vector>

#include "app/analysis/expression.h"
#include "compiler/opcodes.h"

namespace analysis {

StackEffect StackEffectOf(int32_t word) {
  const OpcodeInfo* row = FindOpcode(word);
  if (row == nullptr) return {nullptr, 0, 0, false};
  return {row->name, row->pops, row->pushes, row->operands > 0};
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

}  // namespace analysis

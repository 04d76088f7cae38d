// Code words read back into expressions, with the opcode table's stack
// effects, and written as fully parenthesised infix text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace workbench {

// An opcode's stack effect and name, from the opcode table.
struct StackEffect {
  const char* name;  // "OP_GT"; null for a value that is no opcode
  int pops;          // values taken from the stack
  int pushes;        // values put on it
  bool operand;      // the next word is its operand
};
StackEffect StackEffectOf(int32_t word);

// An expression rebuilt from code words.
struct Node {
  int32_t word = 0;       // the opcode, or 0 for a missing operand
  int32_t operand = 0;    // literal of OP_PUSHNUM, string index for a name test
  size_t at = 0;          // index of the opcode's code word
  std::vector<int> kids;  // operand nodes, left to right
};
struct Expression {
  std::vector<Node> nodes;
  std::vector<int> roots;          // what the program leaves, bottom first
  std::vector<size_t> underflows;  // code word indices that popped an empty stack
  std::vector<size_t> strays;      // words that are no opcode
  int missing = 0;                 // operands that were not there
};
Expression Rebuild(const std::vector<int32_t>& code);
// The fully parenthesised infix text of a node; names from the string stack.
std::string Render(const Expression& e, int node, const std::vector<std::string>& strings);
std::string RenderAll(const Expression& e, const std::vector<std::string>& strings);
// The infix spelling of an operator or a fact ("AND", ">=", "$AGE", "$KEY_").
std::string Spelling(int32_t word);

bool IsComparison(int32_t word);
bool IsFact(int32_t word);      // plain system variable
bool IsNameTest(int32_t word);  // SV_CLASS .. SV_PPAGENAME

}  // namespace workbench

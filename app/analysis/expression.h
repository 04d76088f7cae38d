// A program's code words read back into the expression they make: one node a
// word, its operands the values the word pops, by the opcode table's stack
// effects. The analysis's model runs a check over it; the workbench writes it
// as text, finds its terms and rewrites it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// An opcode's stack effect and name, from the opcode table.
struct StackEffect {
  const char* name;  // "OP_GT"; null for a value that is no opcode
  int pops;          // values taken from the stack
  int pushes;        // values put on it
  bool operand;      // the next word is its operand
};
StackEffect StackEffectOf(int32_t word);

// A node of the expression: one code word and the values it pops.
struct Node {
  int32_t word = 0;       // the opcode, or 0 for a missing operand
  int32_t operand = 0;    // literal of OP_PUSHNUM, string index for a name test
  size_t at = 0;          // index of the opcode's code word
  std::vector<int> kids;  // operand nodes, left to right
};

// The nodes are in the order the words run: each node after its operands,
// a missing operand just before the word that misses it.
struct Expression {
  std::vector<Node> nodes;
  std::vector<int> roots;          // what the program leaves, bottom first
  std::vector<size_t> underflows;  // code word indices that popped an empty stack
  std::vector<size_t> strays;      // words that are no opcode
  int missing = 0;                 // operands that were not there
};
Expression Rebuild(const std::vector<int32_t>& code);

}  // namespace analysis

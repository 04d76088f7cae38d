// What each operator of the language computes, defined once: the run loop,
// the run form, and the tools that follow a check without running it
// (lint, the analysis) all compute with these.
//
// A pure header: no state, nothing to link.
#pragma once

#include <cstdint>

#include "compiler/opcodes.h"

constexpr int32_t Truth(bool holds) { return holds ? 1 : 0; }

// The two-operand operators.
[[gnu::always_inline]] constexpr int32_t Apply(int32_t op, int32_t left, int32_t right) {
  switch (op) {
    case OP_EQ: return Truth(left == right);
    case OP_NE: return Truth(left != right);
    case OP_GT: return Truth(left > right);
    case OP_GE: return Truth(left >= right);
    case OP_LT: return Truth(left < right);
    case OP_LE: return Truth(left <= right);
    case OP_OR: return Truth(left != 0 || right != 0);  // both operands are always taken
    case OP_AND: return Truth(left != 0 && right != 0);
    default: return 0;  // no two-operand operator: never asked for
  }
}

// value lower upper -- lower <= value <= upper
constexpr int32_t Inside(int32_t value, int32_t lower, int32_t upper) {
  return Truth(lower <= value && value <= upper);
}

// Any operator on the values it takes, in the order the program pushed
// them (a, then b, then c); 0 for a word that is no operator.
constexpr int32_t Operate(int32_t op, int32_t a, int32_t b, int32_t c) {
  if (op == OP_NOT) return Truth(a == 0);
  if (op == OP_INSIDE) return Inside(a, b, c);
  return Apply(op, a, b);
}

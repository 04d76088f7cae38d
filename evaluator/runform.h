// The words of the evaluator's run form (runform.cpp) that no code word
// carries. A program's run form is made of steps in families: every row of
// the opcode list has a family by its role (compiler/opcodes.h: a fact's
// steps, a named fact's, an operator's; a push has none, since it becomes a
// constant's step), and the rows below add the families the run form alone
// has. Their numbers follow the opcodes'; no compiler emits them, and
// `/qlload dump` and the debug trace never show them.
//
// The run form lives in the code block behind a program's code words. The
// evaluator makes it when a load hands it a compiled Quillet and uses it only
// while the code words are those it was made from (HasRunForm): a program's
// `runWords` and `runAfter` are the evaluator's, and the compiler only drops
// the run form (runWords 0) when it appends a word.
//
// A pure header: no state, nothing to link.
#pragma once

#include <cstdint>

#include "compiler/opcodes.h"

// X(name, number, role, reads, description)
// role is an opcode role (opcodes.h) or one of the run form's own, CONSTANT
// and END; reads is the fact a step of the row reads, or 0.
#define QUILLETS_RUN_FORM_ONLY(X)                                                       \
  X(RUN_QUIET_KEY, 84, NAMED_FACT, SV_KEY,                                              \
    "a key test of a key that cannot come back to this module, where the run holds no " \
    "value on the work stack: it leaves no view of the run for a nested check")         \
  X(RUN_CONSTANT, 85, CONSTANT, 0,                                                      \
    "a value known at load: a literal, a string index, "                                \
    "or a term its constant decides")                                                   \
  X(RUN_END, 86, END, 0, "the end of the run: the top value is the answer")

enum RunFormWord : int32_t {
#define QUILLETS_RUN_FORM_ENUM(name, number, role, reads, description) name = (number),
  QUILLETS_RUN_FORM_ONLY(QUILLETS_RUN_FORM_ENUM)
#undef QUILLETS_RUN_FORM_ENUM
};
static_assert(RUN_QUIET_KEY == OPCODE_LIMIT && RUN_CONSTANT == RUN_QUIET_KEY + 1 && RUN_END == RUN_CONSTANT + 1,
              "the run form's own words follow the opcodes, in order");
constexpr int32_t RUN_WORD_LIMIT = RUN_END + 1;  // every word of either list is below this

// The code words of a compiled Quillet: one row per opcode, in number order,
// giving its name, its number, what it takes from the work stack and leaves
// on it, how many operand words follow it in the program, and what it does.
// The enum, the names and the stack effects are all made from this one list,
// so an opcode cannot exist without its name and its effect.
//
// A pure header: no state, nothing to link. The module, the `quillets`
// program and its tools may all include it.
#pragma once

#include <cstddef>
#include <cstdint>

// X(name, number, pops, pushes, operands, role, description)
// Numbers are fixed: they are what `/qlload dump` and the debug trace show.
// The role says what the word is to a run: a PUSH of its operand, an
// OPERATOR on values the program pushed, a FACT about the user and the
// moment, or a NAMED_FACT, which pops the string-stack index that OP_PUSHSTR
// left for it. The evaluator's run form has a family of steps for every row
// by its role (evaluator/runform.h).
#define QUILLETS_OPCODES(X)                                                                     \
  X(OP_PUSHNUM, 1, 0, 1, 1, PUSH, "push the literal in the next word")                          \
  X(OP_PUSHSTR, 2, 0, 1, 1, PUSH, "push the string-stack index in the next word")               \
  X(OP_EQ, 10, 2, 1, 0, OPERATOR, "a b -- a == b")                                              \
  X(OP_NE, 11, 2, 1, 0, OPERATOR, "a b -- a != b")                                              \
  X(OP_GT, 12, 2, 1, 0, OPERATOR, "a b -- a > b")                                               \
  X(OP_GE, 13, 2, 1, 0, OPERATOR, "a b -- a >= b")                                              \
  X(OP_LT, 14, 2, 1, 0, OPERATOR, "a b -- a < b")                                               \
  X(OP_LE, 15, 2, 1, 0, OPERATOR, "a b -- a <= b")                                              \
  X(OP_NOT, 16, 1, 1, 0, OPERATOR, "a -- 1 when a is 0, else 0")                                \
  X(OP_OR, 17, 2, 1, 0, OPERATOR, "a b -- 1 when either is nonzero (both are always taken)")    \
  X(OP_AND, 18, 2, 1, 0, OPERATOR, "a b -- 1 when both are nonzero")                            \
  X(OP_INSIDE, 19, 3, 1, 0, OPERATOR, "v lo hi -- 1 when lo <= v <= hi")                        \
  X(SV_AGE, 40, 0, 1, 0, FACT, "the user's age in whole years")                                 \
  X(SV_MALE, 41, 0, 1, 0, FACT, "1 when the user's sex is M")                                   \
  X(SV_FEMALE, 42, 0, 1, 0, FACT, "1 when the user's sex is F")                                 \
  X(SV_CREDITS, 43, 0, 1, 0, FACT, "the user's credits")                                        \
  X(SV_BAUD, 44, 0, 1, 0, FACT, "the user's connection rate")                                   \
  X(SV_DAYS, 45, 0, 1, 0, FACT, "the user's day count")                                         \
  X(SV_CHANNEL, 46, 0, 1, 0, FACT, "the user's channel")                                        \
  X(SV_CHGROUP, 47, 0, 1, 0, FACT, "the user's channel group")                                  \
  X(SV_NOW, 48, 0, 1, 0, FACT, "the time of day as hour*100+minute")                            \
  X(SV_TIME, 49, 0, 1, 0, FACT, "the time of day as hour*100+minute")                           \
  X(SV_HOUR, 50, 0, 1, 0, FACT, "the hour, 0-23")                                               \
  X(SV_MINUTE, 51, 0, 1, 0, FACT, "the minute, 0-59")                                           \
  X(SV_TODAY, 52, 0, 1, 0, FACT, "the date as (year-1980)*10000+month*100+day")                 \
  X(SV_YEAR, 53, 0, 1, 0, FACT, "the year")                                                     \
  X(SV_MONTH, 54, 0, 1, 0, FACT, "the month, 1-12")                                             \
  X(SV_DATE, 55, 0, 1, 0, FACT, "the day of the month")                                         \
  X(SV_DAY, 56, 0, 1, 0, FACT, "the day of the week, 0 for Sunday")                             \
  X(SV_ANSI, 58, 0, 1, 0, FACT, "the user's ANSI connection flag")                              \
  X(SV_CSGUI, 59, 0, 1, 0, FACT, "the user's graphical client flag")                            \
  X(SV_EXEMPT, 60, 0, 1, 0, FACT, "the user's exempt flag")                                     \
  X(SV_TERMINAL, 61, 0, 1, 0, FACT, "the user's terminal connection flag")                      \
  X(SV_AA, 62, 0, 1, 0, FACT, "the user's AA connection flag")                                  \
  X(SV_CS, 63, 0, 1, 0, FACT, "the user's CS connection flag")                                  \
  X(SV_CLASS, 80, 1, 1, 0, NAMED_FACT, "i -- 1 when the user's class is string i")              \
  X(SV_KEY, 81, 1, 1, 0, NAMED_FACT, "i -- 1 when the user holds the key string i")             \
  X(SV_PAGENAME, 82, 1, 1, 0, NAMED_FACT, "i -- page test of string i on the page name")        \
  X(SV_PPAGENAME, 83, 1, 1, 0, NAMED_FACT, "i -- page test of string i on the parent page name")

enum Opcode : int32_t {
#define QUILLETS_OPCODE_ENUM(name, number, pops, pushes, operands, role, description) name = (number),
  QUILLETS_OPCODES(QUILLETS_OPCODE_ENUM)
#undef QUILLETS_OPCODE_ENUM
};

constexpr int32_t OPCODE_LIMIT = 84;  // every opcode is below this

// What an opcode is to a run (the list's role column).
enum OpcodeRole : int8_t { ROLE_PUSH, ROLE_OPERATOR, ROLE_FACT, ROLE_NAMED_FACT };

// One row of the list as data.
struct OpcodeInfo {
  int32_t code;
  const char* name;         // "OP_GT", "SV_AGE"
  int8_t pops;              // values taken from the work stack
  int8_t pushes;            // values left on it
  int8_t operands;          // program words behind the opcode, read as data
  OpcodeRole role;
  const char* description;  // one line, for listings and documents
};

inline constexpr OpcodeInfo kOpcodes[] = {
#define QUILLETS_OPCODE_INFO(name, number, pops, pushes, operands, role, description) \
  {(number), #name, (pops), (pushes), (operands), ROLE_##role, (description)},
    QUILLETS_OPCODES(QUILLETS_OPCODE_INFO)
#undef QUILLETS_OPCODE_INFO
};
inline constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

namespace opcodes_detail {
constexpr bool InNumberOrder() {
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    if (kOpcodes[i].code <= 0 || kOpcodes[i].code >= OPCODE_LIMIT) return false;
    if (i > 0 && kOpcodes[i - 1].code >= kOpcodes[i].code) return false;
  }
  return true;
}
// Whether every row's stack effect and operands are those its role implies.
constexpr bool RolesAgree() {
  for (const OpcodeInfo& row : kOpcodes) {
    const bool agrees =
        row.role == ROLE_PUSH         ? row.pops == 0 && row.operands == 1
        : row.role == ROLE_OPERATOR   ? row.pops >= 1 && row.operands == 0
        : row.role == ROLE_FACT       ? row.pops == 0 && row.operands == 0
                                      : row.pops == 1 && row.operands == 0;  // ROLE_NAMED_FACT
    if (!agrees || row.pushes != 1) return false;
  }
  return true;
}
}  // namespace opcodes_detail
static_assert(opcodes_detail::InNumberOrder(), "opcodes ascend, between 1 and OPCODE_LIMIT");
static_assert(opcodes_detail::RolesAgree(), "each row's stack effect fits its role");

// The row of an opcode, or null for a word that is none.
constexpr const OpcodeInfo* FindOpcode(int32_t word) {
  for (const OpcodeInfo& row : kOpcodes)
    if (row.code == word) return &row;
  return nullptr;
}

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

// X(name, number, pops, pushes, operands, role, value, takes, reads, low, high, description)
// Numbers are fixed: they are what `/qlload dump` and the debug trace show.
// The role says what the word is to a run: a PUSH of its operand, an
// OPERATOR on values the program pushed, a FACT about the user and the
// moment, or a NAMED_FACT, which pops the string-stack index that OP_PUSHSTR
// left for it. The evaluator's run form has a family of steps for every row
// by its role (evaluator/runform.h).
// value: what the word leaves: a NUMBER, a YESNO (1 or 0), or a STRING index.
// takes: what an operator or a name test takes: NUMBERS (compared as
// numbers), TRUTHS (any value, read as nonzero or 0), a STRING index, or NONE.
// reads: what a fact or a name test reads (FactReads; compiler/fact_values.h
// computes every one of them), NOTHING for the other words. Two facts may
// read the same: they are then the same fact under two names.
// low, high: the least and greatest value the word can leave.
#define QUILLETS_OPCODES(X)                                                                                         \
  X(OP_PUSHNUM, 1, 0, 1, 1, PUSH, NUMBER, NONE, NOTHING, INT32_MIN, INT32_MAX, "push the literal in the next word") \
  X(OP_PUSHSTR, 2, 0, 1, 1, PUSH, STRING, NONE, NOTHING, INT32_MIN, INT32_MAX,                                      \
    "push the string-stack index in the next word")                                                                 \
  X(OP_EQ, 10, 2, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "a b -- a == b")                                   \
  X(OP_NE, 11, 2, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "a b -- a != b")                                   \
  X(OP_GT, 12, 2, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "a b -- a > b")                                    \
  X(OP_GE, 13, 2, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "a b -- a >= b")                                   \
  X(OP_LT, 14, 2, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "a b -- a < b")                                    \
  X(OP_LE, 15, 2, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "a b -- a <= b")                                   \
  X(OP_NOT, 16, 1, 1, 0, OPERATOR, YESNO, TRUTHS, NOTHING, 0, 1, "a -- 1 when a is 0, else 0")                      \
  X(OP_OR, 17, 2, 1, 0, OPERATOR, YESNO, TRUTHS, NOTHING, 0, 1,                                                     \
    "a b -- 1 when either is nonzero (both are always taken)")                                                      \
  X(OP_AND, 18, 2, 1, 0, OPERATOR, YESNO, TRUTHS, NOTHING, 0, 1, "a b -- 1 when both are nonzero")                  \
  X(OP_INSIDE, 19, 3, 1, 0, OPERATOR, YESNO, NUMBERS, NOTHING, 0, 1, "v lo hi -- 1 when lo <= v <= hi")             \
  X(SV_AGE, 40, 0, 1, 0, FACT, NUMBER, NONE, AGE, INT16_MIN, INT16_MAX, "the user's age in whole years")            \
  X(SV_MALE, 41, 0, 1, 0, FACT, YESNO, NONE, SEX_M, 0, 1, "1 when the user's sex is M")                             \
  X(SV_FEMALE, 42, 0, 1, 0, FACT, YESNO, NONE, SEX_F, 0, 1, "1 when the user's sex is F")                           \
  X(SV_CREDITS, 43, 0, 1, 0, FACT, NUMBER, NONE, CREDITS, INT32_MIN, INT32_MAX, "the user's credits")               \
  X(SV_BAUD, 44, 0, 1, 0, FACT, NUMBER, NONE, BAUD, 0, UINT16_MAX, "the user's connection rate")                    \
  X(SV_DAYS, 45, 0, 1, 0, FACT, NUMBER, NONE, DAYS, 0, UINT16_MAX, "the user's day count")                          \
  X(SV_CHANNEL, 46, 0, 1, 0, FACT, NUMBER, NONE, CHANNEL, INT16_MIN, INT16_MAX, "the user's channel")               \
  X(SV_CHGROUP, 47, 0, 1, 0, FACT, NUMBER, NONE, CHGROUP, INT16_MIN, INT16_MAX, "the user's channel group")         \
  X(SV_NOW, 48, 0, 1, 0, FACT, NUMBER, NONE, CLOCK, 0, 2359, "the time of day as hour*100+minute")                  \
  X(SV_TIME, 49, 0, 1, 0, FACT, NUMBER, NONE, CLOCK, 0, 2359, "the time of day as hour*100+minute")                 \
  X(SV_HOUR, 50, 0, 1, 0, FACT, NUMBER, NONE, HOUR, 0, 23, "the hour, 0-23")                                        \
  X(SV_MINUTE, 51, 0, 1, 0, FACT, NUMBER, NONE, MINUTE, 0, 59, "the minute, 0-59")                                  \
  X(SV_TODAY, 52, 0, 1, 0, FACT, NUMBER, NONE, TODAY, 101, 1271231, "the date as (year-1980)*10000+month*100+day")  \
  X(SV_YEAR, 53, 0, 1, 0, FACT, NUMBER, NONE, YEAR, 1980, 2107, "the year")                                         \
  X(SV_MONTH, 54, 0, 1, 0, FACT, NUMBER, NONE, MONTH, 1, 12, "the month, 1-12")                                     \
  X(SV_DATE, 55, 0, 1, 0, FACT, NUMBER, NONE, DATE, 1, 31, "the day of the month")                                  \
  X(SV_DAY, 56, 0, 1, 0, FACT, NUMBER, NONE, WEEKDAY, 0, 6, "the day of the week, 0 for Sunday")                    \
  X(SV_ANSI, 58, 0, 1, 0, FACT, YESNO, NONE, ANSI, 0, 1, "the user's ANSI connection flag")                         \
  X(SV_CSGUI, 59, 0, 1, 0, FACT, YESNO, NONE, CSGUI, 0, 1, "the user's graphical client flag")                      \
  X(SV_EXEMPT, 60, 0, 1, 0, FACT, YESNO, NONE, EXEMPT, 0, 1, "the user's exempt flag")                              \
  X(SV_TERMINAL, 61, 0, 1, 0, FACT, YESNO, NONE, TERMINAL, 0, 1, "the user's terminal connection flag")             \
  X(SV_AA, 62, 0, 1, 0, FACT, YESNO, NONE, AA, 0, 1, "the user's AA connection flag")                               \
  X(SV_CS, 63, 0, 1, 0, FACT, YESNO, NONE, CS, 0, 1, "the user's CS connection flag")                               \
  X(SV_CLASS, 80, 1, 1, 0, NAMED_FACT, YESNO, STRING, CLASS, 0, 1, "i -- 1 when the user's class is string i")      \
  X(SV_KEY, 81, 1, 1, 0, NAMED_FACT, YESNO, STRING, KEY, 0, 1, "i -- 1 when the user holds the key string i")       \
  X(SV_PAGENAME, 82, 1, 1, 0, NAMED_FACT, YESNO, STRING, PAGE, 0, 1, "i -- page test of string i on the page name") \
  X(SV_PPAGENAME, 83, 1, 1, 0, NAMED_FACT, YESNO, STRING, PARENT_PAGE, 0, 1,                                        \
    "i -- page test of string i on the parent page name")

enum Opcode : int32_t {
#define QUILLETS_OPCODE_ENUM(name, number, pops, pushes, operands, role, value, takes, reads, low, high, description) \
  name = (number),
  QUILLETS_OPCODES(QUILLETS_OPCODE_ENUM)
#undef QUILLETS_OPCODE_ENUM
};

constexpr int32_t OPCODE_LIMIT = 84;  // every opcode is below this

// What an opcode is to a run (the list's role column).
enum OpcodeRole : int8_t { ROLE_PUSH, ROLE_OPERATOR, ROLE_FACT, ROLE_NAMED_FACT };

// What a word leaves on the work stack (the value column).
enum ValueKind : int8_t { VALUE_NUMBER, VALUE_YESNO, VALUE_STRING };

// What an operator or a name test takes (the takes column).
enum OperandKind : int8_t { TAKES_NONE, TAKES_NUMBERS, TAKES_TRUTHS, TAKES_STRING };

// What a fact or a name test reads (the reads column). A switch over these
// names every case and has no default, so a new one stops the build where
// its value is not yet computed.
enum FactReads : int8_t {
  READS_NOTHING,
  READS_AGE,    // the birth date, on the host's day
  READS_SEX_M,  // the sex field is M
  READS_SEX_F,  // the sex field is F
  READS_CREDITS,
  READS_BAUD,
  READS_DAYS,
  READS_CHANNEL,  // the user's entry of the channel table
  READS_CHGROUP,  // the user's entry of the group table
  READS_CLOCK,    // hour*100+minute
  READS_HOUR,
  READS_MINUTE,
  READS_TODAY,  // (year-1980)*10000+month*100+day
  READS_YEAR,
  READS_MONTH,
  READS_DATE,
  READS_WEEKDAY,  // 0 for Sunday
  READS_ANSI,
  READS_CSGUI,
  READS_EXEMPT,  // the exempt bit of the connection flags
  READS_TERMINAL,
  READS_AA,
  READS_CS,
  READS_CLASS,        // the name tests: the user's class,
  READS_KEY,          // a key the host's key check finds,
  READS_PAGE,         // the page name,
  READS_PARENT_PAGE,  // the parent page name
};

// One row of the list as data.
struct OpcodeInfo {
  int32_t code;
  const char* name;  // "OP_GT", "SV_AGE"
  int8_t pops;       // values taken from the work stack
  int8_t pushes;     // values left on it
  int8_t operands;   // program words behind the opcode, read as data
  OpcodeRole role;
  ValueKind value;          // what it leaves
  OperandKind takes;        // what it takes
  FactReads reads;          // what it reads of the user and the moment
  int64_t low, high;        // the values it can leave
  const char* description;  // one line, for listings and documents
};

inline constexpr OpcodeInfo kOpcodes[] = {
#define QUILLETS_OPCODE_INFO(name, number, pops, pushes, operands, role, value, takes, reads, low, high, description) \
  {(number),      #name,         (pops),        (pushes), (operands), ROLE_##role,                                    \
   VALUE_##value, TAKES_##takes, READS_##reads, (low),    (high),     (description)},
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
constexpr bool ReadsName(FactReads reads) {
  return reads == READS_CLASS || reads == READS_KEY || reads == READS_PAGE || reads == READS_PARENT_PAGE;
}
// Whether a row's stack effect, operands, kinds and reads are those its role implies.
constexpr bool RowAgrees(const OpcodeInfo& row) {
  if (row.pushes != 1 || row.low > row.high) return false;
  if (row.value == VALUE_YESNO && (row.low != 0 || row.high != 1)) return false;
  switch (row.role) {
    case ROLE_PUSH:
      return row.pops == 0 && row.operands == 1 && row.takes == TAKES_NONE && row.reads == READS_NOTHING &&
             row.value != VALUE_YESNO;
    case ROLE_OPERATOR:
      return row.pops >= 1 && row.operands == 0 && row.reads == READS_NOTHING && row.value == VALUE_YESNO &&
             (row.takes == TAKES_NUMBERS || row.takes == TAKES_TRUTHS);
    case ROLE_FACT:
      return row.pops == 0 && row.operands == 0 && row.takes == TAKES_NONE && row.reads != READS_NOTHING &&
             !ReadsName(row.reads) && row.value != VALUE_STRING;
    case ROLE_NAMED_FACT:
      return row.pops == 1 && row.operands == 0 && row.takes == TAKES_STRING && ReadsName(row.reads) &&
             row.value == VALUE_YESNO;
  }
  return false;
}
constexpr bool RolesAgree() {
  for (const OpcodeInfo& row : kOpcodes)
    if (!RowAgrees(row)) return false;
  return true;
}
// Two rows that read the same are the same fact: they must agree on what they leave.
constexpr bool SameReadsAgree() {
  for (size_t i = 0; i < kOpcodeCount; ++i)
    for (size_t j = 0; j < i; ++j)
      if (kOpcodes[i].reads != READS_NOTHING && kOpcodes[i].reads == kOpcodes[j].reads &&
          (kOpcodes[i].role != kOpcodes[j].role || kOpcodes[i].value != kOpcodes[j].value ||
           kOpcodes[i].low != kOpcodes[j].low || kOpcodes[i].high != kOpcodes[j].high))
        return false;
  return true;
}
}  // namespace opcodes_detail
static_assert(opcodes_detail::InNumberOrder(), "opcodes ascend, between 1 and OPCODE_LIMIT");
static_assert(opcodes_detail::RolesAgree(),
              "each row's stack effect, value, takes and reads fit its role (a fact reads a fact, a "
              "name test a name, an operator leaves 1 or 0)");
static_assert(opcodes_detail::SameReadsAgree(), "rows that read the same fact have the same role, value and range");

// The row of an opcode, or null for a word that is none.
constexpr const OpcodeInfo* FindOpcode(int32_t word) {
  for (const OpcodeInfo& row : kOpcodes)
    if (row.code == word) return &row;
  return nullptr;
}

// Questions about a word, answered from its row through a table by word;
// false, or the kind of a word that is none, for a word that is no opcode.
// Looked up by value, so that they hold in constant expressions of a
// sanitizing build too.
namespace opcodes_detail {
struct RowIndex {
  int8_t row[OPCODE_LIMIT];       // the word's row in kOpcodes, -1 for none
  int8_t slot[OPCODE_LIMIT];      // its place among the rows of its role (facts, name tests), -1 for none
  FactReads reads[OPCODE_LIMIT];  // its row's reads, at hand for the run loop's facts
};
constexpr RowIndex MakeRowIndex() {
  RowIndex index{};
  for (int8_t& r : index.row) r = -1;
  for (int8_t& r : index.slot) r = -1;
  for (FactReads& r : index.reads) r = READS_NOTHING;
  int8_t facts = 0, tests = 0;
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeInfo& row = kOpcodes[i];
    index.row[row.code] = static_cast<int8_t>(i);
    index.reads[row.code] = row.reads;
    if (row.role == ROLE_FACT) index.slot[row.code] = facts++;
    if (row.role == ROLE_NAMED_FACT) index.slot[row.code] = tests++;
  }
  return index;
}
inline constexpr RowIndex kRowIndex = MakeRowIndex();
constexpr OpcodeInfo kNoRow{0, nullptr, 0, 0, 0, ROLE_PUSH, VALUE_NUMBER, TAKES_NONE, READS_NOTHING, 0, 0, nullptr};
constexpr const OpcodeInfo& RowOrNone(int32_t word) {
  if (word < 0 || word >= OPCODE_LIMIT || kRowIndex.row[word] < 0) return kNoRow;
  return kOpcodes[static_cast<uint8_t>(kRowIndex.row[word])];
}
}  // namespace opcodes_detail

constexpr bool IsOpcode(int32_t word) { return opcodes_detail::RowOrNone(word).name != nullptr; }
constexpr bool RoleIs(int32_t word, OpcodeRole role) {
  return IsOpcode(word) && opcodes_detail::RowOrNone(word).role == role;
}
constexpr bool IsPushWord(int32_t word) { return RoleIs(word, ROLE_PUSH); }
constexpr bool IsOperatorWord(int32_t word) { return RoleIs(word, ROLE_OPERATOR); }
// A fact without a name (SV_AGE, SV_HOUR, ...).
constexpr bool IsFactWord(int32_t word) { return RoleIs(word, ROLE_FACT); }
// A name test: a fact of the name the string index it pops gives (SV_CLASS, SV_KEY, ...).
constexpr bool IsNameTestWord(int32_t word) { return RoleIs(word, ROLE_NAMED_FACT); }
constexpr ValueKind ValueOf(int32_t word) { return opcodes_detail::RowOrNone(word).value; }
constexpr OperandKind TakesOf(int32_t word) { return opcodes_detail::RowOrNone(word).takes; }
// Always inlined: the run form's steps name their fact, and this must fold to
// it there, however large the function that holds them.
[[gnu::always_inline]] constexpr FactReads ReadsOf(int32_t word) {
  return word < 0 || word >= OPCODE_LIMIT ? READS_NOTHING : opcodes_detail::kRowIndex.reads[word];
}
constexpr int PopsOf(int32_t word) { return opcodes_detail::RowOrNone(word).pops; }
// An operator of two numbers: =, !=, >, >=, <, <=.
constexpr bool IsComparisonWord(int32_t word) {
  return IsOperatorWord(word) && TakesOf(word) == TAKES_NUMBERS && PopsOf(word) == 2;
}

// The facts and the name tests, each numbered from 0 in list order: the
// places of a table with one entry per fact or per name test.
constexpr size_t CountRole(OpcodeRole role) {
  size_t n = 0;
  for (const OpcodeInfo& row : kOpcodes) n += row.role == role ? 1 : 0;
  return n;
}
inline constexpr size_t kFactCount = CountRole(ROLE_FACT);
inline constexpr size_t kNameTestCount = CountRole(ROLE_NAMED_FACT);

// The place of a fact or a name test among the rows of its role; -1 for
// any other word.
constexpr int FactSlot(int32_t word) {
  return word < 0 || word >= OPCODE_LIMIT ? -1 : opcodes_detail::kRowIndex.slot[word];
}

// The word of each fact and of each name test, by place.
template <OpcodeRole role, size_t N>
struct WordsOfRole {
  int32_t word[N];
};
template <OpcodeRole role, size_t N>
constexpr WordsOfRole<role, N> MakeWordsOfRole() {
  WordsOfRole<role, N> out{};
  size_t n = 0;
  for (const OpcodeInfo& row : kOpcodes)
    if (row.role == role) out.word[n++] = row.code;
  return out;
}
inline constexpr auto kFactWords = MakeWordsOfRole<ROLE_FACT, kFactCount>();
inline constexpr auto kNameTestWords = MakeWordsOfRole<ROLE_NAMED_FACT, kNameTestCount>();

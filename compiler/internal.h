// What only the compiler's own files share: text helpers, the making and
// linking of records behind the registry, the loader's work stack growth,
// the two compilers behind CompileMacroText, and the infix scanner that the
// parser reads. The compiler's tests and the test helpers include it too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/letter_case.h"

// ---- Text -------------------------------------------------------------------

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// ---- Program model and registry -------------------------------------------

ItemList* ListCreate();
void* ListNewItem(int16_t size);
// Links item behind after, which is in the list; false, linking nothing, when
// the list already holds INT16_MAX items.
bool ListInsertAfter(ItemList* list, void* item, void* after);
void* ListHeadItem(ItemList* list);  // the head node, as an item to insert after

// A record for a new Quillet with a copy of name and an empty 10-word program;
// not yet in the registry, and not yet CurrentKey. Null, after an audit entry that
// calls it shown, when the copy or the code block could not be had.
KeyProgram* CreateKeyProgram(const char* name, const char* shown);
// Whether the registry holds REGISTRY_LIMIT Quillets, so no new one fits.
bool RegistryFull();
// Links a new KeyProgram at the front of the registry and into the name
// index; false, linking nothing, when the registry is full.
bool RegistryAdd(KeyProgram* quillet);
// The same search with names compared exactly, as the loader compares them.
KeyProgram* FindKeyProgramExactly(const char* name);
// Forgets the registry's name index.
void ResetNameIndex();

// ---- Loader -----------------------------------------------------------------

// ---- RPN compiler -----------------------------------------------------------

int16_t CompileRpnText(char* text);  // always 0

// ---- Infix scanner ----------------------------------------------------------

// A keyword's token is the opcode it compiles to (OP_GT, SV_AGE); the
// scanner's own tokens are numbers that no opcode has.
enum ScanToken : int32_t {
  TOK_END = 0,
  TOK_INVALID = -1,
  TOK_NUMBER = -2,  // a literal; its value is in Scanner.number
  TOK_LPAREN = 20,  // in the gap between the operators and the facts
  TOK_RPAREN = 21,
};

// A token scanned lately, so that a token given back with ScanUnget is not
// scanned again: the parser looks ahead by reading a token or two and giving
// them back, and most tokens are read several times. Each token is kept in
// the entry its start selects. A text does not change while it is scanned (a
// name cut out of it is written back before the next token).
struct ScannedToken {
  bool valid;
  uint16_t start;  // where it starts
  uint16_t end;    // the position behind it and the white space after it
  int32_t token;
  bool setsNumber;  // a number, or a '-' or digit that converts nothing
  int32_t number;   // Scanner.number as the scan left it
};
constexpr uint16_t SCANNED_TOKENS = 8;  // a power of two

// The one module-wide scanner.
struct InfixScanner {
  char* text;                            // text being scanned, upper-cased in place
  uint16_t length;                       // characters scanned: up to the NUL, at most 2047
  uint16_t position;                     // next character to scan
  int32_t number;                        // value of the last number converted
  ScannedToken scanned[SCANNED_TOKENS];  // forgotten whenever a text starts
};
extern InfixScanner Scanner;
void ResetScanner();
// Upper-cases text in place and starts scanning it. Only its first 2047
// characters are scanned, as many as a macro file holds; the text must stay
// in place until its parse ends.
void ScanInit(char* text);
// The next token's code; *start gets its first position (not for TOK_END).
int32_t ScanNext(uint16_t* start);
void ScanUnget(uint16_t position);  // gives back the token read at position
void ScanSkipSpace();               // moves position past white space
// Where the token that starts at start ends in the text being scanned: behind
// its last character, or for a name test's keyword behind the name that
// follows it. The scan position stays where it is.
uint16_t ScanTokenEnd(uint16_t start);

// Characters a name argument may hold (the text is upper case by now).
inline bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' || c == '#' || c == '_' || c == '?';
}

// The scanner's keyword tables, made from compiler/spellings.h: the infix
// operators, the facts, and the name tests, each longest first.
struct TokenEntry {
  const char* keyword;  // upper case; null ends a table
  int16_t length;
  int32_t code;
};
extern const TokenEntry* const OperatorTokens;
extern const TokenEntry* const VariableTokens;
extern const TokenEntry* const NamedVariableTokens;

// ---- Infix parser -----------------------------------------------------------

enum ParseStatus : int16_t {
  PARSE_AT_END = 1,
  PARSE_STOPPED = 0,
  PARSE_SYNTAX_ERROR = -1,
  PARSE_MISSING_CLOSE = -2,
};
// 0 when the whole text compiled; -1 or -2 after an error (reported).
int16_t CompileInfix(char* text);

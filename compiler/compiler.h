// The key compiler: the program model (code words, KeyProgram, the registry
// and the string stack) and the compilers that turn macro texts into programs.
//
// Pipeline: LoadMacroFile -> CompileMacroText -> CompileRpnText | CompileInfix
// (ScanNext -> Parse...) -> AppendCodeWord / StringStackAdd -> KeyRegistry.
#pragma once

#include <cstdint>

#include "compiler/opcodes.h"

// ---- Code words -------------------------------------------------------------

// The opcodes, their names and stack effects: one list in opcodes.h.

// ---- Limits -----------------------------------------------------------------

constexpr int16_t PROGRAM_LIMIT = 16379;  // code words in one program
constexpr int32_t STRING_LIMIT = 16379;   // texts on the string stack
constexpr int MACRO_BUFFER_SIZE = 2048;   // read buffer of one load

// ---- Program model ----------------------------------------------------------

// One compiled Quillet; the data of a KeyRegistry item.
struct KeyProgram {
  char* name;        // upper-case name, owned; set once
  int32_t* code;     // code words, owned; grown only by AppendCodeWord
  int16_t pc;        // run or dump position: next word to read
  int16_t count;     // code words stored
  int16_t capacity;  // entries the code block really holds
};

// Singly linked list; the head and end nodes live in the same block, behind
// the header. A node is a link followed by the item's data.
struct ItemList {
  int16_t count;  // items linked
  void** head;    // head node
  void** end;     // end node, linked to itself
};

ItemList* ListCreate();
void* ListNewItem(int16_t size);
// Links item behind after, which is in the list; false, linking nothing, when
// the list already holds INT16_MAX items.
bool ListInsertAfter(ItemList* list, void* item, void* after);
void* ListHeadItem(ItemList* list);  // the head node, as an item to insert after
void* ListFirst(ItemList* list);
void* ListNext(void* item);

// Module-wide program state.
struct ProgramModel {
  ItemList* KeyRegistry;  // every KeyProgram, newest first
  KeyProgram* CurrentKey; // being compiled or run
  char** strings;         // the string stack
  int32_t StringCount;    // texts stored
  int32_t stringCapacity; // entries the string block really holds
};
extern ProgramModel Model;

// Creates the string stack's first block (10 entries); when the block cannot
// be had the stack starts with no room and every text is refused.
void CreateStringStack();
// The string stack and the empty registry, as start-up makes them.
void CreateProgramModel();
// Clears every field; blocks stay with the host allocator.
void ResetProgramModel();

void AppendCodeWord(int32_t word);
// Stores a copy of text; returns its index, or -1 when it was refused.
int32_t StringStackAdd(const char* text);
// The text at index, or null when index names no entry.
const char* StringAt(int32_t index);

// ---- Registry ---------------------------------------------------------------

constexpr int16_t REGISTRY_LIMIT = INT16_MAX;  // Quillets the registry holds

// A record for a new Quillet with a copy of name and an empty 10-word program,
// made CurrentKey; not yet in the registry. Null, after an audit entry that
// calls it shown, when the copy or the code block could not be had.
KeyProgram* CreateKeyProgram(const char* name, const char* shown);
// Whether the registry holds REGISTRY_LIMIT Quillets, so no new one fits.
bool RegistryFull();
// Links a new KeyProgram at the front of the registry and into the name
// index; false, linking nothing, when the registry is full.
bool RegistryAdd(KeyProgram* key);
// The first KeyProgram of the registry's walk whose name equals name ignoring
// case, or null; through the name index, so its cost does not grow with the
// number of Quillets.
KeyProgram* FindKeyProgram(const char* name);
// The same search with names compared exactly, as the loader compares them.
KeyProgram* FindKeyProgramExactly(const char* name);

// ---- Module settings --------------------------------------------------------

// Options and flags shared by the whole module; zero when it is loaded.
struct ModuleSettings {
  char* CMDKEY;            // key a user needs for the sysop command
  char* KEYPFX;            // key-name prefix the module answers for
  char* KEYFILES;          // file specification of the macro files
  char* KeyFileDir;        // directory part of KEYFILES
  int16_t NOPGDEF;         // page test on an empty page name: 0 LOCK, 1 PASS
  int16_t NOPPDEF;         // same for an empty parent page name
  int16_t KeyPrefixLength; // characters in KEYPFX
  int16_t DebugTrace;      // 1 while key checks write the debug trace
  int16_t SysopEcho;       // nonzero while the sysop command handles a line
};
extern ModuleSettings Settings;
void ResetSettings();

// ---- Compilers --------------------------------------------------------------

// Compiles or recompiles one macro file into a Quillet. A new Quillet that
// the full registry cannot take is refused with one audit entry, unread.
void LoadMacroFile(const char* path);
// Raises the work stack to hold runs of programs of up to count words; it
// never shrinks. A failed resize keeps the old block and capacity, after an
// audit entry, so a run never uses more than the block holds.
void GrowWorkStack(int16_t count);
// Chooses the compiler by the "$RPN" header; 0, or CompileInfix's result.
int16_t CompileMacroText(char* text);

int16_t CompileRpnText(char* text);  // always 0
void CompileRpnToken(char* token);

// Infix scanner: one module-wide state.
// A keyword's token is the opcode it compiles to (OP_GT, SV_AGE); the
// scanner's own tokens are numbers that no opcode has.
enum ScanToken : int32_t {
  TOK_END = 0,
  TOK_INVALID = -1,
  TOK_NUMBER = -2,  // a literal; its value is in Scanner.number
  TOK_LPAREN = 20,  // in the gap between the operators and the facts
  TOK_RPAREN = 21,
};
struct InfixScanner {
  char* text;         // text being scanned, upper-cased in place
  uint16_t length;    // characters before the NUL
  uint16_t position;  // next character to scan
  int32_t number;     // value of the last number converted
};
extern InfixScanner Scanner;
void ResetScanner();
// Upper-cases text in place and starts scanning it; text holds at most 2047
// characters and must stay in place until its parse ends.
void ScanInit(char* text);
// The next token's code; *start gets its first position (not for TOK_END).
int32_t ScanNext(uint16_t* start);
void ScanUnget(uint16_t position);  // gives back the token read at position
void ScanSkipSpace();               // moves position past white space

struct TokenEntry {
  const char* keyword;  // upper case; null ends a table
  int16_t length;
  int32_t code;
};
extern const TokenEntry OperatorTokens[];
extern const TokenEntry VariableTokens[];
extern const TokenEntry NamedVariableTokens[];

// Infix parser statuses.
enum ParseStatus : int16_t {
  PARSE_AT_END = 1,
  PARSE_STOPPED = 0,
  PARSE_SYNTAX_ERROR = -1,
  PARSE_MISSING_CLOSE = -2,
};
// 0 when the whole text compiled; -1 or -2 after an error (reported).
int16_t CompileInfix(char* text);

// The key compiler's face: the program model (code words, KeyProgram, the
// registry and the string stack) and the loader that turns macro files into
// programs. What only the compiler's own files share is in internal.h.
//
// Pipeline: LoadMacroFile -> CompileMacroText -> CompileRpnText | CompileInfix
// (ScanNext -> Parse...) -> AppendCodeWord / StringStackAdd -> RegistryAdd.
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

// The answer a Quillet gave in one outermost key check, kept by the
// evaluator so that the Quillet runs at most once per outermost check.
struct RememberedAnswer {
  uint32_t check;   // the outermost check it was given in; 0 for none
  int16_t user;     // the user it was given for
  int16_t answer;   // 1 or 0
  int16_t failed;   // nonzero when that check of the Quillet failed
};

// One compiled Quillet; the data of a KeyRegistry item.
struct KeyProgram {
  char* name;        // upper-case name, owned; set once
  int32_t* code;     // code words, owned; grown only by AppendCodeWord
  int16_t pc;        // run or dump position: next word to read
  int16_t count;     // code words stored
  int16_t capacity;  // entries the code block really holds
  int16_t faulty;    // nonzero when its last load did not compile cleanly
  RememberedAnswer remembered;  // evaluator's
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

// Module-wide program state. Capitalised fields keep the names the module's
// design gives them; the fields it does not name are in lower camel case.
struct ProgramModel {
  ItemList* KeyRegistry;   // every KeyProgram, newest first
  KeyProgram* CurrentKey;  // being compiled or run
  char** strings;          // the string stack
  int32_t StringCount;     // texts stored
  int32_t stringCapacity;  // entries the string block really holds
};
extern ProgramModel Model;

// Creates the string stack's first block (10 entries); when the block cannot
// be had the stack starts with no room and every text is refused.
void CreateStringStack();
// The string stack and the empty registry, as start-up makes them.
void CreateProgramModel();
// Returns the model, the name index and the infix scanner to their state
// before start-up; blocks stay with the host allocator.
void ResetCompiler();

void AppendCodeWord(int32_t word);
// Marks CurrentKey, the Quillet being loaded, faulty: its load reported an
// error, and its key checks lock until a clean reload. Called where the
// error is reported; none without a CurrentKey.
void MarkFaulty();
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

// ---- Loader -----------------------------------------------------------------

// Compiles or recompiles one macro file into a Quillet. A new Quillet that
// the full registry cannot take is refused with one audit entry, unread.
void LoadMacroFile(const char* path);
// Raises the work stack to hold runs of programs of up to count words; it
// never shrinks. A failed resize keeps the old block and capacity, after an
// audit entry, so a run never uses more than the block holds.
void GrowWorkStack(int16_t count);
// Chooses the compiler by the "$RPN" header; 0, or CompileInfix's result.
int16_t CompileMacroText(char* text);

// The key compiler's face: the program model (code words, KeyProgram, the
// registry and the string stack) and the loader that turns macro files into
// programs. What only the compiler's own files share is in internal.h.
//
// Pipeline: LoadMacroFile -> CompileMacroText -> CompileRpnText | CompileInfix
// (ScanNext -> Parse...) -> AppendCodeWord / StringStackAdd -> RegistryAdd.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/opcodes.h"
#include "host/tools_view.h"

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
  uint32_t check;  // the outermost check it was given in; 0 for none
  int16_t user;    // the user it was given for
  int16_t answer;  // 1 or 0; only answers of checks that did not fail are kept
};

// One compiled Quillet; the data of a KeyRegistry item.
struct KeyProgram {
  char* name;                   // upper-case name, owned; set once
  int32_t* code;                // code words, owned; grown only by AppendCodeWord
  int16_t pc;                   // run or dump position: next word to read
  int16_t count;                // code words stored
  int16_t capacity;             // entries the code block really holds
  int16_t faulty;               // nonzero when its last load did not compile cleanly
  RememberedAnswer remembered;  // evaluator's
  int16_t running;              // evaluator's: nonzero while a check runs it
  // The evaluator's run form, in the code block behind the code words: made by
  // the evaluator when a load hands it the Quillet, dropped by AppendCodeWord,
  // and used only while runAfter == count (evaluator/runform.h).
  int16_t runWords;  // its words; 0 for none
  int16_t runAfter;  // the count of code words it was made from
  int32_t runCost;   // evaluator's: RunCost of the code words, made when they are readied
                     // for checks; 0, as AppendCodeWord leaves it, while not known
  // Why it is faulty: the catalogue row (a MessageId) of the first error that
  // made it so in its last load, and 1 + the offset in its text of the
  // character or token that row's message names (0 where it names none).
  // Both 0 while it is not faulty (row 0 is one that makes nothing faulty).
  int16_t faultRow;
  int16_t faultPlace;
};

// Singly linked list; the head and end nodes live in the same block, behind
// the header. A node is a link followed by the item's data. Others walk it
// with ListFirst and ListNext; only the compiler makes and links items.
struct ItemList {
  int16_t count;  // items linked
  void** head;    // head node
  void** end;     // end node, linked to itself
};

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
// Creates the empty KeyRegistry; its block is one the module cannot go on
// without (the process ends when it cannot be had).
void CreateRegistry();
// Returns the model, the name index and the infix scanner to their state
// before start-up; blocks stay with the host allocator.
void ResetCompiler();

enum MessageId : int16_t;  // compiler/messages.h

// Where a code word came from in its text: the token's first character and
// the position behind it (for a name test's words, behind its name); the
// record the view for tools gives.
using CodeRange = QlToolsRange;

// What a compile for a tool asks besides the code words; empty in the
// module's own loads, whose path it leaves as it is.
struct ToolsCompile {
  CodeRange* ranges;  // one per code word the compile appends; null for none
  bool quiet;         // nothing is written to the host: no audit entry, console or sysop line
};
extern ToolsCompile ForTools;

void AppendCodeWord(int32_t word);
// Marks CurrentKey, the Quillet being loaded, faulty: its load reported the
// error of catalogue row `row`, and its key checks lock until a clean reload.
// Called where the error is reported; none without a CurrentKey. The first
// such error of a load is kept as the one that says why, with the offset in
// the text of what its message names (place; -1 for nothing).
void MarkFaulty(MessageId row, int32_t place = -1);
// The same for any Quillet.
void MarkQuilletFaulty(KeyProgram* quillet, MessageId row, int32_t place = -1);

// Where a Quillet goes once a load has compiled it (QuilletCompiled), and
// once the string operands of one that was ready for checks were renumbered
// (QuilletRenumbered): the shell's, which readies it for key checks. The
// compiler knows nothing of checks; it hands on what it made.
using QuilletHandler = void (*)(KeyProgram* quillet);
extern const QuilletHandler QuilletCompiled;
extern const QuilletHandler QuilletRenumbered;
// Called once the string stack's texts have moved (some released, the rest
// renumbered), before any program's run form is made again: whatever was
// kept by a text's index or address no longer says what it said.
using StringsHandler = void (*)();
extern const StringsHandler StringsMoved;
// Stores a copy of text; returns its index, or -1 when it was refused. A
// full stack first gives up the texts no program pushes and renumbers the
// programs' OP_PUSHSTR operands (and remakes their run forms), so an index
// names the same text until the stack next fills.
int32_t StringStackAdd(const char* text);
// The text at index, or null when index names no entry.
const char* StringAt(int32_t index);

// ---- Registry ---------------------------------------------------------------

constexpr int16_t REGISTRY_LIMIT = INT16_MAX;  // Quillets the registry holds

// The first KeyProgram of the registry's walk whose name equals name ignoring
// case, or null; through the name index, so its cost does not grow with the
// number of Quillets.
KeyProgram* FindKeyProgram(const char* name);
// The same for a name whose length in bytes (below 2^32) is known.
KeyProgram* FindKeyProgramOfLength(const char* name, size_t length);

// ---- Loader -----------------------------------------------------------------

// Compiles or recompiles one macro file into a Quillet. A new Quillet that
// the full registry cannot take is refused with one audit entry, unread.
void LoadMacroFile(const char* path);
// Chooses the compiler by the "$RPN" header; 0, or CompileInfix's result.
int16_t CompileMacroText(char* text);

// A candidate text compiled for a tool as a load of a macro file holding
// its length bytes would compile it, and registered nowhere: the registry,
// the string stack, CurrentKey and everything written to the host stay as
// they were. Its blocks are its own, released by ReleaseCandidate.
struct Candidate {
  KeyProgram program;  // its code words, and whether it is faulty and why
  char** strings;      // the texts its OP_PUSHSTR operands index
  int32_t stringCount;
  int32_t stringCapacity;
  CodeRange* ranges;  // one per code word
  bool rpn;           // the text is in reverse Polish form
};
// False, with nothing kept, when the blocks it needs cannot be had.
bool CompileCandidate(const char* text, size_t length, Candidate* out);
void ReleaseCandidate(Candidate* candidate);

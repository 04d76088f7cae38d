// The module's state for tools, as data: a second, read-only export beside
// the host's three entry points, which it leaves as they are. A tool that
// loaded the module asks `_QL_TOOLS` for the view of the version it was
// built with, and reads each Quillet's name, code words and whether it is
// faulty and why, and the string stack, as the module holds them now, in the
// order `/qlload dump` shows them (newest first); it may hook the events of
// the key checks the debug trace traces; and it compiles a candidate text as
// a load would, with each code word's range in the text, registering
// nothing. Nothing in the view changes the module; what it points at stays
// valid until the module next loads a file.
//
// Versions only add. A new version appends members at the end of the records
// below and never changes, moves or drops one. A module answers every version
// from 1 to its own; the view it gives for version v says v, and its
// functions fill only the members version v has (the record a tool built for
// v hands in is no larger). So a tool asks for the version it was built with
// and works with every later module; one that can do without the newer
// members may ask for an older version when the newer is refused.
//
// A pure header of the C ABI: no state, nothing to link.
#pragma once

#include <cstdint>

// The version of the view this header describes; a module answers null for
// a version it does not give. 1: the Quillets and the string stack; 2: why a
// Quillet is faulty; 3: the events of traced checks; 4: the compile of a
// candidate text.
constexpr int32_t QL_TOOLS_VERSION = 4;

struct QlToolsQuillet {
  const char* name;     // upper case
  const int32_t* code;  // its code words
  int32_t count;        // how many
  int32_t faulty;       // nonzero: its last load did not compile cleanly, and every check of it locks
  // Version 2 on.
  int32_t row;  // why it is faulty: the catalogue row (compiler/messages.h MessageId) of the first error of its
                // last load that made it so; -1 while it is not faulty, or when no row is known
  int32_t at;   // where that row's message places the error in the text: the offset of the character it names,
                // or of the RPN token it prints; -1 where it names none
};

// What happens in a key check while the debug trace is on ("/qlload debug"),
// handed to the tool's hook as it happens, where the trace writes its lines.
// A check is its QL_EVENT_CHECK to its QL_EVENT_VERDICT; a check that begins
// between a word's QL_EVENT_WORD and its QL_EVENT_PUSHED is nested in it (the
// word tests another Quillet's key). Texts are valid during the call only.
enum QlToolsEventKind : int32_t {
  QL_EVENT_CHECK = 1,   // a key check begins; text: the key as asked
  QL_EVENT_RUN,         // its Quillet runs its code words; text: the Quillet's name
  QL_EVENT_REMEMBERED,  // its Quillet is not run again: text: its name; value: the answer it gave earlier in the check
  QL_EVENT_WORD,        // a code word runs; at: its index in the Quillet's code words; word: the word
  QL_EVENT_PUSHED,      // the word that ran last pushed value; word: that word
  QL_EVENT_ERROR,       // the check fails: row, the catalogue row; arguments; text: the audit entry's detail
  QL_EVENT_VERDICT,     // the check ends; text: its key; value: its answer, 1 pass or 0 lock
};

// Version 3 on.
struct QlToolsEvent {
  int32_t kind = 0;  // a QlToolsEventKind
  int32_t at = 0;
  int32_t word = 0;
  int32_t value = 0;
  int32_t row = 0;            // a MessageId of the module's catalogue
  int32_t argumentCount = 0;  // what the row's conversions stand for, in order, as text
  const char* const* arguments = nullptr;
  const char* text = nullptr;
};
using QlToolsEventHook = void (*)(const QlToolsEvent* event, void* context);

// Where a code word came from in its text: the offset of the token's first
// character, and the offset behind it (for a name test's words, behind the
// name it tests).
struct QlToolsRange {
  int32_t start;
  int32_t end;
};

// A candidate text as the module compiles it (version 4 on).
struct QlToolsCompiled {
  const int32_t* code;         // its code words
  int32_t count;               // how many
  const QlToolsRange* ranges;  // one per code word, as the module's own scanner or RPN cutter found the token
  const char* const* strings;  // the texts its OP_PUSHSTR operands index (its own, not the string stack's)
  int32_t stringCount;         // how many
  int32_t rpn;                 // nonzero: the text is in reverse Polish form
  int32_t faulty, row, at;     // as QlToolsQuillet has them
};

struct QlToolsView {
  int32_t version;  // the version asked for
  // The Quillets of the registry; false past the last.
  int32_t (*quillet)(int32_t index, QlToolsQuillet* out);
  // The texts of the string stack; null past the last.
  const char* (*string)(int32_t index);
  // Version 3 on. Hands every traced check's events to hook, with context,
  // from now on; null: to none. Checks without the trace give none.
  void (*events)(QlToolsEventHook hook, void* context);
  // Version 4 on. Compiles length bytes of text as a load of a macro file
  // holding them would, and registers nothing: the registry, the string
  // stack and the audit trail stay as they were, and nothing is printed.
  // What out points at stays valid until the next compile. False, with out
  // as it was, for a null text or a negative length, and when the module
  // had no memory for it.
  int32_t (*compile)(const char* text, int32_t length, QlToolsCompiled* out);
};

extern "C" const QlToolsView* _QL_TOOLS(int32_t version);
using QlToolsEntry = const QlToolsView* (*)(int32_t version);

// The module's state for tools, as data: a second, read-only export beside
// the host's three entry points, which it leaves as they are. A tool that
// loaded the module asks `_QL_TOOLS` for the view of the version it was
// built with, and reads each Quillet's name, code words and whether it is
// faulty and why, and the string stack, as the module holds them now, in the
// order `/qlload dump` shows them (newest first). Nothing in the view changes
// the module; what it points at stays valid until the module next loads a
// file.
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
// a version it does not give.
constexpr int32_t QL_TOOLS_VERSION = 2;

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

struct QlToolsView {
  int32_t version;  // QL_TOOLS_VERSION
  // The Quillets of the registry; false past the last.
  int32_t (*quillet)(int32_t index, QlToolsQuillet* out);
  // The texts of the string stack; null past the last.
  const char* (*string)(int32_t index);
};

extern "C" const QlToolsView* _QL_TOOLS(int32_t version);
using QlToolsEntry = const QlToolsView* (*)(int32_t version);

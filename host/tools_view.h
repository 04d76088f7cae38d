// The module's state for tools, as data: a second, read-only export beside
// the host's three entry points, which it leaves as they are. A tool that
// loaded the module asks `_QL_TOOLS` for the view of the version it was
// built with, and reads each Quillet's name, code words and whether it is
// faulty, and the string stack, as the module holds them now, in the order
// `/qlload dump` shows them (newest first). Nothing in the view changes the
// module; what it points at stays valid until the module next loads a file.
//
// A pure header of the C ABI: no state, nothing to link.
#pragma once

#include <cstdint>

// The version of the view this header describes; a module answers null for
// a version it does not give.
constexpr int32_t QL_TOOLS_VERSION = 1;

struct QlToolsQuillet {
  const char* name;     // upper case
  const int32_t* code;  // its code words
  int32_t count;        // how many
  int32_t faulty;       // nonzero: its last load did not compile cleanly, and every check of it locks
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

// What the module holds: its Quillets and its string stack.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/module_view.h"
#include "host/tools_view.h"

namespace workbench {

// What "/qlload dump" shows, read from the module's view for tools: every
// Quillet in registry order and the string stack.
struct ModuleDump {
  std::vector<CompiledQuillet> quillets;
  std::vector<std::string> strings;
  // Ignoring case; the first of a name in registry order. Found through an
  // index, made at the first search after the Quillets changed.
  const CompiledQuillet* Find(const std::string& name) const;
  // The Quillets' names, in registry order.
  std::vector<std::string> Names() const;

 private:
  mutable std::unordered_map<std::string, size_t> index_;  // upper-case name -> position
  mutable size_t indexed_ = 0;                             // Quillets in the index
};

bool ReadDump(const HostSetup& setup, ModuleDump* dump, std::string* error);
// A candidate text as the module compiles it, registering nothing: its code
// words (the OP_PUSHSTR operands index strings, its own), where in the text
// each came from, and whether it is faulty and why.
struct CompiledText {
  std::vector<int32_t> code;
  std::vector<QlToolsRange> ranges;  // one per code word
  std::vector<std::string> strings;
  bool rpn = false;
  bool faulty = false;
  int row = -1;                   // the catalogue row of the error that made it faulty; -1 for none
  size_t at = std::string::npos;  // the offset in the text where that row's message places the error
};
// False, with what went wrong in *error, when the module gives no compile.
bool CompileText(const HostSetup& setup, const std::string& text, CompiledText* out, std::string* error);

// Why the module holds the Quillet `name` (ignoring case) faulty: the
// catalogue row of the error that made it so; -1 when it is not, no row is
// known, or no Quillet has the name.
int FaultRowOf(const HostSetup& setup, const std::string& name);

}  // namespace workbench

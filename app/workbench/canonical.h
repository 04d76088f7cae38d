// A macro file's canonical text: its program written back in one form of
// the language, and proven the same rule through the module. fmt writes a
// file in its own form, convert in the other, the editor's server both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/workbench/session.h"

namespace workbench {

enum class MacroForm { infix, rpn };

// Infix lines are broken before each top-level AND or OR past this width.
constexpr size_t kInfixWidth = 100;

// The canonical text of a program (code words, names from the string
// stack) in a form, ending in a line end; false, with the word that has no
// spelling in that form in *error.
bool WriteProgram(const std::vector<int32_t>& code, const std::vector<std::string>& strings, MacroForm form,
                  std::string* text, std::string* error);

// The text of a macro file rewritten in a form, proven the same.
struct Rewritten {
  bool ok = false;
  std::string text;         // the canonical text
  std::string error;        // why there is none: lint's first error, a word without
                            // a spelling, or where the two programs differ
  bool byAnalysis = false;  // the same by the analysis, not by identical code words
};
// Rewrites `text`, the file at `path` (whose base name names the Quillet),
// in `form`: both texts are compiled through the module from a scratch
// directory, and the rewrite is refused when lint finds an error in the
// text or when the programs differ. With byAnalysis allowed, programs that
// differ are taken when the analysis proves them the same (as diff does).
// Leaves the module holding the rewritten text's Quillet.
Rewritten Rewrite(const Session& session, const std::string& path, const std::string& text, MacroForm form,
                  bool byAnalysis);

// The form a text is written in.
MacroForm FormOf(const std::string& text);

}  // namespace workbench

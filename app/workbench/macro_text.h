// A macro file's text as the module reads it, and places in it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/compiler.h"

namespace workbench {

// Bytes of a macro file that the module compiles: its read buffer but the
// closing zero.
constexpr size_t MACRO_TEXT_LIMIT = MACRO_BUFFER_SIZE - 1;

// The text of a macro file as the module reads it: its first 2047 bytes, up to
// the first zero byte. Nothing past them is read; *fullSize is the file's size.
std::string MacroText(const std::string& path, bool* opened, size_t* fullSize);
// Reads an open file to its end, but no more than `limit` bytes: false when
// it holds more, so that no input makes the workbench hold more than it
// can use. A failed read ends the text early, as the end of the file does.
bool ReadAtMost(FILE* file, size_t limit, std::string* text);
// "4 MiB", "64 KiB", "2047 bytes": a limit for a message.
std::string SizeText(size_t bytes);

// The tokens of an RPN text as the RPN compiler reads them, lower case, with
// their offsets; the "$RPN" header is dropped.
struct RpnToken {
  std::string text;
  size_t offset;
};
std::vector<RpnToken> RpnTokens(const std::string& text);
bool IsRpnText(const std::string& text);  // begins with "$RPN"
// 1-based line and column of the 0-based offset in text.
void LineColumn(const std::string& text, size_t offset, int* line, int* column);

}  // namespace workbench

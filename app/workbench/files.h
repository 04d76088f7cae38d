// Files as fmt and convert read and replace them, and the unified diff that
// fmt --check prints.
#pragma once

#include <cstddef>
#include <string>

namespace workbench {

// The whole of a file, at most `limit` bytes; false with *error, in words.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, std::string* error);
// Replaces a file's text at once: a scratch file beside it, given the file's
// mode, renamed over it; false with *error, the file left as it was.
bool ReplaceFile(const std::string& path, const std::string& text, std::string* error);
// A unified diff of two texts, with three lines of context; "" when equal.
std::string UnifiedDiff(const std::string& oldText, const std::string& newText, const std::string& oldName,
                        const std::string& newName);

}  // namespace workbench

// Letter case as the language and the program fold it: the ASCII letters
// alone change, every other byte stays as it is, so that no name's meaning
// depends on the C library's locale.
//
// A pure header: no state, nothing to link. The module, the `quillets`
// program and its tools may all include it.
#pragma once

#include <cstddef>
#include <string>

// Turns the ASCII letters among the first length bytes of text into upper
// case (or lower case) in place.
inline void FoldCase(char* text, size_t length, bool upper) {
  const char first = upper ? 'a' : 'A';
  const int shift = upper ? 'A' - 'a' : 'a' - 'A';
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= first && text[i] <= first + ('z' - 'a')) text[i] = static_cast<char>(text[i] + shift);
}

inline char UpperCasedLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

inline std::string UpperCased(std::string text) {
  FoldCase(text.data(), text.size(), true);
  return text;
}

inline std::string LowerCased(std::string text) {
  FoldCase(text.data(), text.size(), false);
  return text;
}

// Whole texts equal ignoring the case of ASCII letters.
inline bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCasedLetter(a[i]) != UpperCasedLetter(b[i])) return false;
  return true;
}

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

// Whether the first size bytes of a and b are equal ignoring the case of
// ASCII letters.
inline bool SameLetters(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (UpperCasedLetter(a[i]) != UpperCasedLetter(b[i])) return false;
  return true;
}

// Whole texts equal ignoring the case of ASCII letters.
inline bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && SameLetters(a.data(), b.data(), a.size());
}

inline bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameLetters(text.data(), prefix.data(), prefix.size());
}

inline bool EndsWithIgnoringCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && SameLetters(text.data() + text.size() - tail.size(), tail.data(), tail.size());
}

// Where needle first stands in text from `from` on, ignoring case; npos for
// an empty needle, which names no place.
inline size_t FindIgnoringCase(const std::string& text, const std::string& needle, size_t from = 0) {
  if (needle.empty()) return std::string::npos;
  return UpperCased(text).find(UpperCased(needle), from);
}

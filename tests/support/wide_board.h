// The texts of boards as wide as a board can be, for the tests and the
// benchmarks: a root OR-ing middle Quillets M000 .., each OR-ing leaves
// L000 .., every text at most the 2,047 characters a macro file holds.
#pragma once

#include <string>

namespace wide_board {

// A name of four characters: the letter, then n in base 36.
inline std::string Name(char letter, int n) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::string{letter, digits[n / 1296 % 36], digits[n / 36 % 36], digits[n % 36]};
}

// The keys prefix + Name(letter, i) for count names from first, each tested
// by "$KEY_" and joined by "|" (157 of them fill a file).
inline std::string OrOfKeys(const std::string& prefix, char letter, int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += (i == first ? "$KEY_" : "|$KEY_") + prefix + Name(letter, i);
  return text;
}

// "$RPN", first, then word as often as 2,047 characters hold.
inline std::string RepeatedRpn(const std::string& first, const std::string& word) {
  std::string text = "$RPN" + first;
  while (text.size() + word.size() <= 2047) text += word;
  return text;
}

constexpr int kLeavesPerMiddle = 157;

}  // namespace wide_board

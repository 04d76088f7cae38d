// Command lines through _QL_GLOBAL from a user who holds the command key.
//
// The module starts with four of the example board's macro files, those with
// names of five letters (the fuzzer runs in the example host directory; the
// others are there for /qlload). The input is split at newlines into at most
// eight lines, each offered in turn as the sysop's input line, so sequences
// such as a debug toggle, a reload and a dump are reached; every user then
// checks a few keys.
#include <unistd.h>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Relative paths in commands resolve against the example host directory.
  if (chdir(QUILLETS_SOURCE_DIR "/examples/bbs") != 0) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::FreshHost();
  fuzz::StartModule("keys/?????.mac");

  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int line = 0; line < 8 && start <= input.size(); ++line) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string text = input.substr(start, end - start);
    // The host hands the module zero-terminated words; a zero byte ends one.
    for (char& c : text)
      if (c == '\0') c = ' ';
    HostSetInputLine(text);
    const int16_t taken = HostOfferCommand(0);
    if (taken != 0 && taken != 1) __builtin_trap();
    if (Settings.SysopEcho != 0) __builtin_trap();  // set only while a line is handled
    start = end + 1;
  }
  for (const char* key : {"QL_ADULT", "QL_LOUNGE", "QL_REGULAR", "QL_DEBUG", "QL_X"}) fuzz::CheckAllUsers(key);
  return 0;
}

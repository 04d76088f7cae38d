// The module's settings: the options start-up reads from the host (their
// numbers, names and meaning), the KEYFILES directory rule, and the flags
// every module folder reads. The shell fills Settings at start-up; the
// compiler and the evaluator only read it.
//
// A data header: one table and the settings' record, nothing that runs. It
// sits in the lowest module folder so that every module folder and the
// `quillets` program may include it without an include pointing up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// X(id, number, name, what): the entries of the options file the module
// reads, by their numbers there (counted from 1); the others are the host's.
#define QUILLETS_OPTIONS(X)                                                            \
  X(OPTION_CMDKEY, 2, "CMDKEY", "the key a user needs for the sysop command")          \
  X(OPTION_KEYPFX, 4, "KEYPFX", "the key-name prefix the module answers for")          \
  X(OPTION_KEYFILES, 5, "KEYFILES", "the file specification of the macro files")       \
  X(OPTION_NOPGDEF, 6, "NOPGDEF", "the page test on an empty page name: LOCK or PASS") \
  X(OPTION_NOPPDEF, 7, "NOPPDEF", "the same for an empty parent page name")

enum OptionNumber : int {
#define QUILLETS_OPTION_ENUM(id, number, name, what) id = (number),
  QUILLETS_OPTIONS(QUILLETS_OPTION_ENUM)
#undef QUILLETS_OPTION_ENUM
};
constexpr int OPTION_COUNT = 7;  // the entries read, the last one included

struct OptionInfo {
  OptionNumber number;
  const char* name;  // "KEYPFX"
  const char* what;  // one line, for messages and documents
};
inline constexpr OptionInfo kOptions[] = {
#define QUILLETS_OPTION_INFO(id, number, name, what) {id, name, what},
    QUILLETS_OPTIONS(QUILLETS_OPTION_INFO)
#undef QUILLETS_OPTION_INFO
};

// The values of NOPGDEF and NOPPDEF, read ignoring case; anything else reads
// as LOCK.
constexpr const char* LOCK_WORD = "LOCK";  // 0
constexpr const char* PASS_WORD = "PASS";  // 1

// The characters of KEYFILES that name the directory the macro files are
// read from: up to its last backslash, or its last forward slash when it has
// no backslash; none when it has neither.
constexpr size_t DirectoryPartLength(std::string_view spec) {
  size_t cut = spec.rfind('\\');
  if (cut == std::string_view::npos) cut = spec.rfind('/');
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// ---- The macro file ---------------------------------------------------------

// A macro file's first four characters are exactly these for a reverse
// Polish text; every other text is infix.
constexpr const char* RPN_HEADER = "$RPN";
constexpr size_t RPN_HEADER_LENGTH = 4;
// What separates the tokens of a reverse Polish text.
constexpr const char* RPN_DELIMITERS = " \f\t\n\r";

// ---- The settings ------------------------------------------------------------

// Options and flags shared by the whole module; zero when it is loaded. The
// option fields keep the options' names.
struct ModuleSettings {
  char* CMDKEY;             // key a user needs for the sysop command
  char* KEYPFX;             // key-name prefix the module answers for
  char* KEYFILES;           // file specification of the macro files
  char* KeyFileDir;         // directory part of KEYFILES
  int16_t NOPGDEF;          // page test on an empty page name: 0 LOCK, 1 PASS
  int16_t NOPPDEF;          // same for an empty parent page name
  int16_t KeyPrefixLength;  // characters in KEYPFX
  int16_t DebugTrace;       // 1 while key checks write the debug trace
  int16_t SysopEcho;        // nonzero while the sysop command handles a line
};
extern ModuleSettings Settings;

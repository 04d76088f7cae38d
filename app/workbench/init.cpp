// init: a new board in a directory of its own, ready for the workbench: the
// options file with every entry in its place, a user database with a sysop
// and two users, one Quillet, an expectation file that passes and a README
// that says what each file and field is.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/common/common.h"
#include "app/workbench/commands.h"
#include "refhost/host_state.h"

namespace workbench {

namespace fs = std::filesystem;

namespace {

// Every entry in its place; the module reads them by number, so the two it
// does not read keep the numbering. LOCK for both page defaults: a page test
// that cannot be decided keeps the feature closed.
constexpr const char* kOptionsFile = R"(# Options of the VE_VO module (the Quillets) for this board.
#
# Each entry is NAME {value}. Entries are numbered 1, 2, 3, ... in the order
# they appear, and the module reads them by number, not by name: every entry
# keeps its place even when nothing reads it. The value is what stands
# between the braces, without the blanks at its ends. Lines that begin with #
# are comments.

# 1: not read by the module; it keeps the numbering.
QLUNUSED1 {placeholder}

# 2: the key a user must hold to use the sysop command /qlload (list, dump,
#    debug, or load one macro file while the board runs). Sysop holds it.
CMDKEY {SYSOP}

# 3: not read by the module; it keeps the numbering.
QLUNUSED3 {placeholder}

# 4: the key-name prefix the module answers for. A key check of QL_ADULT runs
#    the Quillet ADULT; keys without the prefix are the users' own keys.
KEYPFX {QL_}

# 5: the macro files loaded at start-up: a directory part and a name pattern
#    with * and ?. Each file becomes one Quillet named after the file, without
#    its directory and extension: keys/adult.mac is the Quillet ADULT.
KEYFILES {keys/*.mac}

# 6: the answer of $PAGENAME_ for a user whose page name is empty: LOCK or PASS.
NOPGDEF {LOCK}

# 7: the answer of $PPAGENAME_ for a user whose page has no parent page:
#    LOCK or PASS.
NOPPDEF {LOCK}
)";

constexpr const char* kUsersFile = R"({
  "users": [
    {
      "name": "Sysop", "class": "SYSOP", "sex": "M", "birthdate": "03/15/1960",
      "credits": 1000, "days": 365, "baud": 28800, "exempt": true,
      "page": "MAIN", "keys": ["SYSOP"], "ansi": true, "terminal": true
    },
    {
      "name": "Alice", "class": "USER", "sex": "F", "birthdate": "04/12/1971",
      "credits": 250, "days": 30, "baud": 14400,
      "page": "FORUMS", "parent_page": "MAIN", "keys": [], "ansi": true, "terminal": true
    },
    {
      "name": "Bob", "class": "USER", "sex": "M", "birthdate": "09/30/1992",
      "credits": 40, "days": 3, "baud": 2400,
      "page": "GAMES", "parent_page": "MAIN", "keys": [], "terminal": true
    }
  ]
}
)";

constexpr const char* kQuillet = "$AGE >= 18\n";

constexpr const char* kTestFile = R"(# Expectations of this board, run by "quillets --dir DIR test".
# One case a line: KEY-OR-QUILLET USER [YYYY-MM-DD[ HH:MM[:SS]]] PASS|LOCK|ERROR
# A case without a moment runs at the host's moment (--now, or the real
# clock); these all give one, so they answer the same on any day.

# ADULT: 18 or older. Bob was born on 30 September 1992.
ADULT  Sysop  2000-01-01  PASS
ADULT  Alice  2000-01-01  PASS
ADULT  Bob    2010-09-29  LOCK   # the day before his 18th birthday
ADULT  Bob    2010-09-30  PASS   # his 18th birthday
)";

constexpr const char* kReadme = R"(# A Quillets board

Made by `quillets init`. Each Quillet is a computed key: a key check of
`QL_ADULT` runs the rule in `keys/adult.mac` for the user and answers PASS or
LOCK.

- `VE_VO.MCV`: the module's options, each explained in its comments.
- `users.json`: the users (JSON has no comments, so its fields are below).
- `keys/*.mac`: one macro file per Quillet, named after it; its text is the
  rule, infix (`$AGE >= 18`) or, beginning with `$RPN`, reverse Polish.
- `keys/*.test`: expectation files, one case a line, run by `quillets test`.

## users.json

`{"users": [ ... ]}`, one object per user; a user's number is its place in
the list, from 0. Only `name` is required; every other field has a default
(empty text, 0, false, an empty list).

| field | what it is |
| --- | --- |
| `name` | the user's name, unique ignoring case, not all digits |
| `class` | the user's class (`$CLASS_SYSOP` tests it) |
| `sex` | one character, kept exactly as written (`$MALE`, `$FEMALE`) |
| `birthdate` | month/day/year, e.g. `09/30/1992`; `$AGE` is counted from it |
| `credits` | the user's credits (`$CREDITS`) |
| `days` | the days the account has been in use (`$DAYS`) |
| `baud` | the connection rate (`$BAUD`) |
| `exempt` | true for a user exempt from the board's limits (`$EXEMPT`) |
| `channel`, `group` | the user's channel and channel group (`$CHANNEL`, `$CHGROUP`) |
| `page`, `parent_page` | the page the user is on and its parent, at most 15 characters (`$PAGENAME_`, `$PPAGENAME_`) |
| `keys` | the keys the user holds; `Sysop` holds `SYSOP`, the command key |
| `ansi`, `csgui`, `terminal`, `aa`, `cs` | yes/no facts of the user's connection |

## Next

    quillets --dir DIR lint       # every macro file compiled and checked
    quillets --dir DIR test       # the expectation files
    quillets --dir DIR matrix     # every user against every Quillet, now
    quillets --dir DIR why Bob ADULT
)";

struct BoardFile {
  const char* path;
  std::string text;
};

// What stands in the directory already, for the refusal: a few names.
std::string SomeEntries(const fs::path& dir) {
  std::string names;
  int shown = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    if (shown == 3) {
      names += ", ...";
      break;
    }
    names += (shown++ == 0 ? "" : ", ") + entry.path().filename().string();
  }
  return names;
}

}  // namespace

int RunInit(const std::string& dirWord, const std::string& from) {
  const fs::path dir = dirWord.empty() || dirWord[0] == '/' ? fs::path(dirWord) : fs::path(from) / dirWord;
  std::error_code ec;
  const std::string shown = HostEscapeText(fs::absolute(dir, ec).lexically_normal().string());
  const fs::file_status status = fs::symlink_status(dir, ec);
  if (fs::exists(status) && !fs::is_directory(status))
    return ReportError("will not start a board in " + shown + ": it is no directory; give a new or empty directory");
  if (fs::is_directory(status) && !fs::is_empty(dir, ec))
    return ReportError("will not start a board in " + shown + ": it is not empty (it holds " +
                       HostEscapeText(SomeEntries(dir)) + "); give a new or empty directory");
  if (!fs::create_directories(dir / "keys", ec) && ec)
    return ReportError("cannot make the board's directory " + shown + "/keys: " + ec.message());

  std::string readme = kReadme;
  const std::string dirText = dirWord.empty() ? "." : dirWord;
  for (size_t at; (at = readme.find("--dir DIR")) != std::string::npos;) readme.replace(at + 6, 3, dirText);
  std::string test = kTestFile;
  test.replace(test.find("--dir DIR"), 9, "--dir " + dirText);
  const BoardFile files[] = {{"VE_VO.MCV", kOptionsFile},
                             {"users.json", kUsersFile},
                             {"README.md", readme},
                             {"keys/adult.mac", kQuillet},
                             {"keys/board.test", test}};
  for (const BoardFile& file : files) {
    const fs::path path = dir / file.path;
    std::ofstream out(path, std::ios::binary);
    out << file.text;
    out.close();
    if (!out) return ReportError("cannot write " + HostEscapeText(path.string()) + ": " + std::strerror(errno));
  }
  std::printf(
      "a new board in %s: VE_VO.MCV, users.json (Sysop, Alice, Bob), keys/adult.mac (the Quillet "
      "ADULT), keys/board.test, README.md\nnext: quillets --dir %s lint, test, matrix, why Bob ADULT\n",
      shown.c_str(), from == "." ? HostEscapeText(dirText).c_str() : shown.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace workbench

// Quillets and their keys: the key a word names, and the Quillets a
// Quillet's program tests by their keys.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/dump.h"
#include "app/workbench/session.h"

namespace workbench {

// The Quillets a Quillet's program tests by their keys ($KEY_QL_...), in
// code order, as the dump names them; a key of no Quillet is left out, or
// with absentToo given as the name after the prefix, in capitals.
std::vector<std::string> TestedQuillets(const Session& session, const CompiledQuillet& quillet, const ModuleDump& dump,
                                        bool absentToo = false);

// The key a test case or a command names: a key with the prefix, or a
// Quillet's name, which gets the prefix.
std::string KeyFor(const Session& session, const std::string& word, const ModuleDump& dump);

// What to say of a word (a key with the prefix, or a name) that names none
// of the Quillets: "\"QL_LOUNGES\" names no Quillet; did you mean
// QL_LOUNGE?", or how to list them when none is close. A consequence
// (", so the host locks it") follows "names no Quillet".
std::string NoQuilletMessage(const Session& session, const std::string& word, const std::vector<std::string>& quillets,
                             const std::string& consequence = "");
// A macro file as the command line names it: the path itself (taken from
// the host directory) when a file is there; else, for a Quillet's name or
// key, the file the start-up loaded it from; else the word as it is.
std::string MacroFileOf(const Session& session, const std::string& word);
// What a file is when it is one of the board's other files (the user
// database, the options file, an expectation file, a JSON file), not a
// macro file; "" for a file that may be one.
std::string OtherFileKind(const Session& session, const std::string& path);
// What lint says of such a file: "this is the user database, not a macro
// file".
std::string NotAMacroFile(const std::string& kind);
// What to say of a path that names no file: the full path tried.
std::string NoFileMessage(const std::string& what, const std::string& path, const std::string& instead);

// The hint alone: "did you mean QL_LOUNGE?", or how to list the Quillets.
std::string NoQuilletHint(const Session& session, const std::string& word, const std::vector<std::string>& quillets);

}  // namespace workbench

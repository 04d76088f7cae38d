// Quillets and their keys: the key a word names, and the Quillets a
// program tests by their keys.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/common/names.h"
#include "app/common/common.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/workbench.h"
#include "app/workbench/keys.h"
#include "app/workbench/board_names.h"
#include "app/workbench/loads.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"

namespace workbench {

std::vector<std::string> TestedQuillets(const Session& session, const CompiledQuillet& quillet, const ModuleDump& dump,
                                        bool absentToo) {
  std::vector<std::string> tested;
  const std::string& prefix = session.setup.keyPrefix;
  const Expression e = Rebuild(quillet.code);
  for (const Node& node : e.nodes) {
    if (node.word != SV_KEY) continue;
    const Node& kid = e.nodes[static_cast<size_t>(node.kids[0])];
    if (kid.word != OP_PUSHSTR || kid.operand < 0 || static_cast<size_t>(kid.operand) >= dump.strings.size()) continue;
    const std::string& name = dump.strings[static_cast<size_t>(kid.operand)];
    if (prefix.empty() || !StartsWithIgnoringCase(name, prefix)) continue;
    const CompiledQuillet* target = dump.Find(name.substr(prefix.size()));
    if (target != nullptr)
      tested.push_back(target->name);
    else if (absentToo)
      tested.push_back(UpperCased(name.substr(prefix.size())));
  }
  return tested;
}

std::string KeyFor(const Session& session, const std::string& word, const ModuleDump& dump) {
  const std::string& prefix = session.setup.keyPrefix;
  // A Quillet's key is named as the module names the Quillet.
  if (!prefix.empty() && StartsWithIgnoringCase(word, prefix)) {
    const CompiledQuillet* q = dump.Find(word.substr(prefix.size()));
    return q != nullptr ? prefix + q->name : word;
  }
  if (const CompiledQuillet* q = dump.Find(word)) return prefix + q->name;
  return word;
}

std::string NoQuilletMessage(const Session& session, const std::string& word, const std::vector<std::string>& quillets,
                             const std::string& consequence) {
  return "\"" + word + "\" names no Quillet" + consequence + "; " + NoQuilletHint(session, word, quillets);
}

std::string MacroFileOf(const Session& session, const std::string& word) {
  std::error_code ignored;
  if (word.empty() || word == "-" || std::filesystem::exists(word, ignored)) return word;
  const std::string& prefix = session.setup.keyPrefix;
  const std::string name = !prefix.empty() && StartsWithIgnoringCase(word, prefix) ? word.substr(prefix.size()) : word;
  const std::string file = session.startup.FileOf(name);
  return file.empty() ? word : file;
}

std::string NoFileMessage(const std::string& what, const std::string& path, const std::string& instead) {
  std::error_code ignored;
  const bool there = std::filesystem::exists(path, ignored);
  return "cannot read " + what + FullPath(path) + (there ? "" : ": no such file") + "; give " + instead +
         " (a relative path is taken from the host directory " + BoardDirectory() + ")";
}

namespace {

// The file a path names, or dev and inode 0 when it names none.
struct stat FileAt(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) info = {};
  return info;
}

// One file, found: FileAt gives a path it finds nothing at no inode.
bool SameFoundFile(const struct stat& a, const struct stat& b) { return a.st_ino != 0 && SameFile(a, b); }

}  // namespace

std::string OtherFileKind(const Session& session, const std::string& path) {
  const struct stat users = FileAt(session.setup.usersPath.empty() ? "users.json" : session.setup.usersPath);
  const struct stat options = FileAt("VE_VO.MCV");
  const struct stat file = FileAt(path);
  if (SameFoundFile(file, users)) return "the user database";
  if (SameFoundFile(file, options)) return "the module's options file VE_VO.MCV";
  if (EndsWithIgnoringCase(path, ".test")) return "an expectation file (run it with quillets test)";
  if (EndsWithIgnoringCase(path, ".json")) return "a JSON file";
  return "";
}

std::string NotAMacroFile(const std::string& kind) { return "this is " + kind + ", not a macro file"; }

std::string NoQuilletHint(const Session& session, const std::string& word, const std::vector<std::string>& quillets) {
  const std::string& prefix = session.setup.keyPrefix;
  const bool prefixed = !prefix.empty() && StartsWithIgnoringCase(word, prefix);
  const std::string close = Closest(prefixed ? word.substr(prefix.size()) : word, quillets);
  return close.empty() ? SysopCommandHint(session.setup, "/qlload list", "them")
                       : "did you mean " + (prefixed ? prefix : std::string()) + close + "?";
}

void ForgetQuilletList(const Session& session) { session.readings.quilletsListed = false; }

void WarnOfKeysOfNoQuillet(const Session& session, const std::vector<std::string>& keys) {
  const std::string& prefix = session.setup.keyPrefix;
  std::vector<std::string> told;
  for (const std::string& key : keys) {
    if (prefix.empty()) break;
    const bool prefixed = StartsWithIgnoringCase(key, prefix);
    // A user's own key that no user holds but a Quillet is named: the
    // sysop most likely meant the Quillet's key.
    if (!prefixed && UserNames(session).HoldsKey(key)) continue;
    BoardReadings& listed = session.readings;
    if (!listed.quilletsListed) {
      std::string error;
      listed.quillets.clear();
      listed.upperQuillets.clear();
      if (!ListQuillets(session.setup, &listed.quillets, &error)) return;  // the check itself says what is wrong
      for (const std::string& name : listed.quillets) listed.upperQuillets.insert(UpperCased(name));
      listed.quilletsListed = true;
    }
    const std::string name = UpperCased(prefixed ? key.substr(prefix.size()) : key);
    bool said = false;
    for (const std::string& t : told) said = said || SameIgnoringCase(t, key);
    if (said || (listed.upperQuillets.count(name) != 0) == prefixed) continue;
    told.push_back(key);
    if (prefixed)
      ReportError(NoQuilletMessage(session, key, listed.quillets, ", so the host locks it"));
    else
      ReportError(std::string("\"")
                      .append(key)
                      .append("\" has no key prefix, so it is a user's own key, which no user holds; the Quillet ")
                      .append(name)
                      .append(" is checked as ")
                      .append(prefix)
                      .append(name));
  }
}

void WarnOfTestsOfNoQuillet(const Session& session) {
  ModuleDump dump;
  std::string error;
  if (!ReadDump(session.setup, &dump, &error)) return;  // the command itself says what is wrong
  const std::vector<std::string> names = dump.Names();
  for (const CompiledQuillet& q : dump.quillets) {
    std::vector<std::string> told;
    for (const std::string& tested : TestedQuillets(session, q, dump, true)) {
      if (dump.Find(tested) != nullptr || std::find(told.begin(), told.end(), tested) != told.end()) continue;
      told.push_back(tested);
      const std::string key = session.setup.keyPrefix + tested;
      ReportError(q.name + " tests " + key + ", which names no Quillet, so that test locks; " +
                  NoQuilletHint(session, key, names));
    }
  }
}

}  // namespace workbench

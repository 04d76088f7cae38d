// Quillets and their keys: the key a word names, and the Quillets a
// program tests by their keys.
#include <string>
#include <vector>

#include "app/common/program.h"
#include "app/workbench/dump.h"
#include "app/workbench/expression.h"
#include "app/workbench/keys.h"
#include "compiler/letter_case.h"
#include "compiler/opcodes.h"

namespace workbench {

// Ties names to keys through the configured prefix and the dump. TestedQuillets rebuilds a program
// and looks at the name below each key test; KeyFor goes the other way, from a typed word to a
// key. Both take the Quillet's spelling from the dump.
std::vector<std::string> TestedQuillets(const CompiledQuillet& quillet, const ModuleDump& dump,
                                        bool absentToo) {
  std::vector<std::string> tested;
  const std::string& prefix = Program.keyPrefix;
  const Expression e = Rebuild(quillet.code);
  for (const Node& node : e.nodes) {
    if (node.word != SV_KEY) continue;
    const Node& kid = e.nodes[static_cast<size_t>(node.kids[0])];
    // The name may be missing or its index out of range; such a test names no key and is passed
    // over.
    if (kid.word != OP_PUSHSTR || kid.operand < 0 || static_cast<size_t>(kid.operand) >= dump.strings.size())
      continue;
    const std::string& name = dump.strings[static_cast<size_t>(kid.operand)];
    // Without a prefix no key can be told to be a Quillet's.
    if (prefix.empty() || !StartsWithIgnoringCase(name, prefix)) continue;
    const CompiledQuillet* target = dump.Find(name.substr(prefix.size()));
    if (target != nullptr)
      tested.push_back(target->name);
    else if (absentToo)
      tested.push_back(UpperCased(name.substr(prefix.size())));
  }
  return tested;
}

std::string KeyFor(const std::string& word, const ModuleDump& dump) {
  const std::string& prefix = Program.keyPrefix;
  // A Quillet's key is named as the module names the Quillet.
  if (!prefix.empty() && StartsWithIgnoringCase(word, prefix)) {
    const CompiledQuillet* q = dump.Find(word.substr(prefix.size()));
    return q != nullptr ? prefix + q->name : word;
  }
  // Any other word comes back unchanged, as a plain key.
  if (const CompiledQuillet* q = dump.Find(word)) return prefix + q->name;
  return word;
}

}  // namespace workbench

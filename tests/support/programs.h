// Helpers for tests that build or read programs by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/internal.h"  // the loader's own record, link and growth
#include "evaluator/evaluator.h"
#include "host/host.h"
#include "shell/shell.h"

// Name of an opcode ("OP_GT", "SV_AGE"), or null for a value that is none.
constexpr const char* OpcodeName(int32_t word) {
  const OpcodeInfo* row = FindOpcode(word);
  return row != nullptr ? row->name : nullptr;
}

// Renders code words with the opcode names: "SV_AGE OP_PUSHNUM 18 OP_GT".
// Operand words (of OP_PUSHNUM and OP_PUSHSTR), and words that name no
// opcode, are shown as numbers.
inline std::string Listing(const int32_t* code, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    const OpcodeInfo* op = FindOpcode(code[i]);
    out += op != nullptr ? std::string(op->name) : std::to_string(code[i]);
    for (int n = op != nullptr ? op->operands : 0; n > 0 && i + 1 < count; --n) out += ' ' + std::to_string(code[++i]);
  }
  return out;
}
inline std::string Listing(const KeyProgram* key) { return Listing(key->code, key->count); }

// The string stack and the empty registry, as start-up makes them.
inline void CreateProgramModel() {
  CreateStringStack();
  CreateRegistry();
}

// Makes sure the module's registry and string stack exist.
inline void EnsureProgramModel() {
  if (Model.KeyRegistry == nullptr) CreateProgramModel();
}

// Makes sure the work stack holds runs of programs of up to count words,
// through the loader's own growth.
inline void EnsureWorkStack(int16_t count) { GrowWorkStack(count); }

// The module ready for key checks with the given prefix, as start-up leaves
// it: the registry and string stack, the prefix, and the key handler
// registered with the host for the prefix.
inline void StartKeyChecks(char* prefix) {
  EnsureProgramModel();
  Settings.KEYPFX = prefix;
  Settings.KeyPrefixLength = static_cast<int16_t>(std::strlen(prefix));
  HostRegisterPseudoKey(prefix, _QL_PSUEDOKEY);
}

// A new, empty KeyProgram as the loader makes one, made CurrentKey; not yet
// in the registry. The name is kept as given, in its own case.
inline KeyProgram* NewKeyProgram(const char* name) {
  EnsureProgramModel();
  KeyProgram* key = CreateKeyProgram(name, name);
  if (key != nullptr) Model.CurrentKey = key;
  return key;
}

// Links a KeyProgram at the front of the registry, as the loader does.
inline void LinkKeyProgram(KeyProgram* key) { RegistryAdd(key); }

// Creates a Quillet with the given code words at the front of the registry.
inline KeyProgram* AddProgram(const char* name, std::initializer_list<int32_t> words) {
  KeyProgram* saved = Model.CurrentKey;
  KeyProgram* key = NewKeyProgram(name);
  for (int32_t word : words) AppendCodeWord(word);
  Model.CurrentKey = saved;
  LinkKeyProgram(key);
  EnsureWorkStack(key->count);
  return key;
}

// Program model: the module-wide record, new KeyPrograms, the string stack,
// and the two writers of programs, AppendCodeWord and StringStackAdd, where
// every limit and growth rule of the two arrays lives.
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "host/host.h"
#include "shell/shell.h"

ProgramModel Model;

namespace {

// Step by which the code array and the string stack grow.
constexpr int32_t kGrowth = 10;

constexpr int16_t kNewCodeWords = 10;  // code words a new program's block holds

}  // namespace

void CreateStringStack() {
  Model.strings = static_cast<char**>(HostAlloc(kGrowth * sizeof(char*)));
  Model.stringCapacity = Model.strings != nullptr ? kGrowth : 0;
  Model.StringCount = 0;
}

void CreateRegistry() { Model.KeyRegistry = ListCreate(); }

void CreateProgramModel() {
  CreateStringStack();
  CreateRegistry();
}

void ResetCompiler() {
  Model = ProgramModel{};
  ResetNameIndex();
  ResetScanner();
}

KeyProgram* CreateKeyProgram(const char* name, const char* shown) {
  auto* key = static_cast<KeyProgram*>(ListNewItem(sizeof(KeyProgram)));
  char* copy = HostDuplicateText(name);
  if (copy == nullptr) {
    HostAudit(ERROR_SUMMARY, HostFormat("Quillet %s name malloc failed", shown));
    return nullptr;
  }
  auto* code = static_cast<int32_t*>(HostAlloc(kNewCodeWords * sizeof(int32_t)));
  if (code == nullptr) {
    HostAudit(ERROR_SUMMARY, HostFormat("Quillet %s code malloc failed", shown));
    HostRelease(copy);
    return nullptr;
  }
  *key = KeyProgram{};
  key->name = copy;
  key->code = code;
  key->capacity = kNewCodeWords;
  Model.CurrentKey = key;
  return key;
}

void AppendCodeWord(int32_t word) {
  KeyProgram* key = Model.CurrentKey;
  key->runWords = 0;  // it lies where the words go, and no longer says what they do
  if (key->count >= PROGRAM_LIMIT) {
    HostAudit(ERROR_SUMMARY, HostFormat("Quillet %s is full: code word not added", key->name));
    MarkFaulty();
    return;
  }
  const int16_t count = static_cast<int16_t>(key->count + 1);
  if (count % kGrowth == 0 || count > key->capacity) {
    // A failed resize keeps the old block and its capacity: the word is stored
    // only if it still fits, and the next word tries the resize again.
    void* grown = HostResize(key->code, static_cast<size_t>(count + kGrowth) * sizeof(int32_t));
    if (grown == nullptr) {
      HostAudit(ERROR_SUMMARY, HostFormat("Quillet %s code realloc failed", key->name));
      MarkFaulty();
      if (count > key->capacity) return;
    } else {
      key->code = static_cast<int32_t*>(grown);
      key->capacity = static_cast<int16_t>(count + kGrowth);
    }
  }
  key->count = count;
  key->code[count - 1] = word;
}

void MarkFaulty() {
  if (Model.CurrentKey != nullptr) Model.CurrentKey->faulty = 1;
}

int32_t StringStackAdd(const char* text) {
  if (Model.StringCount >= STRING_LIMIT) {
    HostAudit(ERROR_SUMMARY, "string stack is full: text not added");
    MarkFaulty();
    return -1;
  }
  const int32_t count = Model.StringCount + 1;
  if (count % kGrowth == 0 || count > Model.stringCapacity) {
    void* grown = HostResize(Model.strings, static_cast<size_t>(count + kGrowth) * sizeof(char*));
    if (grown == nullptr) {
      HostAudit(ERROR_SUMMARY, "string stack realloc failed");
      MarkFaulty();
      if (count > Model.stringCapacity) return -1;
    } else {
      Model.strings = static_cast<char**>(grown);
      Model.stringCapacity = count + kGrowth;
    }
  }
  char* copy = HostDuplicateText(text);
  if (copy == nullptr) {
    HostAudit(ERROR_SUMMARY, "string stack malloc failed: text not added");
    MarkFaulty();
    return -1;
  }
  Model.StringCount = count;
  Model.strings[count - 1] = copy;
  return count - 1;
}

const char* StringAt(int32_t index) {
  if (index < 0 || index >= Model.StringCount) return nullptr;
  return Model.strings[index];
}


// Program model: the module-wide record, new KeyPrograms, the string stack,
// and the two writers of programs, AppendCodeWord and StringStackAdd, where
// every limit and growth rule of the two arrays lives.
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/internal.h"
#include "compiler/messages.h"
#include "compiler/settings.h"
#include "host/host.h"

ProgramModel Model;
ToolsCompile ForTools;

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

void ResetCompiler() {
  Model = ProgramModel{};
  ForTools = ToolsCompile{};
  ResetNameIndex();
  ResetScanner();
}

KeyProgram* CreateKeyProgram(const char* name, const char* shown) {
  auto* quillet = static_cast<KeyProgram*>(ListNewItem(sizeof(KeyProgram)));
  char* copy = HostDuplicateText(name);
  if (copy == nullptr) {
    HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_QUILLET_NAME_NO_MEMORY), shown));
    return nullptr;
  }
  auto* code = static_cast<int32_t*>(HostAlloc(kNewCodeWords * sizeof(int32_t)));
  if (code == nullptr) {
    HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_CODE_NO_MEMORY), shown));
    HostRelease(copy);
    return nullptr;
  }
  *quillet = KeyProgram{};
  quillet->name = copy;
  quillet->code = code;
  quillet->capacity = kNewCodeWords;
  return quillet;
}

void AppendCodeWord(int32_t word) {
  KeyProgram* quillet = Model.CurrentKey;
  quillet->runWords = 0;  // it lies where the words go, and no longer says what they do
  quillet->runCost = 0;   // no longer the cost of these words
  if (quillet->count >= PROGRAM_LIMIT) {
    if (!ForTools.quiet) HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_PROGRAM_FULL), quillet->name));
    MarkFaulty(MSG_PROGRAM_FULL);
    return;
  }
  const int16_t count = static_cast<int16_t>(quillet->count + 1);
  if (count % kGrowth == 0 || count > quillet->capacity) {
    // A failed resize keeps the old block and its capacity: the word is stored
    // only if it still fits, and the next word tries the resize again.
    void* grown = HostResize(quillet->code, static_cast<size_t>(count + kGrowth) * sizeof(int32_t));
    if (grown == nullptr) {
      if (!ForTools.quiet) HostAudit(ERROR_SUMMARY, HostFormat(Message(MSG_CODE_GROW_FAILED), quillet->name));
      MarkFaulty(MSG_CODE_GROW_FAILED);
      if (count > quillet->capacity) return;
    } else {
      quillet->code = static_cast<int32_t*>(grown);
      quillet->capacity = static_cast<int16_t>(count + kGrowth);
    }
  }
  quillet->count = count;
  quillet->code[count - 1] = word;
}

static_assert(Effect(MessageId{0}) != EFFECT_FAULTY, "row 0 can stand for no row in KeyProgram::faultRow");

void MarkQuilletFaulty(KeyProgram* quillet, MessageId row, int32_t place) {
  if (quillet->faulty == 0) {
    quillet->faultRow = row;
    quillet->faultPlace = static_cast<int16_t>(place >= 0 && place < MACRO_BUFFER_SIZE ? place + 1 : 0);
  }
  quillet->faulty = 1;
}

void MarkFaulty(MessageId row, int32_t place) {
  if (Model.CurrentKey != nullptr) MarkQuilletFaulty(Model.CurrentKey, row, place);
}

namespace {

// Hands every string-stack index that a program's code words push (the
// operands of OP_PUSHSTR, read as the run reads them) to visit, which may
// change it.
template <typename Visit>
void EachStringOperand(KeyProgram* quillet, Visit visit) {
  for (int32_t i = 0; i + 1 < quillet->count; ++i) {
    const int32_t word = quillet->code[i];
    if (word != OP_PUSHNUM && word != OP_PUSHSTR) continue;
    ++i;
    if (word == OP_PUSHSTR) visit(quillet->code[i]);
  }
}

// Hands every program to visit: the registry's, and the one being compiled
// when it is not linked yet.
template <typename Visit>
void EachProgram(Visit visit) {
  bool sawCurrent = false;
  if (Model.KeyRegistry != nullptr)
    for (auto* quillet = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry)); quillet != nullptr;
         quillet = static_cast<KeyProgram*>(ListNext(quillet))) {
      sawCurrent = sawCurrent || quillet == Model.CurrentKey;
      visit(quillet);
    }
  if (Model.CurrentKey != nullptr && !sawCurrent) visit(Model.CurrentKey);
}

// Releases every text on the string stack that no program's code words
// push, moves the others down in their order, and renumbers the programs'
// operands; a program's run form is made again from its renumbered words.
// Gives the number of texts released; 0, changing nothing, when there is
// none or the block for the new numbers cannot be had.
int32_t ReclaimStrings() {
  const int32_t count = Model.StringCount;
  auto* renumbered = static_cast<int32_t*>(HostAlloc(static_cast<size_t>(count) * sizeof(int32_t)));
  if (renumbered == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) renumbered[i] = -1;
  EachProgram([&](KeyProgram* quillet) {
    EachStringOperand(quillet, [&](int32_t index) {
      if (index >= 0 && index < count) renumbered[index] = 0;
    });
  });
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (renumbered[i] < 0) {
      HostRelease(Model.strings[i]);
      continue;
    }
    renumbered[i] = kept;
    Model.strings[kept++] = Model.strings[i];
  }
  if (kept < count) {
    StringsMoved();
    EachProgram([&](KeyProgram* quillet) {
      const bool runForm = quillet->runWords > 0 && quillet->runAfter == quillet->count;
      EachStringOperand(quillet, [&](int32_t& index) {
        if (index >= 0 && index < count) index = renumbered[index];
      });
      if (runForm) QuilletRenumbered(quillet);
    });
    Model.StringCount = kept;
  }
  HostRelease(renumbered);
  return count - kept;
}

}  // namespace

int32_t StringStackAdd(const char* text) {
  // A full stack first gives up the names that no program refers to any more
  // (those of earlier loads of reloaded Quillets).
  if (Model.StringCount >= STRING_LIMIT) ReclaimStrings();
  if (Model.StringCount >= STRING_LIMIT) {
    if (!ForTools.quiet) HostAudit(ERROR_SUMMARY, Message(MSG_STRINGS_FULL));
    MarkFaulty(MSG_STRINGS_FULL);
    return -1;
  }
  const int32_t count = Model.StringCount + 1;
  if (count % kGrowth == 0 || count > Model.stringCapacity) {
    void* grown = HostResize(Model.strings, static_cast<size_t>(count + kGrowth) * sizeof(char*));
    if (grown == nullptr) {
      if (!ForTools.quiet) HostAudit(ERROR_SUMMARY, Message(MSG_STRINGS_GROW_FAILED));
      MarkFaulty(MSG_STRINGS_GROW_FAILED);
      if (count > Model.stringCapacity) return -1;
    } else {
      Model.strings = static_cast<char**>(grown);
      Model.stringCapacity = count + kGrowth;
    }
  }
  char* copy = HostDuplicateText(text);
  if (copy == nullptr) {
    if (!ForTools.quiet) HostAudit(ERROR_SUMMARY, Message(MSG_STRINGS_NO_MEMORY));
    MarkFaulty(MSG_STRINGS_NO_MEMORY);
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

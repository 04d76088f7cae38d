// Arbitrary code words run by the evaluator.
//
// The first four bytes are a control word: bit 0 turns the debug trace on,
// bits 8..15 make the work stack that many slots short of the program's
// length (as after a failed resize). The rest are the program's code words,
// in a block of exactly their size, so a read past the program's end is
// caught. The string stack holds a few names; programs may name any index.
#include "compiler/internal.h"  // ListNewItem, RegistryAdd: a program made of the fuzzer's bytes
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(uint32_t)) return 0;
  uint32_t control;
  std::memcpy(&control, data, sizeof control);
  data += sizeof control;
  size -= sizeof control;
  size_t count = size / sizeof(int32_t);
  if (count > static_cast<size_t>(PROGRAM_LIMIT)) count = PROGRAM_LIMIT;

  fuzz::FreshHost();
  fuzz::StartModule("no-such-dir/*.mac");
  for (const char* text : {"SYSOP", "vip", "QL_FUZZ", "MAIN", "?", "QL_OTHER"}) StringStackAdd(text);

  auto* key = static_cast<KeyProgram*>(ListNewItem(sizeof(KeyProgram)));
  *key = KeyProgram{};
  key->name = HostDuplicateText("FUZZ");
  key->code = static_cast<int32_t*>(HostAlloc(count * sizeof(int32_t) + 1));
  if (count > 0) std::memcpy(key->code, data, count * sizeof(int32_t));
  key->count = static_cast<int16_t>(count);
  key->capacity = static_cast<int16_t>(count);
  key->pc = 0;
  RegistryAdd(key);

  const int shortfall = static_cast<int>((control >> 8) & 0xff);
  const int capacity = static_cast<int>(count) > shortfall ? static_cast<int>(count) - shortfall : 0;
  if (capacity > 0) {
    const int32_t slots = WorkStackSlots(static_cast<int16_t>(capacity));
    Work.stack = static_cast<int32_t*>(HostAlloc(static_cast<size_t>(slots) * sizeof(int32_t)));
    Work.slots = slots;
    Work.MaxCodeCount = static_cast<int16_t>(capacity);
  }

  PrepareRunForm(key);  // as the loader does: checks without the trace run it
  Settings.DebugTrace = static_cast<int16_t>(control & 1);
  fuzz::CheckAllUsers("QL_FUZZ");
  fuzz::CheckAllUsers("QL_fuzz");

  // The run form must answer and report as the code words do.
  fuzz::ExpectRunFormAgrees(key, "QL_FUZZ");
  return 0;
}

// The module's state for tools (host/tools_view.h): the registry and the
// string stack read where they stand, with nothing moved, so that asking
// does not change what is asked about (the dump's walk, by contrast, goes
// with CurrentKey and each Quillet's pc).
#include <cstdint>

#include "compiler/compiler.h"
#include "host/tools_view.h"

#include "shell/shell.h"

namespace {

// The last Quillet the view gave, so that a tool's walk by index, 0, 1, 2 ...,
// takes one step a Quillet where it would take one for each before it.
// Quillets are only added, at the head of the registry, so while the registry
// and its count are as they were the same index names the same Quillet.
struct ToolsCursor {
  const ItemList* registry = nullptr;
  int16_t count = 0;
  int32_t index = -1;
  KeyProgram* quillet = nullptr;
};
ToolsCursor Cursor;

int32_t QuilletAt(int32_t index, QlToolsQuillet* out) {
  if (index < 0 || Model.KeyRegistry == nullptr) return 0;
  const ToolsCursor& last = Cursor;
  const bool kept = last.registry == Model.KeyRegistry && last.count == Model.KeyRegistry->count &&
                    last.quillet != nullptr && last.index <= index;
  auto* quillet = kept ? last.quillet : static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry));
  for (int32_t i = kept ? last.index : 0; quillet != nullptr && i < index; ++i)
    quillet = static_cast<KeyProgram*>(ListNext(quillet));
  if (quillet == nullptr) return 0;
  Cursor = ToolsCursor{Model.KeyRegistry, Model.KeyRegistry->count, index, quillet};
  *out = QlToolsQuillet{quillet->name, quillet->code, quillet->count, quillet->faulty != 0 ? 1 : 0};
  return 1;
}

const char* StringAt(int32_t index) { return index >= 0 && index < Model.StringCount ? Model.strings[index] : nullptr; }

constexpr QlToolsView kView{QL_TOOLS_VERSION, QuilletAt, StringAt};

}  // namespace

void ResetToolsView() { Cursor = ToolsCursor{}; }

extern "C" __attribute__((visibility("default"))) const QlToolsView* _QL_TOOLS(int32_t version) {
  return version == QL_TOOLS_VERSION ? &kView : nullptr;
}

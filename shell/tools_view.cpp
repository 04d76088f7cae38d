// The module's state for tools (host/tools_view.h): the registry and the
// string stack read where they stand, with nothing moved, so that asking
// does not change what is asked about (the dump's walk, by contrast, goes
// with CurrentKey and each Quillet's pc).
#include <cstdint>

#include "compiler/compiler.h"
#include "host/tools_view.h"

namespace {

int32_t QuilletAt(int32_t index, QlToolsQuillet* out) {
  if (index < 0 || Model.KeyRegistry == nullptr) return 0;
  auto* quillet = static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry));
  for (int32_t i = 0; quillet != nullptr && i < index; ++i) quillet = static_cast<KeyProgram*>(ListNext(quillet));
  if (quillet == nullptr) return 0;
  *out = QlToolsQuillet{quillet->name, quillet->code, quillet->count, quillet->faulty != 0 ? 1 : 0};
  return 1;
}

const char* StringAt(int32_t index) {
  return index >= 0 && index < Model.StringCount ? Model.strings[index] : nullptr;
}

constexpr QlToolsView kView{QL_TOOLS_VERSION, QuilletAt, StringAt};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QlToolsView* _QL_TOOLS(int32_t version) {
  return version == QL_TOOLS_VERSION ? &kView : nullptr;
}

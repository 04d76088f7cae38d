// The module's state for tools (host/tools_view.h): the registry and the
// string stack read where they stand, with nothing moved, so that asking
// does not change what is asked about (the dump's walk, by contrast, goes
// with CurrentKey and each Quillet's pc); and the hook on traced checks'
// events, which the evaluator keeps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compiler/compiler.h"
#include "evaluator/evaluator.h"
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

// What the module says of a Quillet, as the newest version has it.
QlToolsQuillet Described(const KeyProgram* quillet) {
  const bool faulty = quillet->faulty != 0;
  const bool known = faulty && quillet->faultRow != 0;
  return QlToolsQuillet{quillet->name,
                        quillet->code,
                        quillet->count,
                        faulty ? 1 : 0,
                        known ? quillet->faultRow : -1,
                        known ? quillet->faultPlace - 1 : -1};
}

// The Quillet at index, written into as many bytes of out as the version's
// record has.
int32_t QuilletAt(int32_t index, QlToolsQuillet* out, size_t size) {
  if (index < 0 || Model.KeyRegistry == nullptr) return 0;
  const ToolsCursor& last = Cursor;
  const bool kept = last.registry == Model.KeyRegistry && last.count == Model.KeyRegistry->count &&
                    last.quillet != nullptr && last.index <= index;
  auto* quillet = kept ? last.quillet : static_cast<KeyProgram*>(ListFirst(Model.KeyRegistry));
  for (int32_t i = kept ? last.index : 0; quillet != nullptr && i < index; ++i)
    quillet = static_cast<KeyProgram*>(ListNext(quillet));
  if (quillet == nullptr) return 0;
  Cursor = ToolsCursor{Model.KeyRegistry, Model.KeyRegistry->count, index, quillet};
  const QlToolsQuillet described = Described(quillet);
  std::memcpy(out, &described, size);
  return 1;
}

// A version's record ends before the first member a later version added.
int32_t QuilletOfVersion1(int32_t index, QlToolsQuillet* out) {
  return QuilletAt(index, out, offsetof(QlToolsQuillet, row));
}
int32_t QuilletOfVersion2(int32_t index, QlToolsQuillet* out) { return QuilletAt(index, out, sizeof(QlToolsQuillet)); }

const char* StringAt(int32_t index) { return index >= 0 && index < Model.StringCount ? Model.strings[index] : nullptr; }

// The last candidate compiled, kept until the next.
Candidate Last;

int32_t CompileText(const char* text, int32_t length, QlToolsCompiled* out) {
  ReleaseCandidate(&Last);
  if (text == nullptr || length < 0 || !CompileCandidate(text, static_cast<size_t>(length), &Last)) return 0;
  const KeyProgram& p = Last.program;
  const QlToolsQuillet d = Described(&p);
  *out = QlToolsCompiled{p.code,           p.count,  Last.ranges, Last.strings, Last.stringCount,
                         Last.rpn ? 1 : 0, d.faulty, d.row,       d.at};
  return 1;
}

// Each version's view, by version from 1; versions 3 and 4's Quillets are
// version 2's (their record is the same).
constexpr QlToolsView kViews[] = {
    {1, QuilletOfVersion1, StringAt, nullptr, nullptr},
    {2, QuilletOfVersion2, StringAt, nullptr, nullptr},
    {3, QuilletOfVersion2, StringAt, SetCheckEvents, nullptr},
    {4, QuilletOfVersion2, StringAt, SetCheckEvents, CompileText},
};
static_assert(sizeof kViews / sizeof kViews[0] == QL_TOOLS_VERSION, "a view for every version");

}  // namespace

// Blocks stay with the host allocator, as every block of the model does.
void ResetToolsView() {
  Cursor = ToolsCursor{};
  SetCheckEvents(nullptr, nullptr);
  Last = Candidate{};
}

extern "C" __attribute__((visibility("default"))) const QlToolsView* _QL_TOOLS(int32_t version) {
  return version >= 1 && version <= QL_TOOLS_VERSION ? &kViews[version - 1] : nullptr;
}

// A macro text through both compilers, then key checks of the result.
//
// The input is compiled as it is (infix, or RPN when it begins "$RPN") into
// the Quillet FUZZ, and again behind a "$RPN " header into the Quillet RPN.
// Every user then checks both, without the trace by the run form and by the
// code words (which must answer and report alike), and once with the debug
// trace on. The users hold keys that name the Quillets themselves, so inputs
// reach nested checks. The tools' compile of the same text, which registers
// nothing, must give what the load did, each word within the text.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/tools_view.h"

namespace {

// The candidate's code words as the Quillet's: a name pushed as the same
// text, faulty alike and for the same row.
void ExpectCandidateAgrees(const KeyProgram* key, const uint8_t* data, size_t size) {
  if (size == 0 || std::memchr(data, 0, size) != nullptr) return;  // the load would have cut the text
  const QlToolsView* view = _QL_TOOLS(QL_TOOLS_VERSION);
  QlToolsCompiled c{};
  if (view == nullptr || view->compile(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &c) == 0)
    return;  // no memory for it
  if (c.count != key->count || (c.faulty != 0) != (key->faulty != 0)) __builtin_trap();
  if (c.faulty != 0 && c.row != key->faultRow) __builtin_trap();
  for (int32_t i = 0; i < c.count; ++i) {
    const QlToolsRange r = c.ranges[i];
    if (r.start < 0 || r.start >= r.end || static_cast<size_t>(r.end) > size) __builtin_trap();
    const bool operand = i + 1 < c.count && (c.code[i] == OP_PUSHNUM || c.code[i] == OP_PUSHSTR);
    if (c.code[i] != key->code[i]) __builtin_trap();
    if (!operand) continue;
    ++i;
    const bool same = c.code[i - 1] == OP_PUSHNUM
                          ? c.code[i] == key->code[i]
                          : (c.code[i] < 0) == (key->code[i] < 0) &&
                                (c.code[i] < 0 || std::strcmp(c.strings[c.code[i]], StringAt(key->code[i])) == 0);
    if (!same) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MACRO_BUFFER_SIZE - 1) size = MACRO_BUFFER_SIZE - 1;
  fuzz::FreshHost();
  fuzz::StartModule("no-such-dir/*.mac");
  fuzz::CompileQuillet("FUZZ", data, size);
  ExpectCandidateAgrees(FindKeyProgram("FUZZ"), data, size);

  std::vector<uint8_t> rpn = {'$', 'R', 'P', 'N', ' '};
  rpn.insert(rpn.end(), data, data + size);
  fuzz::CompileQuillet("RPN", rpn.data(), rpn.size());

  fuzz::CheckAllUsers("QL_FUZZ");
  fuzz::CheckAllUsers("QL_rpn");
  // The run form must answer and report as the code words do.
  fuzz::ExpectRunFormAgrees(FindKeyProgram("FUZZ"), "QL_FUZZ");
  fuzz::ExpectRunFormAgrees(FindKeyProgram("RPN"), "QL_RPN");
  Settings.DebugTrace = 1;
  fuzz::CheckAllUsers("QL_FUZZ");
  fuzz::CheckAllUsers("QL_RPN");
  return 0;
}

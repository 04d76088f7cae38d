// A macro text through both compilers, then key checks of the result.
//
// The input is compiled as it is (infix, or RPN when it begins "$RPN") into
// the Quillet FUZZ, and again behind a "$RPN " header into the Quillet RPN.
// Every user then checks both, without the trace by the run form and by the
// code words (which must answer and report alike), and once with the debug
// trace on. The users hold keys that name the Quillets themselves, so inputs
// reach nested checks.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MACRO_BUFFER_SIZE - 1) size = MACRO_BUFFER_SIZE - 1;
  fuzz::FreshHost();
  fuzz::StartModule("no-such-dir/*.mac");
  fuzz::CompileQuillet("FUZZ", data, size);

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

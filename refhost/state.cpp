// The reference host's one state record, and its reset.
#include <cstdlib>

#include "refhost/host_state.h"
#include "refhost/state.h"

namespace refhost {

// Constant-initialised, so it is ready before any other start-up code runs
// and a service reaches it without a guard. Where the standard library's
// std::string cannot be built at compile time (clang with libstdc++), it is
// built before main instead; no static constructor calls a host service.
#if !defined(__clang__)
constinit HostStateRecord hostState;
#else
HostStateRecord hostState;
#endif

}  // namespace refhost

using refhost::BlockHeader;
using refhost::HostStateRecord;
using refhost::State;

void HostReset() {
  HostStateRecord& s = State();
  for (BlockHeader* block = s.blocks.next; block != nullptr;) {
    BlockHeader* next = block->next;
    std::free(block);
    block = next;
  }
  s = HostStateRecord{};
}

HostFaults& HostFaultPlan() { return State().faults; }

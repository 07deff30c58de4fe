#include "platform/fault_injection.h"

#include <atomic>

namespace tarn::platform {
namespace {

// Every file operation of every thread passes through FaultCheck: the
// counters are atomic so that concurrent readers do not race on them. Arming
// and clearing happen while one thread runs.
struct FaultSlot {
  std::atomic<bool> armed{false};
  uint32_t nth = 0;
  FaultKind kind = FaultKind::Fail;
  std::atomic<uint32_t> calls{0};
};

FaultSlot g_faults[3];

}  // namespace

void InjectFault(FaultOp op, uint32_t nth, FaultKind kind) {
  FaultSlot& slot = g_faults[static_cast<int>(op)];
  slot.nth = nth;
  slot.kind = kind;
  slot.calls = 0;
  slot.armed = nth != 0;
}

void ClearFaults() {
  for (FaultSlot& slot : g_faults) {
    slot.armed = false;
    slot.nth = 0;
    slot.kind = FaultKind::Fail;
    slot.calls = 0;
  }
}

uint32_t FaultCallCount(FaultOp op) { return g_faults[static_cast<int>(op)].calls; }

bool FaultCheck(FaultOp op, uint32_t* count) {
  FaultSlot& slot = g_faults[static_cast<int>(op)];
  const uint32_t call = slot.calls.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!slot.armed.load(std::memory_order_relaxed) || call != slot.nth) return false;
  slot.armed = false;
  if (slot.kind == FaultKind::Fail || op == FaultOp::Seek || !count) return true;
  *count /= 2;
  return false;
}

}  // namespace tarn::platform

#include "platform/fault_injection.h"

namespace tarn::platform {
namespace {

struct FaultSlot {
  bool armed = false;
  uint32_t nth = 0;
  FaultKind kind = FaultKind::Fail;
  uint32_t calls = 0;
};

FaultSlot g_faults[3];

}  // namespace

void InjectFault(FaultOp op, uint32_t nth, FaultKind kind) {
  FaultSlot& slot = g_faults[static_cast<int>(op)];
  slot.armed = nth != 0;
  slot.nth = nth;
  slot.kind = kind;
  slot.calls = 0;
}

void ClearFaults() {
  for (FaultSlot& slot : g_faults) slot = FaultSlot{};
}

uint32_t FaultCallCount(FaultOp op) { return g_faults[static_cast<int>(op)].calls; }

bool FaultCheck(FaultOp op, uint32_t* count) {
  FaultSlot& slot = g_faults[static_cast<int>(op)];
  ++slot.calls;
  if (!slot.armed || slot.calls != slot.nth) return false;
  slot.armed = false;
  if (slot.kind == FaultKind::Fail || op == FaultOp::Seek || !count) return true;
  *count /= 2;
  return false;
}

}  // namespace tarn::platform

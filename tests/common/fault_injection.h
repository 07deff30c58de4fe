#pragma once
// Test hook: makes the Nth read, write or seek that goes through the
// platform file wrappers (descriptors and handles alike) fail or come up
// short. Only a test program that links tarn_fault_files has it: that unit
// defines the wrappers themselves (in place of platform/file_transfers.cpp)
// and hands each call on to the host's transfer, so the products carry no
// fault code. Not thread-safe; tests arm it around single-threaded work.
#include <cstdint>

namespace tarn::platform {

enum class FaultOp { Read = 0, Write = 1, Seek = 2 };
enum class FaultKind {
  Fail,   // the call fails and moves nothing
  Short,  // a transfer moves half its count (seeks cannot be shortened: they fail)
};

// Arms a fault for the nth call of op from now on (1 = the next one).
// One fault per operation kind; arming again replaces it.
void InjectFault(FaultOp op, uint32_t nth, FaultKind kind);
// Disarms everything and resets the counters.
void ClearFaults();
// Calls of op seen since the last ClearFaults or InjectFault for op.
uint32_t FaultCallCount(FaultOp op);

}  // namespace tarn::platform

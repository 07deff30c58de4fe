// The fault-injecting file transfers of the test programs: the public
// wrappers of platform/crt_file.h and platform/file_handle.h, defined here in
// place of platform/file_transfers.cpp, count each call and either fail it,
// shorten it or hand it to the host's transfer unchanged.
#include "tests/common/fault_injection.h"

#include <atomic>
#include <cerrno>

#include "platform/crt_file.h"
#include "platform/file_handle.h"
#include "platform/host_files.h"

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

// The host's descriptor transfers take no count from 2^31 up.
constexpr uint32_t kLargestCrtCount = 0x7FFFFFFFu;

// Counts one call of op and tells whether it must fail (true). For a
// shortened transfer *count is lowered and false is returned.
bool FaultCheck(FaultOp op, uint32_t* count) {
  FaultSlot& slot = g_faults[static_cast<int>(op)];
  const uint32_t call = slot.calls.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!slot.armed.load(std::memory_order_relaxed) || call != slot.nth) return false;
  slot.armed = false;
  if (slot.kind == FaultKind::Fail || op == FaultOp::Seek || !count) return true;
  *count /= 2;
  return false;
}

// A handle transfer that a fault may fail or shorten: true only when the
// whole count was moved, as the host's own says.
template <typename HostTransfer>
bool FaultyHandleTransfer(FaultOp op, FileHandle file, bool haveBytes, uint32_t count, uint32_t* done,
                          HostTransfer transfer) {
  // Calls the host refuses before moving anything are not counted.
  if (file == kInvalidFile || (!haveBytes && count)) return transfer(count);
  uint32_t wanted = count;
  if (FaultCheck(op, &wanted)) {
    if (done) *done = 0;
    return false;
  }
  return transfer(wanted) && wanted == count;
}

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

int CrtSeek(int fd, int64_t offset) {
  if (FaultCheck(FaultOp::Seek, nullptr)) return EIO;
  return host::CrtSeek(fd, offset);
}

int32_t CrtRead(int fd, void* buffer, uint32_t count) {
  if (count > kLargestCrtCount) return host::CrtRead(fd, buffer, count);
  if (FaultCheck(FaultOp::Read, &count)) return -1;
  return host::CrtRead(fd, buffer, count);
}

int32_t CrtWrite(int fd, const void* data, uint32_t count) {
  if (count > kLargestCrtCount) return host::CrtWrite(fd, data, count);
  if (FaultCheck(FaultOp::Write, &count)) return -1;
  return host::CrtWrite(fd, data, count);
}

bool ReadFileHandle(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  return FaultyHandleTransfer(FaultOp::Read, file, buffer != nullptr, count, done,
                              [&](uint32_t n) { return host::ReadFileHandle(file, buffer, n, done); });
}

bool WriteFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  return FaultyHandleTransfer(FaultOp::Write, file, data != nullptr, count, done,
                              [&](uint32_t n) { return host::WriteFileHandle(file, data, n, done); });
}

bool SeekFileHandle(FileHandle file, uint64_t offset) {
  if (file != kInvalidFile && FaultCheck(FaultOp::Seek, nullptr)) return false;
  return host::SeekFileHandle(file, offset);
}

}  // namespace tarn::platform

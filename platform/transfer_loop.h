#pragma once
// The loop under every whole-count read and write of the platform layer:
// the system may move fewer bytes than asked, which is not yet an answer.
#include <cstdint>

namespace tarn::platform {

// What a step returns besides a byte count.
constexpr int64_t kTransferFailed = -1;
constexpr int64_t kTransferRetry = -2;  // interrupted: try the same step again

// Calls step(done, remaining) until count bytes are moved. step returns the
// bytes it moved, 0 at the end of the file, kTransferFailed or
// kTransferRetry. Returns the bytes moved, or -1 when the first step fails.
template <typename Step>
int64_t TransferAll(uint32_t count, Step step) {
  uint32_t done = 0;
  while (done < count) {
    int64_t n = step(done, count - done);
    if (n == kTransferRetry) continue;
    if (n < 0) return done ? static_cast<int64_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int64_t>(done);
}

}  // namespace tarn::platform

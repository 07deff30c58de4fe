#pragma once
// The progress bar's units. The control counts in int; a package may carry
// more file data than that (2 GiB and up), so a larger total is divided by
// the smallest power of two that makes it fit, and positions with it.
#include <algorithm>
#include <cstdint>

class CProgressScale {
 public:
  static constexpr uint64_t kMaxRange = 0x7FFFFFFF;

  explicit CProgressScale(uint64_t total = 0) : m_total(total) {
    while ((total >> m_shift) > kMaxRange) ++m_shift;
  }
  int Range() const { return static_cast<int>(m_total >> m_shift); }
  // Positions past the total stay at its end.
  int Position(uint64_t done) const { return static_cast<int>(std::min(done, m_total) >> m_shift); }

 private:
  uint64_t m_total;
  unsigned m_shift = 0;
};

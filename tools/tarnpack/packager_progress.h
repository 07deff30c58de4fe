#pragma once
// Feeds a packager's notification steps into a progress bar: each step adds
// the bytes of the current file moved since the step before.
#include "packager/file_packager.h"
#include "tools/tarnpack/progress_bar.h"

namespace tarnpack {

class PackagerProgress {
 public:
  PackagerProgress(ProgressBar& bar, CFilePackager& packager) : m_bar(bar), m_packager(packager) {}
  PackagerProgress(const PackagerProgress&) = delete;
  PackagerProgress& operator=(const PackagerProgress&) = delete;

  // Registers with the packager when the bar is drawn at all.
  void Attach() {
    if (!m_bar.Enabled()) return;
    m_packager.SetNotifyCallback([](void* context) { static_cast<PackagerProgress*>(context)->Step(); }, this,
                                 kBlocksPerStep);
  }
  // Before each file: its first step reports its whole length as remaining.
  void StartFile() { m_lastRemaining = 0; }
  // After each file: counts it, with the bytes its last step left over.
  void FinishFile() { m_bar.Add(1, m_lastRemaining); }

 private:
  static constexpr int kBlocksPerStep = 4;

  void Step() {
    unsigned long total = 0, remaining = 0;
    m_packager.GetCurrentFileStatus(total, remaining, nullptr);
    const unsigned long done = remaining <= m_lastRemaining ? m_lastRemaining - remaining : 0;
    m_lastRemaining = remaining;
    m_bar.Add(0, done);
  }

  ProgressBar& m_bar;
  CFilePackager& m_packager;
  unsigned long m_lastRemaining = 0;
};

}  // namespace tarnpack

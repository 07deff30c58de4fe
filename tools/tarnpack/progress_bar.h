#pragma once
// A one-line progress display on stderr (files, bytes, rate), drawn only
// when stderr is a terminal and at most a few times a second.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace tarnpack {

class ProgressBar {
 public:
  // wanted: false for -q and -v (whose lines the bar would break up).
  ProgressBar(const char* verb, uint64_t totalFiles, uint64_t totalBytes, bool wanted = true);
  ~ProgressBar();
  // Thread-safe; may be called often.
  void Add(uint64_t files, uint64_t bytes);
  // Draws the final state and ends the line.
  void Finish();
  bool Enabled() const { return m_enabled; }

 private:
  void Draw(bool force);

  const char* m_verb;
  uint64_t m_totalFiles;
  uint64_t m_totalBytes;
  std::atomic<uint64_t> m_files{0};
  std::atomic<uint64_t> m_bytes{0};
  bool m_enabled;
  bool m_finished = false;
  std::mutex m_lock;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace tarnpack

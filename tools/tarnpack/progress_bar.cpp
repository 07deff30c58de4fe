/*
 * Counts files and bytes in atomics and redraws one stderr line from them. Add updates the
 * counters and then asks for a draw, which is dropped when the last one was under 150 ms ago.
 * Finish prints the totals with the elapsed time and closes the line; the destructor calls it too.
 * m_lock covers the drawing state and the output, and once m_finished is set nothing more is
 * drawn.
 */
#include "tools/tarnpack/progress_bar.h"

#include <cstdio>

#include "platform/console.h"

namespace tarnpack {
namespace {

// Stops at TiB, the last unit, however large the value. 1023 gives "1023 B", 1536 gives "1.5 KiB".
void FormatBytes(char* out, size_t size, double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (bytes >= 1024.0 && u < 4) {
    bytes /= 1024.0;
    ++u;
  }
  std::snprintf(out, size, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
}

}  // namespace

// m_lastDraw copies m_start, so m_start must stay declared before it. The first draw therefore
// comes 150 ms after construction at the earliest.
ProgressBar::ProgressBar(const char* verb, uint64_t totalFiles, uint64_t totalBytes, bool wanted)
    : m_verb(verb),
      m_totalFiles(totalFiles),
      m_totalBytes(totalBytes),
      m_enabled(wanted && tarn::platform::StandardErrorIsTerminal()),
      m_start(std::chrono::steady_clock::now()),
      m_lastDraw(m_start) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Add(uint64_t files, uint64_t bytes) {
  m_files += files;
  m_bytes += bytes;
  if (m_enabled) Draw(false);
}

void ProgressBar::Finish() {
  if (!m_enabled) return;
  // std::mutex is not recursive: calling Draw from here would lock it a second time.
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_finished) return;
  m_finished = true;
  m_lastDraw = {};
  // Draw under the lock already held.
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - m_start).count();
  char done[32], rate[32];
  FormatBytes(done, sizeof(done), static_cast<double>(m_bytes.load()));
  FormatBytes(rate, sizeof(rate), seconds > 0 ? static_cast<double>(m_bytes.load()) / seconds : 0.0);
  std::fprintf(stderr, "\r%s %llu/%llu files, %s, %s/s, %.1f s\x1b[K\n", m_verb,
               static_cast<unsigned long long>(m_files.load()), static_cast<unsigned long long>(m_totalFiles), done,
               rate, seconds);
  std::fflush(stderr);
}

void ProgressBar::Draw(bool force) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_finished) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - m_lastDraw < std::chrono::milliseconds(150)) return;
  m_lastDraw = now;
  const double seconds = std::chrono::duration<double>(now - m_start).count();
  const uint64_t bytes = m_bytes.load();
  // A total of 0 shows 100 and avoids dividing by zero. The division rounds down, so 999 of 1000
  // bytes show 99%.
  const int percent = m_totalBytes ? static_cast<int>(bytes * 100 / m_totalBytes) : 100;
  char done[32], total[32], rate[32];
  FormatBytes(done, sizeof(done), static_cast<double>(bytes));
  FormatBytes(total, sizeof(total), static_cast<double>(m_totalBytes));
  FormatBytes(rate, sizeof(rate), seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0);
  // The \r goes back to the line's start and ESC[K clears what follows, so a shorter line leaves
  // no tail of a longer one.
  std::fprintf(stderr, "\r%s %3d%% %llu/%llu files, %s of %s, %s/s\x1b[K", m_verb, percent,
               static_cast<unsigned long long>(m_files.load()), static_cast<unsigned long long>(m_totalFiles), done,
               total, rate);
  std::fflush(stderr);
}

}  // namespace tarnpack

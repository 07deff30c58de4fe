// Writes a volume set of random bytes through the volume-set writer, then
// closes it (which reads the set back to derive its id) and prints both
// times, and the hash's own speed in memory.
// Usage: set_id_bench [MiB=256] [VOLUME_MiB=0] [FOLDER=/tmp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "archive/media/content_hash.h"
#include "archive/media/spanned_media.h"

namespace {
// Reads the steady clock, which never steps back, so a change of the system time during a run
// cannot distort a figure.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main(int argc, char** argv) {
  const uint32_t mib = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 256;
  const uint32_t volumeMib = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 0;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  const std::string base = folder + "/tarn-set-id-bench.arc";
  std::vector<uint8_t> piece(1u << 20);
  // The fixed seed gives the same bytes on every run, and the piece is filled before the first
  // clock starts, so generating it costs the write figure nothing.
  std::mt19937 rng(7);
  for (auto& b : piece) b = static_cast<uint8_t>(rng());

  auto start = std::chrono::steady_clock::now();
  CSpannedMedia set;
  set.SetBasePath(base.c_str(), volumeMib << 20);
  if (!set.Open(true, false).IsOk() || !set.Seek(0).IsOk()) return std::fprintf(stderr, "cannot create %s\n", base.c_str()), 1;
  for (uint32_t i = 0; i < mib; ++i) {
    // Changing one byte makes neighbouring pieces differ at almost no cost inside the timed loop;
    // the value wraps, so piece 256 repeats piece 0.
    piece[0] = static_cast<uint8_t>(i);
    if (!set.Write(piece.data(), static_cast<uint32_t>(piece.size())).IsOk()) return std::fprintf(stderr, "write failed\n"), 1;
  }
  const double write = Seconds(start);
  // Taken while the set is still open; the report and the removal loop use this copy after the
  // close.
  const uint16_t volumes = set.GetVolumeCount();
  start = std::chrono::steady_clock::now();
  // A failed close does not return here: the figures are still printed and the volumes removed,
  // and the failure becomes exit code 1.
  const int stamped = set.CloseVolumeFile().IsOk() ? 1 : 0;
  const double close = Seconds(start);

  start = std::chrono::steady_clock::now();
  CContentHash hash;
  // One piece hashed once per MiB, with no file access: 256 rounds in 0.5 s print as 512 MiB/s.
  for (uint32_t i = 0; i < mib; ++i) hash.Update(piece.data(), piece.size());
  const double hashing = Seconds(start);
  std::printf("%u MiB in %u volume(s): write %.3f s, close with id %.3f s (%.0f%% of the write), hash in memory "
              "%.0f MiB/s%s\n",
              mib, volumes, write, close, 100.0 * close / write, mib / hashing, stamped ? "" : " (stamp FAILED)");
  for (uint16_t v = 0; v < volumes; ++v) std::remove(CSpannedMedia::VolumePath(base, v).c_str());
  return stamped ? 0 : 1;
}

// Inflating 32 KiB deflate blocks of source-like text: the stub's compact
// inflater beside the library inflater of the build (zlib's call-back
// inflater in the Windows build). Prints MB/s of output, three rounds each.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/compression/deflate_backend.h"
#include "archive/compression/inflate_compact.h"

// Builds repeatable text, deflates it once into separate raw blocks, then inflates all of them
// with one inflater after the other in each round. Both see the same input and write to the same
// buffer, and alternating them lets changes in machine speed show up as differences between
// rounds.
int main() {
  std::string text;
  std::mt19937 rng(1);
  for (int i = 0; text.size() < (32u << 20); ++i)
    text += "static int Value" + std::to_string(rng() % 5000) + " = compute(" + std::to_string(i % 977) + ");\n";
  constexpr uint32_t kBlock = 32768;
  std::vector<std::vector<uint8_t>> blocks;
  // Only full blocks are used and a shorter tail is dropped, because the speed below counts
  // exactly kBlock bytes per block.
  for (size_t at = 0; at + kBlock <= text.size(); at += kBlock) {
    std::vector<uint8_t> out(kBlock + 1024);
    const uint32_t n = tarn_codec::DeflateRaw(reinterpret_cast<const uint8_t*>(text.data()) + at, kBlock, out.data(),
                                              static_cast<uint32_t>(out.size()), 6);
    // Cuts the buffer to the coded length, since the inflaters take the input size from the
    // vector.
    out.resize(n);
    blocks.push_back(out);
  }
  std::vector<uint8_t> buffer(kBlock);
  for (int round = 0; round < 3; ++round) {
    for (int library = 0; library < 2; ++library) {
      const auto start = std::chrono::steady_clock::now();
      size_t good = 0;
      for (const auto& b : blocks) {
        const auto n = static_cast<uint32_t>(b.size());
        // Sums the inflaters' return values, printed beside the block count.
        good += library ? tarn_codec::InflateRawExact(b.data(), n, buffer.data(), kBlock)
                        : tarn_codec::InflateRawCompact(b.data(), n, buffer.data(), kBlock);
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%-8s %zu/%zu blocks  %4.0f MB/s\n", library ? "library" : "compact", good, blocks.size(),
                  static_cast<double>(blocks.size()) * kBlock / seconds / 1e6);
    }
  }
  return 0;
}

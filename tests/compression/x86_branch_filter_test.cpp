// The x86 branch filter against liblzma's: liblzma's raw encoder with its
// x86 filter before LZMA1, decoded by its LZMA1 decoder alone, gives its
// filtered bytes, which ours must equal; and our decoding gives the input
// back. Builds without liblzma (Windows) check the round trip only.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/compression/write/x86_branch_encoder.h"
#include "archive/compression/x86_branch_filter.h"

#if TARN_TEST_LIBLZMA
#include <lzma.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data(length);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  return data;
}

// Mostly opcodes and near top bytes: runs of opcodes a few bytes apart,
// operands that become near or stop being near when converted, and so every
// rule about the opcodes left just before.
Bytes BranchDense(size_t length, uint32_t seed) {
  static const uint8_t kAlphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0xE8, 0x00, 0xFF, 0x01, 0xFE, 0x7F, 0x80};
  std::mt19937 random(seed);
  Bytes data(length);
  for (uint8_t& b : data)
    b = random() % 4 == 0 ? static_cast<uint8_t>(random()) : kAlphabet[random() % sizeof kAlphabet];
  return data;
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

#if TARN_TEST_LIBLZMA
// liblzma's x86 filter output for data at start.
Bytes ReferenceFiltered(const Bytes& data, uint32_t start) {
  lzma_options_bcj bcj{};
  bcj.start_offset = start;
  lzma_options_lzma lzma1;
  EXPECT_FALSE(lzma_lzma_preset(&lzma1, 0));
  const lzma_filter encoder[] = {
      {LZMA_FILTER_X86, &bcj}, {LZMA_FILTER_LZMA1, &lzma1}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_filter decoder[] = {{LZMA_FILTER_LZMA1, &lzma1}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes stream(data.size() + data.size() / 2 + 1024);
  size_t streamSize = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(encoder, nullptr, data.data(), data.size(), stream.data(), &streamSize,
                                   stream.size()),
            LZMA_OK);
  Bytes filtered(data.size() + 64);
  size_t in = 0, out = 0;
  EXPECT_EQ(lzma_raw_buffer_decode(decoder, nullptr, stream.data(), &in, streamSize, filtered.data(), &out,
                                   filtered.size()),
            LZMA_OK);
  filtered.resize(out);
  return filtered;
}
#endif

struct Sample {
  std::string what;
  Bytes data;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples = {
      {"random bytes", RandomBytes(300000, 1)},
      {"dense with opcodes and near bytes", BranchDense(300000, 2)},
      {"opcodes everywhere", Bytes(4000, 0xE8)},
      {"an opcode at the last place with a whole operand", {0x90, 0xE8, 0x10, 0x20, 0x30, 0x00}},
      {"an opcode one byte too late", {0x90, 0x90, 0xE8, 0x10, 0x20, 0x00}},
      {"a jump, then a call inside its operand", {0xE9, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  // Every length below two operands, over a buffer dense with opcodes.
  const Bytes dense = BranchDense(16, 3);
  for (size_t n = 0; n <= 9; ++n)
    samples.push_back({"dense, " + std::to_string(n) + " bytes", Bytes(dense.begin(), dense.begin() + n)});
  for (size_t n = 0; n <= 9; ++n) samples.push_back({"calls, " + std::to_string(n) + " bytes", Bytes(n, 0xE8)});
  const Bytes own = FileBytes(TARN_TEST_OWN_IMAGE);
  EXPECT_GT(own.size(), 100000u) << "cannot read " << TARN_TEST_OWN_IMAGE;
  samples.push_back({"this test's own executable", own});
  const Bytes stub = FileBytes(TARN_TEST_STUB_IMAGE);
  if (!stub.empty()) samples.push_back({"the stub", stub});
  else std::printf("no stub image at %s: its case is left out\n", TARN_TEST_STUB_IMAGE);
  return samples;
}

TEST(X86BranchFilter, EncodesAsLiblzmaAndDecodesBack) {
  // Positions from 0, large, and wrapping past 2^32 inside the buffer.
  const uint32_t starts[] = {0, 0x12345678u, 0xFFFFFFFFu - 1000};
  for (const Sample& s : Samples()) {
    for (const uint32_t start : starts) {
      SCOPED_TRACE(s.what + " at " + std::to_string(start));
      Bytes filtered = s.data;
      const size_t done = tarn::X86BranchEncode(filtered.data(), filtered.size(), start);
      if (s.data.size() < tarn::X86_BRANCH_SPAN) {
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(filtered, s.data);
      } else {
        EXPECT_LE(done, s.data.size());
        EXPECT_GE(done, s.data.size() - (tarn::X86_BRANCH_SPAN - 1));
      }
#if TARN_TEST_LIBLZMA
      EXPECT_TRUE(filtered == ReferenceFiltered(s.data, start)) << "differs from liblzma's filter";
#endif
      Bytes back = filtered;
      EXPECT_EQ(tarn::X86BranchDecode(back.data(), back.size(), start), done);
      EXPECT_TRUE(back == s.data) << "does not decode back";
    }
  }
}

TEST(X86BranchFilter, ChangesRealCodeAndDependsOnThePosition) {
  // A filter that did nothing would pass the round trip; real code has many
  // calls, and the same bytes at another position convert differently. The
  // x86 sample is a fixed file: the test's own image is x86 code only on an
  // x86 host.
  const std::string path = std::string(TARN_TEST_DATA_DIR) + "/solid/code.elf";
  const Bytes code = FileBytes(path);
  ASSERT_GT(code.size(), 10000u) << "cannot read " << path;
  Bytes at0 = code, at7 = code;
  tarn::X86BranchEncode(at0.data(), at0.size(), 0);
  tarn::X86BranchEncode(at7.data(), at7.size(), 7);
  size_t changed = 0, differ = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    changed += at0[i] != code[i];
    differ += at0[i] != at7[i];
  }
  EXPECT_GT(changed, code.size() / 1000);
  EXPECT_GT(differ, code.size() / 1000);
}

}  // namespace

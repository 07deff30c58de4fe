// The writers beyond the standard one: the cost-driven writer of the
// format's coder (its output must decode with the production decoder and
// with the plain transcription), and deflate blocks (round trip, damage,
// and blocks put behind the other coder's tag).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/compression/write/block_writers.h"
#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"
#include "tests/compression/reference_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tarn_codec::BlockEncodeFn;

struct Sample {
  std::string name;
  Bytes data;
};

std::vector<Sample> Samples() {
  std::mt19937 rng(2024);
  auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  std::vector<Sample> s;
  for (size_t n : {0u, 1u, 3u, 4u, 9u}) s.push_back({"size " + std::to_string(n), Bytes(n, 'k')});
  s.push_back({"16 KiB of zeros", Bytes(16384, 0)});
  s.push_back({"16 KiB random", random(16384)});
  std::string text;
  for (int i = 0; text.size() < 32768; ++i)
    text += "int Function" + std::to_string(i % 97) + "(uint8_t* pDest, uint32_t length) { return " +
            std::to_string(i * 7 % 13) + "; }\n";
  s.push_back({"32 KiB source text", Bytes(text.begin(), text.begin() + 32768)});
  Bytes records(16384);
  for (size_t i = 0; i < records.size(); ++i)
    records[i] = static_cast<uint8_t>(i % 4 == 0 ? i / 64 : (i % 4 == 1 ? 0 : rng() % 4));
  s.push_back({"records", records});
  // A random kilobyte repeated at distances beyond the 9-bit form, with
  // noise between: long far matches beside short near ones.
  const Bytes chunk = random(1024);
  Bytes far;
  while (far.size() < 32768) {
    far.insert(far.end(), chunk.begin(), chunk.end());
    const Bytes noise = random(rng() % 700);
    far.insert(far.end(), noise.begin(), noise.end());
  }
  far.resize(32768);
  s.push_back({"far repeats", far});
  Bytes alphabet(65535);
  for (auto& b : alphabet) b = static_cast<uint8_t>("abcdefgh"[rng() % 8]);
  s.push_back({"65535 bytes, small alphabet", alphabet});
  s.push_back({"65535 random", random(65535)});
  return s;
}

// Runs a writer; true with the block when it came out shorter than data.
bool Write(BlockEncodeFn encode, int level, const Bytes& data, Bytes& block) {
  block.assign(data.size() + 2048, 0xEE);
  uint32_t size = static_cast<uint32_t>(block.size());
  EXPECT_EQ(encode(data.data(), static_cast<uint32_t>(data.size()), block.data(), size, level), TARN_OK);
  if (size >= data.size()) return false;
  block.resize(size);
  return true;
}

int Standard(const void* s, uint32_t n, void* d, uint32_t& size, int) { return CCompressor::CompressBlock(s, n, d, size); }

Bytes Decode(const Bytes& block, uint32_t capacity, int* result) {
  Bytes out(capacity);
  uint32_t length = capacity;
  *result = tarn_codec::DecodeTaggedBlock(block.data(), static_cast<uint32_t>(block.size()), out.data(), length);
  out.resize(*result == TARN_OK ? length : 0);
  return out;
}

TEST(BestWriter, DecodesWithTheDecoderAndThePlainTranscription) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    Bytes best, standard;
    const bool compressed = Write(&tarn_codec::CompressBlockBest, 0, sample.data, best);
    const bool standardCompressed = Write(&Standard, 0, sample.data, standard);
    // Whatever the standard writer shrinks, the best one shrinks at least as
    // far; random data stays stored with both.
    EXPECT_EQ(compressed, standardCompressed);
    if (!compressed) continue;
    EXPECT_LE(best.size(), standard.size());
    EXPECT_EQ(Bytes(best.begin(), best.begin() + 4), (Bytes{0x21, 0x17, 0x36, 0xDC}));

    Bytes out(65535);
    uint32_t length = static_cast<uint32_t>(out.size());
    ASSERT_EQ(CCompressor::DecompressBlock(best.data(), static_cast<uint32_t>(best.size()), out.data(), length),
              TARN_OK);
    out.resize(length);
    EXPECT_EQ(out, sample.data);

    Bytes reference;
    ASSERT_EQ(codec_test::ReferenceDecode(best.data() + 4, static_cast<uint16_t>(best.size() - 4), 65535, reference),
              0);
    EXPECT_EQ(reference, sample.data);
  }
}

TEST(BestWriter, ZerosAreOneLiteralAndFullLengthNearReferences) {
  // 16384 zeros: a literal, 63 references of 258 and one of 129, all at
  // distance 1: 9 + 64 * 19 = 1225 bits in 39 words, padding 23.
  Bytes block;
  ASSERT_TRUE(Write(&tarn_codec::CompressBlockBest, 0, Bytes(16384, 0), block));
  ASSERT_EQ(block.size(), 4u + 39 * 4 + 1);
  EXPECT_EQ(block.back(), 23);
}

TEST(BestWriter, PrefersTheCheaperParseToTheGreedyOne) {
  // "xabcdefgh" then far filler, then "xabc" + "abcdefgh": greedy takes the
  // far "xabc" (26 bits) and then needs more; the cheaper parse takes
  // "x" as a literal and the near "abcdefgh" reference. Over a block of
  // such groups the best writer must come out clearly below the standard
  // writer, which sees the same matches greedily.
  std::mt19937 rng(5);
  Bytes data;
  while (data.size() < 16000) {
    const Bytes word = {'x', 'a', 'b', 'c', static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                        static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    data.insert(data.end(), word.begin(), word.end());
    for (int i = 0; i < 40; ++i) data.push_back(static_cast<uint8_t>('A' + rng() % 20));
    data.insert(data.end(), word.begin() + 1, word.end());
    data.insert(data.end(), word.begin(), word.end());
  }
  Bytes best, standard;
  ASSERT_TRUE(Write(&tarn_codec::CompressBlockBest, 0, data, best));
  ASSERT_TRUE(Write(&Standard, 0, data, standard));
  EXPECT_LT(best.size() * 100, standard.size() * 97);
  int result = 0;
  EXPECT_EQ(Decode(best, 65535, &result), data);
}

TEST(DeflateBlocks, RoundTripAtBothLevelsWithTheirLayout) {
  for (int level : {6, 12}) {
    for (const Sample& sample : Samples()) {
      SCOPED_TRACE(sample.name + " level " + std::to_string(level));
      Bytes block;
      if (!Write(&tarn_codec::CompressBlockDeflate, level, sample.data, block)) {
        EXPECT_TRUE(sample.data.size() < 16 || sample.name.find("random") != std::string::npos);
        continue;
      }
      EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0x54, 0x44, 0x46, 0x4C}));
      uint32_t declared = 0;
      std::memcpy(&declared, block.data() + 4, 4);
      EXPECT_EQ(declared, sample.data.size());
      int result = 0;
      EXPECT_EQ(Decode(block, 65535, &result), sample.data);
      EXPECT_EQ(result, TARN_OK);
    }
  }
}

TEST(DeflateBlocks, DamagedBlocksAreRefused) {
  const Bytes data = Samples()[7].data;  // 32 KiB source text
  Bytes good;
  ASSERT_TRUE(Write(&tarn_codec::CompressBlockDeflate, 9, data, good));
  auto withLength = [&](uint32_t declared) {
    Bytes b = good;
    std::memcpy(b.data() + 4, &declared, 4);
    return b;
  };
  struct Case {
    const char* what;
    Bytes block;
    uint32_t capacity;
  };
  const uint32_t n = static_cast<uint32_t>(data.size());
  std::vector<Case> cases = {
      {"declared one short", withLength(n - 1), 65535},
      {"declared one long", withLength(n + 1), 65535},
      {"declared zero", withLength(0), 65535},
      {"declared beyond a block", withLength(65536), 70000},
      {"capacity below the declared length", good, n - 1},
      {"last byte cut", Bytes(good.begin(), good.end() - 1), 65535},
      {"a byte appended", good, 65535},
      {"header only", Bytes(good.begin(), good.begin() + 8), 65535},
      {"tag only", Bytes(good.begin(), good.begin() + 4), 65535},
  };
  cases[6].block.push_back(0);
  Bytes unknown = good;
  unknown[0] ^= 0x01;
  cases.push_back({"unknown tag", unknown, 65535});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(c.capacity, 0x5A);
    uint32_t length = c.capacity;
    EXPECT_EQ(tarn_codec::DecodeTaggedBlock(c.block.data(), static_cast<uint32_t>(c.block.size()), out.data(), length),
              TARN_ERR_DECODE);
    EXPECT_EQ(length, c.capacity);
  }
}

TEST(DeflateBlocks, EachCoderRefusesTheOthersBlockBehindItsTag) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    Bytes deflate;
    if (Write(&tarn_codec::CompressBlockDeflate, 9, sample.data, deflate)) {
      // The format's decoder, through the dispatcher and directly as a
      // reader that knows nothing else would call it.
      Bytes retagged = deflate;
      const uint32_t tag = COMPRESSED_BLOCK_TAG;
      std::memcpy(retagged.data(), &tag, 4);
      int result = 0;
      Decode(retagged, 65535, &result);
      EXPECT_EQ(result, TARN_ERR_DECODE);
      Bytes out(65535);
      uint32_t length = 65535;
      EXPECT_EQ(CCompressor::DecompressBlock(retagged.data(), static_cast<uint32_t>(retagged.size()), out.data(),
                                             length),
                TARN_ERR_DECODE);
    }
    for (BlockEncodeFn writer : {&Standard, &tarn_codec::CompressBlockBest}) {
      Bytes tarn;
      if (!Write(writer, 0, sample.data, tarn)) continue;
      const uint32_t tag = tarn_codec::DEFLATE_BLOCK_TAG;
      std::memcpy(tarn.data(), &tag, 4);
      int result = 0;
      Decode(tarn, 65535, &result);
      EXPECT_EQ(result, TARN_ERR_DECODE);
    }
  }
}

// Each kind of block decodes within its own limit, into a buffer of exactly
// the largest limit: one limit longer is refused with the length unchanged
// (under the sanitizers a write past the buffer would be caught too).
TEST(BlockLimits, EachKindDecodesUpToItsOwnLimit) {
  const tarn_codec::BlockLimits limits{32768, 20000, 65535};
  struct Case {
    const char* what;
    BlockEncodeFn writer;
    uint32_t length;
    bool accepted;
  };
  const Case cases[] = {
      {"deflate at its limit", &tarn_codec::CompressBlockDeflate, 65535, true},
      {"tarn at its limit", &Standard, 20000, true},
      {"tarn one past", &Standard, 20001, false},
      {"tarn far past", &tarn_codec::CompressBlockBest, 65535, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data(c.length);
    for (uint32_t i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>("tarn block limits "[i % 18] + i / 4096);
    Bytes block;
    ASSERT_TRUE(Write(c.writer, 9, data, block));
    Bytes out(limits.Largest());
    uint32_t produced = 7;
    EXPECT_EQ(tarn_codec::DecodeTaggedBlockWithin(block.data(), static_cast<uint32_t>(block.size()), out.data(),
                                                  limits, produced),
              c.accepted ? TARN_OK : TARN_ERR_DECODE);
    EXPECT_EQ(produced, c.accepted ? c.length : 7u);
    EXPECT_TRUE(!c.accepted || std::equal(data.begin(), data.end(), out.begin()));
  }
}

}  // namespace

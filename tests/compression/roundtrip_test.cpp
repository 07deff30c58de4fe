// Whole blocks through CompressBlock and DecompressBlock, the decoder
// against the plain transcription on damaged streams, and many threads
// coding at once.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"
#include "tests/compression/reference_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The block as the file-entry layer would store it: compressed only when
// shorter than the data.
struct StoredBlock {
  // True when bytes holds the tag and the stream; false when it holds the plain data without a
  // tag.
  bool compressed;
  Bytes bytes;
};

// The returned size counts the 4-byte tag, so a 297-byte stream for 300 bytes of data makes a
// 301-byte block and the data is kept plain. The 2048 spare bytes leave room for the stored form
// at any sample size.
StoredBlock Pack(const Bytes& data) {
  Bytes scratch(data.size() + 2048);
  uint32_t size = static_cast<uint32_t>(scratch.size());
  EXPECT_EQ(CCompressor::CompressBlock(data.data(), static_cast<uint32_t>(data.size()),
                                       scratch.data(), size),
            TARN_OK);
  EXPECT_EQ(scratch[0], 0x21);
  EXPECT_EQ(scratch[3], 0xDC);
  if (size < data.size()) return {true, Bytes(scratch.begin(), scratch.begin() + size)};
  // Either the source behind the tag, or a stream shorter than the source
  // that still does not beat it once the tag is counted.
  EXPECT_LE(size, data.size() + 4);
  // The encoder's own stream is kept only if shorter than the source, so a block of exactly four
  // bytes more is the stored copy.
  if (size == data.size() + 4 && !data.empty()) {
    EXPECT_EQ(0, std::memcmp(scratch.data() + 4, data.data(), data.size()));
  }
  return {false, data};
}

// Plain data is handed back untouched, so only compressed blocks exercise the decoder here. length
// goes in as the capacity and comes out as the decoded size.
Bytes Unpack(const StoredBlock& block, uint32_t capacity) {
  if (!block.compressed) return block.bytes;
  Bytes out(capacity);
  uint32_t length = capacity;
  EXPECT_EQ(CCompressor::DecompressBlock(block.bytes.data(),
                                         static_cast<uint32_t>(block.bytes.size()), out.data(),
                                         length),
            TARN_OK);
  out.resize(length);
  return out;
}

struct Sample {
  std::string name;
  Bytes data;
  // Whether Pack is expected to end up with a block shorter than the data.
  bool compresses;
};

// The fixed seed makes each call return the same data. The samples draw from one generator in
// turn, so adding a draw in the middle changes the random samples after it.
std::vector<Sample> Samples() {
  std::mt19937 rng(77);
  std::vector<Sample> s;
  s.push_back({"16 KiB of zeros", Bytes(16384, 0), true});
  Bytes random(16384);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  s.push_back({"16 KiB random", random, false});
  // The shortest stream is one word and the padding byte, 5 bytes, or 9 with the tag, so none of
  // these sizes can shrink.
  for (size_t n : {0u, 1u, 2u, 3u, 4u}) s.push_back({"size " + std::to_string(n), Bytes(n, 'k'), false});
  std::string text;
  while (text.size() < 16384) text += "int CCompressor::DecodeStream(uint8_t* pDest) { return 0; }\n";
  s.push_back({"source text", Bytes(text.begin(), text.begin() + 16384), true});
  Bytes structured(16384);
  // Four-byte records: a value that changes every 64 bytes, a zero, and two random bytes from 0 to
  // 3.
  for (size_t i = 0; i < structured.size(); ++i)
    structured[i] = static_cast<uint8_t>(i % 4 == 0 ? i / 64 : (i % 4 == 1 ? 0 : rng() % 4));
  s.push_back({"records", structured, true});
  // The largest length a 16-bit count can hold.
  Bytes big(65535);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>("abcdefgh"[rng() % 8]);
  s.push_back({"65535 bytes, small alphabet", big, true});
  Bytes bigRandom(65535);
  for (auto& b : bigRandom) b = static_cast<uint8_t>(rng());
  s.push_back({"65535 random", bigRandom, false});
  Bytes period(16384);
  for (size_t i = 0; i < period.size(); ++i) period[i] = static_cast<uint8_t>(i % 7);
  s.push_back({"period 7", period, true});
  return s;
}

TEST(RoundTrip, VariedBlocksComeBackUnchanged) {
  for (const Sample& sample : Samples()) {
    const StoredBlock block = Pack(sample.data);
    // Without this check a sample that stopped compressing would come back as its own plain copy,
    // and the comparison below would pass without decoding anything.
    EXPECT_EQ(block.compressed, sample.compresses) << sample.name;
    EXPECT_EQ(Unpack(block, 65535), sample.data) << sample.name;
    // A capacity of exactly the data length is enough.
    if (block.compressed) {
      EXPECT_EQ(Unpack(block, static_cast<uint32_t>(sample.data.size())), sample.data)
          << sample.name;
    }
  }
}

// Blocks take at least 9 bytes, so lengths up to 9 stay plain; longer ones are decoded wherever
// the three-letter data shrinks enough.
TEST(RoundTrip, EveryLengthUpTo300) {
  std::mt19937 rng(5);
  for (size_t n = 0; n <= 300; ++n) {
    Bytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>('a' + rng() % 3);
    EXPECT_EQ(Unpack(Pack(data), 65535), data) << n;
  }
}

// Valid streams with single bits flipped, truncated or with a changed
// padding count: the decoder returns what the transcription returns, and
// the same bytes when both succeed.
TEST(RoundTrip, DamagedStreamsDecodeAsTheTranscriptionSays) {
  std::mt19937 rng(99);
  std::string text;
  while (text.size() < 3000) text += "aaaa bbbb abab cdcd 0123456789 ";
  const Bytes data(text.begin(), text.begin() + 3000);
  Bytes stream(4000);
  uint16_t count = static_cast<uint16_t>(stream.size());
  ASSERT_EQ(CCompressor::EncodeStream(stream.data(), count, data.data(), 3000), CODEC_OK);
  stream.resize(count);

  int agreedFailures = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes damaged = stream;
    switch (trial % 3) {
      case 0: damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      // Keeps the length at 4n + 1, so the cut gets past the decoder's length check unless n is 0.
      // The new last byte, once the first of a word, is now read as the padding count.
      case 1: damaged.resize(1 + 4 * (rng() % ((damaged.size() - 1) / 4))); break;
      // Values 33 to 39 must be refused outright; 0 to 32 move the point where the data ends.
      case 2: damaged.back() = static_cast<uint8_t>(rng() % 40); break;
    }
    // Ample room, exactly the undamaged length, and half of it, so that running out of space is
    // compared as well as bad data.
    for (uint16_t capacity : {uint16_t{65535}, uint16_t{3000}, uint16_t{1500}}) {
      Bytes expected;
      const int want = codec_test::ReferenceDecode(damaged.data(),
                                                   static_cast<uint16_t>(damaged.size()),
                                                   capacity, expected);
      Bytes out(capacity);
      uint16_t n = capacity;
      const int got = CCompressor::DecodeStream(out.data(), n, damaged.data(),
                                                static_cast<uint16_t>(damaged.size()));
      // The kind of failure must agree too, which pins the order in which the decoder checks for
      // bad data and for lack of space.
      ASSERT_EQ(got, want) << "trial " << trial;
      if (got == CODEC_OK) {
        out.resize(n);
        ASSERT_EQ(out, expected) << "trial " << trial;
      } else {
        ++agreedFailures;
      }
    }
  }
  // Guards against damage that never leads to a refusal, which would leave the failure paths
  // uncompared.
  EXPECT_GT(agreedFailures, 0);
}

TEST(RoundTrip, ThreadsCodeAtTheSameTime) {
  const std::vector<Sample> samples = Samples();
  std::vector<StoredBlock> expected;
  // Packed before any thread starts, so the concurrent results are held against single-threaded
  // ones.
  for (const Sample& s : samples) expected.push_back(Pack(s.data));

  // One counter per thread: each writes only its own slot, and the slots are read after the joins,
  // so no lock is needed.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < samples.size(); ++i) {
          // Each thread starts at a different sample, so different data is being coded at the same
          // moment.
          const Bytes& data = samples[(i + t) % samples.size()].data;
          Bytes scratch(data.size() + 2048);
          uint32_t size = static_cast<uint32_t>(scratch.size());
          CCompressor::CompressBlock(data.data(), static_cast<uint32_t>(data.size()),
                                     scratch.data(), size);
          const StoredBlock& want = expected[(i + t) % samples.size()];
          // Plain entries are skipped because their bytes lack the tag that scratch carries. Sizes
          // are compared first, so memcmp runs only over equal lengths.
          if (want.compressed &&
              (size != want.bytes.size() || std::memcmp(scratch.data(), want.bytes.data(), size)))
            ++mismatches[t];
          if (want.compressed) {
            Bytes out(65535);
            uint32_t length = 65535;
            if (CCompressor::DecompressBlock(want.bytes.data(),
                                             static_cast<uint32_t>(want.bytes.size()), out.data(),
                                             length) != TARN_OK ||
                length != data.size() || std::memcmp(out.data(), data.data(), length))
              ++mismatches[t];
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace

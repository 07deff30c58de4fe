// Encoder: the format's worked examples byte for byte, the choices that fix
// its output (form by distance, ties, insertion after short matches, the
// first-third test, the last three bytes) and the stored fallback.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"
#include "tests/compression/reference_codec.h"
#include "tests/compression/stream_builder.h"

namespace {

using codec_test::ParseSymbols;
using codec_test::StreamBuilder;
using codec_test::Symbol;
using Bytes = std::vector<uint8_t>;

struct Encoded {
  int result;
  Bytes stream;
};

Encoded Encode(const Bytes& source, uint16_t capacity = 65535) {
  Bytes out(capacity + 1u, 0xEE);
  uint16_t count = capacity;
  const int r = CCompressor::EncodeStream(out.data(), count, source.data(),
                                          static_cast<uint16_t>(source.size()));
  EXPECT_EQ(out[capacity], 0xEE) << "wrote past the capacity";
  if (r != CODEC_OK) return {r, {}};
  out.resize(count);
  return {r, out};
}

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Symbol Lit(uint8_t v) { return {Symbol::kLiteral, v, 1}; }
Symbol Ref(uint32_t d, uint32_t len) { return {d < 512 ? Symbol::kShort : Symbol::kLong, d, len}; }

TEST(Encoder, SixteenKiBOfZerosByteForByte) {
  const Encoded e = Encode(Bytes(16384, 0));
  ASSERT_EQ(e.result, CODEC_OK);
  // Two literals (position 0 can never be referred to), then 63 references
  // of 258 and one of 128: 1234 bits in 39 words, padding 14.
  StreamBuilder expected;
  expected.Literal(0).Literal(0).Short(1, 258);
  for (int i = 0; i < 62; ++i) expected.Short(258, 258);
  expected.Short(258, 128);
  EXPECT_EQ(e.stream, expected.Build());
  EXPECT_EQ(e.stream.size(), 157u);
  EXPECT_EQ(e.stream.back(), 14);
}

TEST(Encoder, AbcabcabcByteForByteAndStored) {
  const Bytes source = FromText("abcabcabc");
  const Encoded e = Encode(source);
  ASSERT_EQ(e.result, CODEC_OK);
  StreamBuilder expected;
  expected.Literal('a').Literal('b').Literal('c').Literal('a').Short(3, 5);
  EXPECT_EQ(e.stream, expected.Build());
  EXPECT_EQ(e.stream.size(), 9u);
  EXPECT_EQ(e.stream.back(), 9);

  // Not shorter than the source: the block is the tag and the source.
  uint8_t block[64];
  uint32_t size = sizeof block;
  ASSERT_EQ(CCompressor::CompressBlock(source.data(), 9, block, size), TARN_OK);
  ASSERT_EQ(size, 13u);
  EXPECT_EQ(Bytes(block, block + 4), (Bytes{0x21, 0x17, 0x36, 0xDC}));
  EXPECT_EQ(Bytes(block + 4, block + 13), source);
}

TEST(Encoder, TinySources) {
  // Empty: one empty word, padding 32.
  EXPECT_EQ(Encode({}).stream, (Bytes{0, 0, 0, 0, 32}));
  // One byte: one literal, padding 23.
  EXPECT_EQ(Encode({0x41}).stream, StreamBuilder().Literal(0x41).Build());
  EXPECT_EQ(Encode({0x41}).stream.back(), 23);
  // Two, three and four equal bytes never yield a back-reference: position
  // 0 cannot be referred to, and with exactly 3 bytes left no reference is
  // emitted.
  for (size_t n : {2u, 3u, 4u}) {
    const auto symbols = ParseSymbols(Encode(Bytes(n, 7)).stream);
    EXPECT_EQ(symbols, std::vector<Symbol>(n, Lit(7))) << n;
  }
  // Five: position 1 finds no candidate (position 0), and at position 2
  // exactly three bytes remain.
  EXPECT_EQ(ParseSymbols(Encode(Bytes(5, 7)).stream), std::vector<Symbol>(5, Lit(7)));
  // Six: at position 2 four bytes remain, and position 1 matches them.
  EXPECT_EQ(ParseSymbols(Encode(Bytes(6, 7)).stream),
            (std::vector<Symbol>{Lit(7), Lit(7), Ref(1, 4)}));
}

TEST(Encoder, DistanceFormSwitchesAt512) {
  for (uint32_t distance : {511u, 512u}) {
    // A unique 8-byte marker at position 1 and again `distance` bytes later,
    // with filler that holds no 4-byte repeat of it.
    Bytes source(1 + distance + 8, 0);
    const Bytes marker = FromText("QWERTYUI");
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>('a' + i % 23);
    std::copy(marker.begin(), marker.end(), source.begin() + 1);
    std::copy(marker.begin(), marker.end(), source.begin() + 1 + distance);
    const auto symbols = ParseSymbols(Encode(source).stream);
    bool found = false;
    for (const Symbol& s : symbols) {
      if (s.kind != Symbol::kLiteral && s.value == distance) {
        found = true;
        EXPECT_EQ(s.kind, distance < 512 ? Symbol::kShort : Symbol::kLong);
        EXPECT_EQ(s.length, 8u);
      }
    }
    EXPECT_TRUE(found) << distance;
  }
}

TEST(Encoder, EqualLengthsPreferTheNearerCandidate) {
  auto refs = [](const std::string& text) {
    std::vector<Symbol> out;
    for (const Symbol& s : ParseSymbols(Encode(FromText(text)).stream))
      if (s.kind != Symbol::kLiteral) out.push_back(s);
    return out;
  };
  // The last "abcd" matches both earlier ones for 4 bytes: the nearer wins.
  EXPECT_EQ(refs("xabcdQ12abcdR34abcdS"), (std::vector<Symbol>{Ref(7, 4), Ref(7, 4)}));
  // A longer match farther back beats a shorter near one.
  EXPECT_EQ(refs("xabcdQ12abcdR34abcdQ"), (std::vector<Symbol>{Ref(7, 4), Ref(14, 5)}));
}

// After a reference of 5 bytes its inner positions are entered, so a later
// 4-byte string starting inside it is found there (nearer); after one of 6
// they are not, and the earlier occurrence is used.
TEST(Encoder, InsertionOnlyAfterShortMatches) {
  for (const int matchLength : {5, 6}) {
    std::string first = matchLength == 5 ? "vwxyz" : "uvwxyz";
    std::string s = "#" + first + "1" + std::string("ABCDEFGH") + first + "2" +
                    std::string("IJKLMNOP") + "wxyz3";
    const Bytes source = FromText(s);
    const auto symbols = ParseSymbols(Encode(source).stream);
    const uint32_t firstAt = 1;
    const uint32_t secondAt = static_cast<uint32_t>(1 + first.size() + 1 + 8);
    const uint32_t lastAt = static_cast<uint32_t>(s.size() - 5);
    const uint32_t wxyzInFirst = firstAt + (matchLength == 5 ? 1 : 2);
    const uint32_t wxyzInSecond = secondAt + (matchLength == 5 ? 1 : 2);
    std::vector<Symbol> refs;
    for (const Symbol& sym : symbols)
      if (sym.kind != Symbol::kLiteral) refs.push_back(sym);
    ASSERT_EQ(refs.size(), 2u) << matchLength;
    EXPECT_EQ(refs[0], Ref(secondAt - firstAt, static_cast<uint32_t>(matchLength)));
    const uint32_t expectedFrom = matchLength == 5 ? wxyzInSecond : wxyzInFirst;
    EXPECT_EQ(refs[1], Ref(lastAt - expectedFrom, 4)) << matchLength;
  }
}

TEST(Encoder, FirstThirdTest) {
  // Random first third: gives up with 4 although the rest is all zeros.
  Bytes noisyStart = Random(16384, 1);
  std::fill(noisyStart.begin() + 5462, noisyStart.end(), 0);
  EXPECT_EQ(Encode(noisyStart).result, CODEC_INCOMPRESSIBLE);
  // The same bytes the other way round compress, and the stream is shorter.
  Bytes noisyEnd(16384, 0);
  const Bytes tail = Random(16384 - 10922, 1);
  std::copy(tail.begin(), tail.end(), noisyEnd.begin() + 10922);
  const Encoded e = Encode(noisyEnd);
  ASSERT_EQ(e.result, CODEC_OK);
  EXPECT_LT(e.stream.size(), 16384u);
  // Fully random data stops with 4, and the block is stored.
  const Bytes random = Random(16384, 2);
  EXPECT_EQ(Encode(random).result, CODEC_INCOMPRESSIBLE);
  std::vector<uint8_t> block(16384 + 2048);
  uint32_t size = static_cast<uint32_t>(block.size());
  ASSERT_EQ(CCompressor::CompressBlock(random.data(), 16384, block.data(), size), TARN_OK);
  EXPECT_EQ(size, 16384u + 4);
  EXPECT_EQ(0, std::memcmp(block.data() + 4, random.data(), 16384));
}

TEST(Encoder, CapacityLimitsAndStoredFallback) {
  const Bytes zeros(16384, 0);
  // 157 bytes needed: 156 is one short (no room for the padding byte), 155
  // and below fail when the last word is due.
  for (uint16_t capacity : {0, 4, 152, 155, 156})
    EXPECT_EQ(Encode(zeros, capacity).result, CODEC_OUTPUT_FULL) << capacity;
  EXPECT_EQ(Encode(zeros, 157).result, CODEC_OK);

  // A capacity of length + 4 is enough for CompressBlock; it refuses only
  // what could not even hold the stored copy.
  std::vector<uint8_t> block(16384 + 4);
  uint32_t size = static_cast<uint32_t>(block.size());
  ASSERT_EQ(CCompressor::CompressBlock(zeros.data(), 16384, block.data(), size), TARN_OK);
  EXPECT_EQ(size, 157u + 4);
  size = 16384 + 3;
  EXPECT_EQ(CCompressor::CompressBlock(zeros.data(), 16384, block.data(), size), TARN_ERR_COMPRESS);
  std::vector<uint8_t> big(70000);
  size = static_cast<uint32_t>(big.size());
  EXPECT_EQ(CCompressor::CompressBlock(big.data(), 65536, big.data(), size), TARN_ERR_COMPRESS);
  size = 100;
  EXPECT_EQ(CCompressor::CompressBlock(nullptr, 10, block.data(), size), TARN_ERR_NULL_POINTER);
  // An empty source is a 4-byte block: the tag alone.
  size = 2048;
  ASSERT_EQ(CCompressor::CompressBlock(nullptr, 0, block.data(), size), TARN_OK);
  EXPECT_EQ(size, 4u);
}

// The production encoder against the plain transcription, over data of many
// shapes and sizes, including capacities that cut the stream short.
TEST(Encoder, AgreesWithReferenceTranscription) {
  std::mt19937 rng(1234);
  std::vector<Bytes> sources;
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 17u, 100u, 511u, 512u, 1000u})
    sources.push_back(Random(n, static_cast<uint32_t>(n)));
  for (int alphabet : {2, 3, 4, 16, 40}) {
    for (size_t n : {300u, 4096u, 16384u, 40000u, 65535u}) {
      Bytes b(n);
      for (auto& x : b) x = static_cast<uint8_t>('a' + rng() % alphabet);
      sources.push_back(b);
    }
  }
  {
    // Text-like: words from a small vocabulary, with runs and far repeats.
    const char* words[] = {"the ", "block ", "archive ", "entry ", "\n", "    ", "int ", "0x00, "};
    Bytes b;
    while (b.size() < 65535) {
      const std::string w = words[rng() % 8];
      b.insert(b.end(), w.begin(), w.end());
    }
    b.resize(65535);
    sources.push_back(b);
    // Repeats at and around the farthest reachable distance (32506).
    Bytes far = Random(65535, 9);
    std::memcpy(far.data() + 25000, far.data(), 10000);
    std::memcpy(far.data() + 100 + 32506, far.data() + 100, 50);
    std::memcpy(far.data() + 50000, far.data() + 50000 - 32507, 50);
    std::memcpy(far.data() + 60000, far.data() + 60000 - 32505, 50);
    sources.push_back(far);
    Bytes runs(65535);
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>((i / 300) % 3);
    sources.push_back(runs);
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    const Bytes& src = sources[i];
    for (uint16_t capacity : {uint16_t{65535}, static_cast<uint16_t>(src.size() / 2 + 5)}) {
      Bytes expected;
      const int want = codec_test::ReferenceEncode(src.data(), static_cast<uint16_t>(src.size()),
                                                   capacity, expected);
      const Encoded got = Encode(src, capacity);
      ASSERT_EQ(got.result, want) << "source " << i << " capacity " << capacity;
      if (want == CODEC_OK) {
        ASSERT_EQ(got.stream, expected) << "source " << i;
      }
    }
  }
}

}  // namespace

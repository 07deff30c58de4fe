// Decoder: the format's worked example, its length and padding rules, the
// refusals of impossible back-references, and the capacity limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"
#include "tests/compression/stream_builder.h"

namespace {

using codec_test::StreamBuilder;
using Bytes = std::vector<uint8_t>;

const Bytes kExampleStream = {0x68, 0xAC, 0xD8, 0xB0, 0x00, 0x00, 0x0C, 0x0C, 0x12};

struct Decoded {
  int result;
  std::string text;
};

Decoded Decode(const Bytes& stream, uint16_t capacity) {
  std::vector<uint8_t> out(capacity + 1, 0xEE);
  uint16_t count = capacity;
  const int r = CCompressor::DecodeStream(out.data(), count, stream.data(),
                                          static_cast<uint16_t>(stream.size()));
  if (r != CODEC_OK) {
    EXPECT_EQ(count, capacity) << "count must stay as it was on failure";
    return {r, {}};
  }
  EXPECT_EQ(out[capacity], 0xEE) << "wrote past the capacity";
  return {r, std::string(out.begin(), out.begin() + count)};
}

Bytes WithTag(const Bytes& stream) {
  Bytes block(4 + stream.size());
  block[0] = 0x21;
  block[1] = 0x17;
  block[2] = 0x36;
  block[3] = 0xDC;
  std::copy(stream.begin(), stream.end(), block.begin() + 4);
  return block;
}

TEST(Decoder, WorkedExampleDecodesToAbcabcabcWithEnoughCapacity) {
  for (uint16_t capacity : {9, 10, 100, 65535}) {
    const Decoded d = Decode(kExampleStream, capacity);
    EXPECT_EQ(d.result, CODEC_OK) << capacity;
    EXPECT_EQ(d.text, "abcabcabc") << capacity;
  }
  EXPECT_EQ(Decode(kExampleStream, 8).result, CODEC_OUTPUT_FULL);
}

TEST(Decoder, WorkedExampleAsStoredBlock) {
  const Bytes block = WithTag(kExampleStream);
  ASSERT_EQ(block.size(), 13u);
  uint8_t out[16];
  uint32_t length = sizeof out;
  ASSERT_EQ(CCompressor::DecompressBlock(block.data(), 13, out, length), TARN_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "abcabcabc");

  length = 8;
  EXPECT_EQ(CCompressor::DecompressBlock(block.data(), 13, out, length), TARN_ERR_DECODE);
  EXPECT_EQ(length, 8u);
}

TEST(Decoder, MalformedLengthsAndCutOffSymbols) {
  struct Case {
    const char* what;
    Bytes stream;
    int expected;
  };
  const Case cases[] = {
      {"length 1: no word at all", {0x00}, CODEC_MALFORMED},
      {"length 4", {0x80, 0, 0, 0}, CODEC_MALFORMED},
      {"length 6", {0, 0, 0, 0x80, 0, 0}, CODEC_MALFORMED},
      {"length 7", {0, 0, 0, 0x80, 0, 0, 0}, CODEC_MALFORMED},
      {"length 8", {0, 0, 0, 0x80, 0, 0, 0, 0}, CODEC_MALFORMED},
      {"padding count above 32", {0, 0, 0, 0x80, 33}, CODEC_MALFORMED},
      {"stream ends two bits into a literal", StreamBuilder().Bits(0b10, 2).Build(),
       CODEC_MALFORMED},
      {"literal cut one bit short", StreamBuilder().Bits(0x100 >> 1, 8).Build(), CODEC_MALFORMED},
      {"short reference cut inside its length",
       StreamBuilder().Literal('x').Bits(1, 2).Bits(1, 9).Bits(0, 7).Build(), CODEC_MALFORMED},
      {"distance 0", StreamBuilder().Literal('x').Short(0, 3).Build(), CODEC_MALFORMED},
      {"distance 0 in long form", StreamBuilder().Literal('x').Long(0, 3).Build(),
       CODEC_MALFORMED},
      {"distance before the block start", StreamBuilder().Literal('x').Short(2, 3).Build(),
       CODEC_MALFORMED},
      {"reference as first symbol", StreamBuilder().Short(1, 3).Build(), CODEC_MALFORMED},
      {"long distance beyond the output",
       StreamBuilder().Literal('a').Literal('b').Long(3, 10).Build(), CODEC_MALFORMED},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.stream, 1000).result, c.expected) << c.what;

  // The block layer folds every decoder failure into one code.
  for (const Case& c : cases) {
    const Bytes block = WithTag(c.stream);
    uint8_t out[1000];
    uint32_t length = sizeof out;
    EXPECT_EQ(CCompressor::DecompressBlock(block.data(), static_cast<uint32_t>(block.size()), out,
                                           length),
              TARN_ERR_DECODE)
        << c.what;
  }
}

TEST(Decoder, PaddingRules) {
  // One word whose padding applies to it as to any last word.
  EXPECT_EQ(Decode(StreamBuilder().Literal('q').Build(), 10).text, "q");
  // P = 0: all 32 bits of the last word are data (9 * 5 + 19 = 64 bits).
  StreamBuilder full;
  full.Literal('a').Literal('b').Literal('c').Literal('d').Literal('e').Short(5, 3);
  const Bytes p0 = full.Build();
  ASSERT_EQ(p0.size(), 9u);
  ASSERT_EQ(p0.back(), 0);
  EXPECT_EQ(Decode(p0, 20).text, "abcdeabc");

  // P = 32: the last word contributes nothing; the stream ends after the
  // symbols before it, whatever bits that word holds.
  Bytes p32 = p0;
  p32.pop_back();
  p32.insert(p32.end(), {0xFF, 0xFF, 0xFF, 0xFF, 32});
  EXPECT_EQ(Decode(p32, 20).text, "abcdeabc");
  EXPECT_EQ(Decode({0xFF, 0xFF, 0xFF, 0xFF, 32}, 20).result, CODEC_OK);
  EXPECT_EQ(Decode({0xFF, 0xFF, 0xFF, 0xFF, 32}, 20).text, "");

  // Padding bits are never read, whatever they hold.
  Bytes noisy = StreamBuilder().Literal('z').Build();
  noisy[0] |= 0x7F;  // the low 7 bits of the word are padding (23 of them)
  EXPECT_EQ(Decode(noisy, 10).text, "z");

  // Extra padding that hides part of a symbol cuts it off.
  EXPECT_EQ(Decode(StreamBuilder().Literal('z').BuildWithPadding(24), 10).result, CODEC_MALFORMED);
}

TEST(Decoder, OverlappingAndExactCopies) {
  // Distance 1, length 258 after one literal: 259 equal bytes.
  EXPECT_EQ(Decode(StreamBuilder().Literal('r').Short(1, 258).Build(), 300).text,
            std::string(259, 'r'));
  // Distance 2 repeats the last two bytes.
  EXPECT_EQ(Decode(StreamBuilder().Literal('x').Literal('y').Short(2, 7).Build(), 300).text,
            "xyxyxyxyx");
  // Length equal to distance copies the block ending where the copy begins.
  StreamBuilder b;
  const std::string head = "0123456789abcdefghij";
  for (char c : head) b.Literal(static_cast<uint8_t>(c));
  b.Short(20, 20).Long(40, 40).Short(13, 50);
  std::string expected = head + head;
  expected += expected;
  for (int i = 0; i < 50; ++i) expected += expected[expected.size() - 13];
  EXPECT_EQ(Decode(b.Build(), 300).text, expected);
  // Either form is accepted for a small distance.
  EXPECT_EQ(Decode(StreamBuilder().Literal('a').Literal('b').Long(2, 4).Build(), 300).text,
            "ababab");
}

TEST(Decoder, CapacityIsExactAndClampedTo65535) {
  // Filling the capacity exactly succeeds; one more literal does not.
  const Bytes five = StreamBuilder().Literal('a').Short(1, 4).Build();
  EXPECT_EQ(Decode(five, 5).text, "aaaaa");
  EXPECT_EQ(Decode(StreamBuilder().Literal('a').Short(1, 4).Literal('b').Build(), 5).result,
            CODEC_OUTPUT_FULL);

  // 65535 bytes decode; one byte more fails even with a larger capacity.
  StreamBuilder fits;
  fits.Literal('m');
  for (int i = 0; i < 254; ++i) fits.Short(1, 258);  // 1 + 65532 = 65533
  StreamBuilder over = fits;
  fits.Literal('n').Literal('o');  // 65535
  over.Short(1, 3);                // 65536

  std::vector<uint8_t> out(70000);
  for (const auto& [builder, ok] : {std::pair{fits, true}, std::pair{over, false}}) {
    const Bytes block = WithTag(builder.Build());
    uint32_t length = static_cast<uint32_t>(out.size());
    const int r = CCompressor::DecompressBlock(block.data(), static_cast<uint32_t>(block.size()),
                                               out.data(), length);
    if (ok) {
      EXPECT_EQ(r, TARN_OK);
      EXPECT_EQ(length, 65535u);
      EXPECT_EQ(out[65533], 'n');
    } else {
      EXPECT_EQ(r, TARN_ERR_DECODE);
      EXPECT_EQ(length, 70000u);
    }
  }
}

TEST(Decoder, BlockLayerRefusesImpossibleLengthsAndNulls) {
  uint8_t block[8] = {0x21, 0x17, 0x36, 0xDC, 0, 0, 0, 0};
  uint8_t out[8];
  uint32_t length = sizeof out;
  for (uint32_t bad : {0u, 3u, 4u, 65540u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CCompressor::DecompressBlock(block, bad, out, length), TARN_ERR_DECODE) << bad;
  }
  EXPECT_EQ(CCompressor::DecompressBlock(nullptr, 13, out, length), TARN_ERR_NULL_POINTER);
  EXPECT_EQ(CCompressor::DecompressBlock(block, 13, nullptr, length), TARN_ERR_NULL_POINTER);
  EXPECT_EQ(length, sizeof out);
}

}  // namespace

// Raw LZMA streams: liblzma's encoder against the readers' decoder, fed in
// pieces of every size, and the verdicts on damaged or oversized streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/compression/lzma_decoder.h"
#include "archive/compression/write/lzma_encoder.h"
#include "archive/format/result_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tarn_codec::LzmaStreamDecoder;

Bytes MixedData(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data;
  const std::string words[] = {"alpha ", "beta ", "gamma\n", "delta\t", "\x01\x02\x03"};
  while (data.size() < length) {
    if (random() % 8 == 0) {
      for (int i = 0; i < 40; ++i) data.push_back(static_cast<uint8_t>(random()));
    } else {
      const std::string& w = words[random() % 5];
      data.insert(data.end(), w.begin(), w.end());
    }
  }
  data.resize(length);
  return data;
}

struct Encoded {
  Bytes stream;
  uint8_t props[tarn_codec::LZMA_PROPERTIES_SIZE];
};

Encoded Encode(const Bytes& data, int preset = 6) {
  if (!tarn_codec::LzmaEncoderAvailable()) return {};
  tarn_codec::LzmaEncoderSettings settings;
  settings.preset = preset;
  settings.extreme = false;
  settings.props.dictionary = tarn_codec::LzmaDictionaryFor(data.size(), 1u << 20);
  Encoded e;
  EXPECT_EQ(tarn_codec::EncodeLzmaStream(data.data(), data.size(), settings, e.stream, e.props), TARN_OK);
  return e;
}

// Decodes stream as a stream of length bytes, handing the decoder at most
// inStep input and outStep output bytes a call. TARN_OK only when every
// byte was made, the stream ended there and no input was left over.
int DecodeAll(const Encoded& e, uint64_t length, size_t inStep, size_t outStep, Bytes& out) {
  LzmaStreamDecoder decoder;
  int result = decoder.Start(e.props, length, tarn_codec::LZMA_DICTIONARY_LIMIT).Code();
  if (result != TARN_OK) return result;
  out.assign(static_cast<size_t>(length), 0);
  size_t in = 0, made = 0;
  for (int stalls = 0; stalls < 4 && !decoder.Finished();) {
    size_t consumed = 0, produced = 0;
    const size_t give = std::min(inStep, e.stream.size() - in);
    result = decoder.Decode(e.stream.data() + in, give, consumed, out.data() + made,
                            std::min(outStep, out.size() - made), produced);
    if (result != TARN_OK) return result;
    in += consumed;
    made += produced;
    stalls = consumed == 0 && produced == 0 ? stalls + 1 : 0;
  }
  return decoder.Finished() && in == e.stream.size() ? TARN_OK : TARN_ERR_DECODE;
}

class LzmaCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tarn_codec::LzmaEncoderAvailable()) GTEST_SKIP() << "no LZMA encoder in this build";
  }
};

TEST_F(LzmaCodec, RoundTripsInPiecesOfAnySize) {
  struct Case {
    size_t length;
    size_t inStep, outStep;
  };
  const Case cases[] = {{1, 1, 1}, {4096, 1, 7}, {100000, 13, 1}, {300000, 65536, 65536}, {300000, 1 << 20, 100}};
  for (const Case& c : cases) {
    const Bytes data = MixedData(c.length, static_cast<uint32_t>(c.length));
    const Encoded e = Encode(data);
    Bytes out;
    ASSERT_EQ(DecodeAll(e, data.size(), c.inStep, c.outStep, out), TARN_OK) << c.length;
    EXPECT_EQ(out, data) << c.length;
  }
}

TEST_F(LzmaCodec, EmptyStreamNeedsNoInput) {
  const Encoded e = Encode({});
  LzmaStreamDecoder decoder;
  ASSERT_TRUE(decoder.Start(e.props, 0, tarn_codec::LZMA_DICTIONARY_LIMIT).IsOk());
  EXPECT_TRUE(decoder.Finished());
}

TEST_F(LzmaCodec, DamagedOrMisdeclaredStreamsAreRefused) {
  const Bytes data = MixedData(50000, 7);
  const Encoded good = Encode(data);
  Bytes out;
  // Declared longer than the stream: its end mark comes too early.
  EXPECT_NE(DecodeAll(good, data.size() + 1, 4096, 4096, out), TARN_OK);
  // Declared shorter: the stream goes on where it should end.
  EXPECT_NE(DecodeAll(good, data.size() - 1, 4096, 4096, out), TARN_OK);
  // Cut short.
  Encoded cut = good;
  cut.stream.resize(cut.stream.size() / 2);
  EXPECT_NE(DecodeAll(cut, data.size(), 4096, 4096, out), TARN_OK);
  // Bytes after the end mark.
  Encoded longer = good;
  longer.stream.push_back(0);
  EXPECT_NE(DecodeAll(longer, data.size(), 4096, 4096, out), TARN_OK);
  // A flipped bit in the middle either fails to decode or decodes to other
  // bytes; the group's checksums catch the second kind.
  Encoded flipped = good;
  flipped.stream[flipped.stream.size() / 2] ^= 0x10;
  const int result = DecodeAll(flipped, data.size(), 4096, 4096, out);
  EXPECT_TRUE(result != TARN_OK || out != data);
}

TEST(LzmaProperties, DictionaryOverTheLimitAndUnknownCodingsAreRefusedBeforeAllocating) {
  LzmaStreamDecoder decoder;
  tarn_codec::LzmaProperties p;
  uint8_t props[tarn_codec::LZMA_PROPERTIES_SIZE];
  p.dictionary = tarn_codec::LZMA_DICTIONARY_LIMIT + 1;
  tarn_codec::EncodeLzmaProperties(p, props);
  // Even a stream of one byte is refused: the declaration is what counts.
  const tarn::Status refused = decoder.Start(props, 1, tarn_codec::LZMA_DICTIONARY_LIMIT);
  EXPECT_EQ(refused.Code(), TARN_ERR_DECODE);
  EXPECT_NE(refused.Message().find("above the limit"), std::string::npos) << refused.Message();
  // 4 GiB - 1 declared: refused the same way, nothing allocated.
  props[1] = props[2] = props[3] = props[4] = 0xFF;
  EXPECT_EQ(decoder.Start(props, 1, tarn_codec::LZMA_DICTIONARY_LIMIT).Code(), TARN_ERR_DECODE);
  for (const uint8_t first : {uint8_t{225}, uint8_t{255}, uint8_t{4 * 9 + 1}}) {  // no lc/lp/pb; lc + lp = 5
    props[0] = first;
    p.dictionary = 1 << 20;
    EXPECT_EQ(decoder.Start(props, 1, tarn_codec::LZMA_DICTIONARY_LIMIT).Code(), TARN_ERR_DECODE) << int{first};
  }
}

TEST(LzmaProperties, DictionarySizesStepAsTheCodersDo) {
  using tarn_codec::LzmaDictionaryFor;
  EXPECT_EQ(LzmaDictionaryFor(0, 1u << 26), tarn_codec::LZMA_DICTIONARY_MIN);
  EXPECT_EQ(LzmaDictionaryFor(5000, 1u << 26), 6144u);
  EXPECT_EQ(LzmaDictionaryFor(6145, 1u << 26), 8192u);
  EXPECT_EQ(LzmaDictionaryFor(3u << 20, 1u << 26), 3u << 20);
  EXPECT_EQ(LzmaDictionaryFor(uint64_t{1} << 40, 1u << 26), 1u << 26);
  EXPECT_EQ(LzmaDictionaryFor(1u << 30, 48u << 20), 48u << 20);
}

}  // namespace

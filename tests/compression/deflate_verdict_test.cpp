// Deflate blocks that every reader must refuse alike. Each stream below is
// one that some inflaters decode (codes the format of deflate does not
// have, headers that claim more symbols than it allows, codes that leave
// bit patterns unused) and others refuse; the reader on every host takes
// the strict side, so a package that passes `tarnpack test` on Linux also
// extracts on Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/result_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deflate's bit order: fields low bit first, Huffman codes high bit first.
class DeflateBits {
 public:
  DeflateBits& Field(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1u);
    return *this;
  }
  DeflateBits& Code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1u);
    return *this;
  }
  // A stored block (aligned to a byte) of count zeros.
  DeflateBits& StoredZeros(uint16_t count, bool final) {
    Field(final ? 1 : 0, 1).Field(0, 2);
    used_ = 0;
    Byte(count & 0xFF).Byte(count >> 8).Byte(~count & 0xFF).Byte((~count >> 8) & 0xFF);
    for (uint32_t i = 0; i < count; ++i) Byte(0);
    return *this;
  }
  // Symbols of the fixed code: literals 0-143 and lengths 280-287 as the
  // format lays them out.
  DeflateBits& FixedLiteral(uint8_t value) {
    return value < 144 ? Code(0x30 + value, 8) : Code(0x190 + value - 144, 9);
  }
  DeflateBits& FixedLength(uint32_t symbol) {
    return symbol < 280 ? Code(symbol - 256, 7) : Code(0xC0 + symbol - 280, 8);
  }
  DeflateBits& FixedDistance(uint32_t symbol) { return Code(symbol, 5); }
  Bytes Take() const { return bytes_; }

 private:
  DeflateBits& Byte(uint32_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  void Bit(uint32_t bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  unsigned used_ = 0;
};

// The header of a dynamic block whose code-length code gives symbols 0-15
// four bits each (a complete code), then the given code lengths of
// litlen and distance symbols, one symbol each.
void DynamicHeader(DeflateBits& bits, bool final, const std::vector<uint8_t>& litlen,
                   const std::vector<uint8_t>& distance) {
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  bits.Field(final ? 1 : 0, 1).Field(2, 2);
  bits.Field(static_cast<uint32_t>(litlen.size() - 257), 5).Field(static_cast<uint32_t>(distance.size() - 1), 5);
  bits.Field(19 - 4, 4);
  for (unsigned symbol : kOrder) bits.Field(symbol <= 15 ? 4 : 0, 3);
  for (uint8_t length : litlen) bits.Code(length, 4);
  for (uint8_t length : distance) bits.Code(length, 4);
}

// Code lengths of a complete litlen code: 254 literals and the end of block
// at 8 bits, and `extra` (a length symbol) at 8 bits too.
std::vector<uint8_t> LitlenLengths(size_t count, unsigned extra) {
  std::vector<uint8_t> lengths(count, 0);
  for (unsigned s = 0; s < 254; ++s) lengths[s] = 8;
  lengths[256] = 8;
  lengths[extra] = 8;
  return lengths;
}

// The canonical 8-bit code of symbol in LitlenLengths (codes by symbol order).
uint32_t LitlenCode(uint32_t symbol, unsigned extra) {
  if (symbol < 254) return symbol;
  return symbol == 256 ? 254 : (extra > 256 ? 255 : 254);
}

Bytes Block(const Bytes& stream, uint32_t declared) {
  Bytes block;
  block.reserve(tarn_codec::DEFLATE_HEADER_SIZE + stream.size());
  for (uint32_t word : {tarn_codec::DEFLATE_BLOCK_TAG, declared})
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(word >> (8 * i)));
  for (uint8_t byte : stream) block.push_back(byte);
  return block;
}

struct VerdictCase {
  std::string what;
  Bytes stream;
  uint32_t declared;
  bool sound;
};

std::vector<VerdictCase> Cases() {
  std::vector<VerdictCase> cases;
  {  // the reference: a literal, then a copy of 258 at distance 1
    DeflateBits b;
    b.Field(1, 1).Field(1, 2).FixedLiteral('a').FixedLength(285).FixedDistance(0).FixedLength(256);
    cases.push_back({"sound fixed block", b.Take(), 259, true});
  }
  {  // distance codes 30 and 31 exist in the fixed code's five bits only
    for (uint32_t symbol : {30u, 31u}) {
      DeflateBits b;
      b.StoredZeros(50000, false).Field(1, 1).Field(1, 2).FixedLength(257).FixedDistance(symbol).FixedLength(256);
      cases.push_back({"distance code " + std::to_string(symbol), b.Take(), 50003, false});
    }
  }
  {  // length codes 286 and 287 likewise
    for (uint32_t symbol : {286u, 287u}) {
      DeflateBits b;
      b.Field(1, 1).Field(1, 2).FixedLiteral('a').FixedLength(symbol).FixedDistance(0).FixedLength(256);
      cases.push_back({"length code " + std::to_string(symbol), b.Take(), 259, false});
    }
  }
  {  // a dynamic header that counts 287 litlen symbols and uses the last
    const unsigned extra = 286;
    DeflateBits b;
    DynamicHeader(b, true, LitlenLengths(287, extra), {1, 1});
    b.Code(LitlenCode('a', extra), 8).Code(LitlenCode(extra, extra), 8).Code(0, 1).Code(LitlenCode(256, extra), 8);
    cases.push_back({"287 litlen symbols", b.Take(), 259, false});
  }
  {  // a dynamic header that counts 31 distance symbols (the data uses none)
    const unsigned extra = 257;
    std::vector<uint8_t> distance(31, 0);
    distance[0] = 1;
    distance[30] = 1;
    DeflateBits b;
    DynamicHeader(b, true, LitlenLengths(286, extra), distance);
    b.Code(LitlenCode('a', extra), 8).Code(LitlenCode(256, extra), 8);
    cases.push_back({"31 distance symbols", b.Take(), 1, false});
  }
  {  // an incomplete litlen code: one 8-bit pattern is left unused
    std::vector<uint8_t> litlen = LitlenLengths(286, 257);
    litlen[257] = 0;
    DeflateBits b;
    DynamicHeader(b, true, litlen, {1, 1});
    b.Code(LitlenCode('a', 257), 8).Code(LitlenCode(256, 257), 8);
    cases.push_back({"incomplete litlen code", b.Take(), 1, false});
  }
  {  // the sound dynamic block the two above are made from
    const unsigned extra = 257;
    DeflateBits b;
    DynamicHeader(b, true, LitlenLengths(286, extra), {1, 1});
    b.Code(LitlenCode('a', extra), 8).Code(LitlenCode(extra, extra), 8).Code(0, 1).Code(LitlenCode(256, extra), 8);
    cases.push_back({"sound dynamic block", b.Take(), 4, true});
  }
  return cases;
}

TEST(DeflateVerdict, StreamsOutsideTheFormatAreRefusedOnEveryHost) {
  for (const VerdictCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const Bytes block = Block(c.stream, c.declared);
    std::vector<uint8_t> out(tarn_codec::DEFLATE_MAX_DECODED, 0xEE);
    uint32_t produced = tarn_codec::DEFLATE_MAX_DECODED;
    const int result = tarn_codec::DecodeTaggedBlock(block.data(), static_cast<uint32_t>(block.size()), out.data(),
                                                     produced);
    if (c.sound) {
      ASSERT_EQ(result, TARN_OK);
      EXPECT_EQ(produced, c.declared);
      EXPECT_EQ(out[0], 'a');
      EXPECT_EQ(out[c.declared - 1], 'a');
    } else {
      EXPECT_EQ(result, TARN_ERR_DECODE);
      EXPECT_EQ(produced, tarn_codec::DEFLATE_MAX_DECODED) << "a refused block leaves the length alone";
    }
  }
}

}  // namespace

// Raw inflate of one whole block, for the self-extractor: the block and
// its output are both in memory, so matches copy straight from the output
// and no window, stream state or call-back is needed. A fraction of the
// size of the general inflaters; decoding goes through a 9-bit table,
// longer codes bit by bit.
#include "archive/compression/inflate_compact.h"

#include <cstring>

namespace tarn_codec {
namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kFastBits = 9;
constexpr int kMaxLitLenSymbols = 288;
constexpr int kMaxDistSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kLengthSymbols = 29;    // 257..285; 286 and 287 are never valid
constexpr int kDistanceSymbols = 30;  // 30 and 31 are never valid

constexpr uint16_t kLengthBase[kLengthSymbols] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[kDistanceSymbols] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[kDistanceSymbols] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits are taken least significant first; past the end of the block they
// read as zero, and Overrun() tells whether any such bit was used.
class BitReader {
 public:
  BitReader(const uint8_t* in, uint32_t length) : m_in(in), m_length(length) {}

  uint32_t Peek(int n) {
    while (m_bits <= 56) {
      const uint64_t byte = m_next < m_length ? m_in[m_next] : 0;
      ++m_next;
      m_hold |= byte << m_bits;
      m_bits += 8;
    }
    return static_cast<uint32_t>(m_hold) & ((1u << n) - 1);
  }
  void Skip(int n) {
    m_hold >>= n;
    m_bits -= n;
  }
  uint32_t Take(int n) {
    const uint32_t value = Peek(n);
    Skip(n);
    return value;
  }
  uint64_t Consumed() const { return uint64_t{m_next} * 8 - m_bits; }
  bool Overrun() const { return Consumed() > uint64_t{m_length} * 8; }
  // To the next byte boundary; the position is then a byte index.
  uint64_t AlignedByte() {
    Skip(m_bits & 7);
    return Consumed() / 8;
  }
  void MoveToByte(uint64_t index) {
    m_next = index;
    m_hold = 0;
    m_bits = 0;
  }

 private:
  const uint8_t* m_in;
  uint64_t m_length;
  uint64_t m_next = 0;
  uint64_t m_hold = 0;
  int m_bits = 0;
};

// A canonical code: symbols by code length, and a table of the codes of up
// to kFastBits bits (entry: symbol << 4 | length; 0 = a longer code).
struct Code {
  uint16_t count[kMaxCodeBits + 1];
  uint16_t symbol[kMaxLitLenSymbols];
  uint16_t fast[1u << kFastBits];

  // False for an over-subscribed or incomplete set. Literal and distance
  // codes may be empty or a single code of one bit, as deflate streams
  // carry them; the code-length code must be complete.
  bool Build(const uint8_t* lengths, int n, bool sparseAllowed = true) {
    std::memset(count, 0, sizeof(count));
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    int used = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
      used += count[len];
    }
    if (left > 0 && !(sparseAllowed && (used == 0 || (used == 1 && count[1] == 1)))) return false;

    uint16_t offset[kMaxCodeBits + 2];
    offset[1] = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = offset[len] + count[len];
    for (int s = 0; s < n; ++s)
      if (lengths[s]) symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);

    std::memset(fast, 0, sizeof(fast));
    uint32_t code = 0;
    int index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
      for (int k = 0; k < count[len]; ++k, ++code, ++index) {
        uint32_t reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        for (uint32_t j = reversed; j < (1u << kFastBits); j += 1u << len)
          fast[j] = static_cast<uint16_t>(symbol[index] << 4 | len);
      }
      code <<= 1;
    }
    return true;
  }

  // The next symbol, or -1 for a bit pattern that is no code.
  int Decode(BitReader& bits) const {
    const uint16_t entry = fast[bits.Peek(kFastBits)];
    if (entry) {
      bits.Skip(entry & 15);
      return entry >> 4;
    }
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      code |= static_cast<int>(bits.Take(1));
      const int n = count[len];
      if (code - first < n) return symbol[index + code - first];
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return -1;
  }
};

class Inflater {
 public:
  Inflater(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength)
      : m_bits(in, inLength), m_in(in), m_inLength(inLength), m_out(out), m_outLength(outLength) {}

  bool Run() {
    for (bool last = false; !last;) {
      if (m_bits.Overrun()) return false;
      last = m_bits.Take(1) != 0;
      bool ok = false;
      switch (m_bits.Take(2)) {
        case 0: ok = Stored(); break;
        case 1: ok = FixedCodes() && Codes(); break;
        case 2: ok = DynamicCodes() && Codes(); break;
        default: break;
      }
      if (!ok) return false;
    }
    // Exactly the declared output, and the stream ends in the last byte.
    return !m_bits.Overrun() && (m_bits.Consumed() + 7) / 8 == m_inLength && m_written == m_outLength;
  }

 private:
  bool Stored() {
    const uint64_t at = m_bits.AlignedByte();
    if (at + 4 > m_inLength) return false;
    const uint32_t length = m_in[at] | m_in[at + 1] << 8;
    const uint32_t check = m_in[at + 2] | m_in[at + 3] << 8;
    if ((length ^ 0xFFFFu) != check) return false;
    if (at + 4 + length > m_inLength || length > m_outLength - m_written) return false;
    if (length) std::memcpy(m_out + m_written, m_in + at + 4, length);
    m_written += length;
    m_bits.MoveToByte(at + 4 + length);
    return true;
  }

  bool FixedCodes() {
    uint8_t lengths[kMaxLitLenSymbols];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    uint8_t distances[kMaxDistSymbols];
    std::memset(distances, 5, sizeof(distances));
    return m_literals.Build(lengths, kMaxLitLenSymbols) && m_distances.Build(distances, kMaxDistSymbols);
  }

  bool DynamicCodes() {
    const int literals = static_cast<int>(m_bits.Take(5)) + 257;
    const int distances = static_cast<int>(m_bits.Take(5)) + 1;
    const int codeLengths = static_cast<int>(m_bits.Take(4)) + 4;
    if (literals > kEndOfBlock + 1 + kLengthSymbols || distances > kDistanceSymbols) return false;
    uint8_t lengths[kMaxLitLenSymbols + kMaxDistSymbols] = {};
    for (int k = 0; k < codeLengths; ++k) lengths[kCodeLengthOrder[k]] = static_cast<uint8_t>(m_bits.Take(3));
    Code& lengthCode = m_distances;  // free until the distance code is built
    if (!lengthCode.Build(lengths, kCodeLengthSymbols, false)) return false;

    const int total = literals + distances;
    std::memset(lengths, 0, sizeof(lengths));
    for (int k = 0; k < total;) {
      const int symbol = lengthCode.Decode(m_bits);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[k++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      int repeat = 0;
      if (symbol == 16) {
        if (k == 0) return false;
        value = lengths[k - 1];
        repeat = 3 + static_cast<int>(m_bits.Take(2));
      } else if (symbol == 17) {
        repeat = 3 + static_cast<int>(m_bits.Take(3));
      } else {
        repeat = 11 + static_cast<int>(m_bits.Take(7));
      }
      if (repeat > total - k) return false;
      while (repeat--) lengths[k++] = value;
    }
    if (m_bits.Overrun() || lengths[kEndOfBlock] == 0) return false;
    return m_literals.Build(lengths, literals) && m_distances.Build(lengths + literals, distances);
  }

  bool Codes() {
    for (;;) {
      int symbol = m_literals.Decode(m_bits);
      if (symbol < 0) return false;
      if (symbol < kEndOfBlock) {
        if (m_written == m_outLength) return false;
        m_out[m_written++] = static_cast<uint8_t>(symbol);
        continue;
      }
      if (symbol == kEndOfBlock) return !m_bits.Overrun();
      symbol -= kEndOfBlock + 1;
      if (symbol >= kLengthSymbols) return false;
      const uint32_t length = kLengthBase[symbol] + m_bits.Take(kLengthExtra[symbol]);
      symbol = m_distances.Decode(m_bits);
      if (symbol < 0 || symbol >= kDistanceSymbols) return false;
      const uint32_t distance = kDistanceBase[symbol] + m_bits.Take(kDistanceExtra[symbol]);
      if (distance > m_written || length > m_outLength - m_written) return false;
      for (uint32_t k = 0; k < length; ++k, ++m_written) m_out[m_written] = m_out[m_written - distance];
    }
  }

  BitReader m_bits;
  const uint8_t* m_in;
  uint32_t m_inLength;
  uint8_t* m_out;
  uint32_t m_outLength;
  uint32_t m_written = 0;
  Code m_literals;
  Code m_distances;
};

}  // namespace

bool InflateRawCompact(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength) {
  if (!in || (!out && outLength != 0)) return false;
  Inflater inflater(in, inLength, out, outLength);
  return inflater.Run();
}

}  // namespace tarn_codec

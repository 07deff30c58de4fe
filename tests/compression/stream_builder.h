#pragma once
// Test helpers: build streams symbol by symbol, and read an encoder's stream
// back as a list of symbols, so tests can say what a stream must contain.

#include <cstdint>
#include <vector>

namespace codec_test {

class StreamBuilder {
 public:
  StreamBuilder& Bits(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) {
      if (used_ == 32) Flush();
      word_ |= ((value >> i) & 1u) << (31 - used_);
      ++used_;
    }
    return *this;
  }
  StreamBuilder& Literal(uint8_t v) { return Bits(1, 1).Bits(v, 8); }
  StreamBuilder& Short(uint32_t dist, uint32_t len) { return Bits(1, 2).Bits(dist, 9).Bits(len - 3, 8); }
  StreamBuilder& Long(uint32_t dist, uint32_t len) { return Bits(0, 2).Bits(dist, 16).Bits(len - 3, 8); }

  // The stream with its natural padding count.
  std::vector<uint8_t> Build() const { return BuildWithPadding(32 - used_); }
  // Any padding count, for malformed or extra-padded streams (data bits are kept).
  std::vector<uint8_t> BuildWithPadding(uint32_t padding) const {
    std::vector<uint8_t> out = bytes_;
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(word_ >> s));
    out.push_back(static_cast<uint8_t>(padding));
    return out;
  }

 private:
  void Flush() {
    for (int s = 0; s < 32; s += 8) bytes_.push_back(static_cast<uint8_t>(word_ >> s));
    word_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint32_t word_ = 0;
  uint32_t used_ = 0;
};

struct Symbol {
  enum Kind { kLiteral, kShort, kLong } kind;
  uint32_t value;  // literal byte or distance
  uint32_t length; // 1 for literals
  bool operator==(const Symbol&) const = default;
};

// Parses a well-formed stream (no validation beyond what the tests need).
inline std::vector<Symbol> ParseSymbols(const std::vector<uint8_t>& s) {
  std::vector<Symbol> out;
  const uint32_t words = static_cast<uint32_t>((s.size() - 1) / 4);
  const uint32_t total = 32 * words - s.back();
  uint32_t pos = 0;
  auto bit = [&](uint32_t b) {
    const uint32_t w = s[4 * (b / 32)] | s[4 * (b / 32) + 1] << 8 | s[4 * (b / 32) + 2] << 16 |
                       uint32_t{s[4 * (b / 32) + 3]} << 24;
    return (w >> (31 - b % 32)) & 1u;
  };
  auto read = [&](uint32_t k) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; ++i) v = v << 1 | bit(pos++);
    return v;
  };
  while (pos < total) {
    if (read(1)) {
      out.push_back({Symbol::kLiteral, read(8), 1});
    } else if (read(1)) {
      const uint32_t d = read(9);
      out.push_back({Symbol::kShort, d, read(8) + 3});
    } else {
      const uint32_t d = read(16);
      out.push_back({Symbol::kLong, d, read(8) + 3});
    }
  }
  return out;
}

}  // namespace codec_test

// The stub's compact inflater against the build's library inflater
// (libdeflate on the host, zlib in Windows builds): streams of the build's
// deflater at several levels, hand-made streams for the block kinds and
// codes the deflaters rarely emit, and damaged streams both must refuse.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/compression/deflate_backend.h"
#include "archive/compression/inflate_compact.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Compact(const Bytes& in, Bytes& out) {
  return tarn_codec::InflateRawCompact(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                       static_cast<uint32_t>(out.size()));
}
bool Library(const Bytes& in, Bytes& out) {
  return tarn_codec::InflateRawExact(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                     static_cast<uint32_t>(out.size()));
}

Bytes Deflate(const Bytes& data, int level) {
  Bytes out(data.size() + data.size() / 8 + 1024);
  const uint32_t n = tarn_codec::DeflateRaw(data.data(), static_cast<uint32_t>(data.size()), out.data(),
                                            static_cast<uint32_t>(out.size()), level);
  out.resize(n);
  return out;
}

// Deflate's bit order: fields least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  BitWriter& Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) Bit((value >> i) & 1);
    return *this;
  }
  BitWriter& Code(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  // A symbol of the fixed literal/length code.
  BitWriter& Fixed(int symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
  }
  Bytes Done() { return bytes_; }

 private:
  void Bit(uint32_t bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << (used_ % 8));
    ++used_;
  }
  Bytes bytes_;
  int used_ = 0;
};

std::vector<std::pair<std::string, Bytes>> Samples() {
  std::mt19937 rng(7);
  auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  std::string text;
  for (int i = 0; text.size() < 32768; ++i)
    text += "void Step" + std::to_string(i % 53) + "(int count) { total += count * " + std::to_string(i % 11) + "; }\n";
  Bytes mixed(text.begin(), text.begin() + 12000);
  const Bytes noise = random(12000);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), text.begin(), text.begin() + 8768);
  Bytes alphabet(65535);
  for (auto& b : alphabet) b = static_cast<uint8_t>("abcdefgh"[rng() % 8]);
  return {{"one byte", Bytes(1, 'x')},
          {"short text", Bytes(text.begin(), text.begin() + 40)},
          {"32 KiB zeros", Bytes(32768, 0)},
          {"32 KiB text", Bytes(text.begin(), text.begin() + 32768)},
          {"random", random(20000)},
          {"text, noise, text", mixed},
          {"65535 bytes, small alphabet", alphabet}};
}

TEST(CompactInflater, DecodesWhatTheDeflaterWritesAtEveryLevel) {
  for (const auto& [name, data] : Samples()) {
    for (int level : {1, 6, 12}) {
      SCOPED_TRACE(name + ", level " + std::to_string(level));
      const Bytes stream = Deflate(data, level);
      ASSERT_FALSE(stream.empty());
      Bytes out(data.size(), 0xEE);
      ASSERT_TRUE(Compact(stream, out));
      EXPECT_EQ(out, data);
      // One byte less of output, or of input, is refused; so is one more.
      Bytes shorter(data.size() - 1), longer(data.size() + 1);
      EXPECT_FALSE(Compact(stream, shorter));
      EXPECT_FALSE(Compact(stream, longer));
      Bytes cut(stream.begin(), stream.end() - 1), padded = stream;
      padded.push_back(0);
      EXPECT_FALSE(Compact(cut, out));
      EXPECT_FALSE(Compact(padded, out));
    }
  }
}

struct Crafted {
  const char* name;
  Bytes stream;
  Bytes expected;  // empty with ok == false: refused
  bool ok;
};

std::vector<Crafted> CraftedStreams() {
  const Bytes abc = {'a', 'b', 'c'};
  std::vector<Crafted> c;
  c.push_back({"empty final stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, {}, true});
  c.push_back({"stored block", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, abc, true});
  c.push_back({"stored block with a wrong complement", {0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'}, {}, false});
  c.push_back({"stored block longer than the input", {0x01, 0x04, 0x00, 0xFB, 0xFF, 'a', 'b', 'c'}, {}, false});
  // Fixed codes: 'a', then a match of 258 at distance 1 overlapping itself.
  Bytes run(259, 'a');
  c.push_back({"overlapping match of the longest length",
               BitWriter().Put(1, 1).Put(1, 2).Fixed('a').Fixed(285).Code(0, 5).Fixed(256).Done(), run, true});
  c.push_back({"match before any output", BitWriter().Put(1, 1).Put(1, 2).Fixed(257).Code(0, 5).Fixed(256).Done(),
               {}, false});
  c.push_back({"distance symbol 30", BitWriter().Put(1, 1).Put(1, 2).Fixed('a').Fixed(257).Code(30, 5).Fixed(256).Done(),
               {}, false});
  c.push_back({"length symbol 286", BitWriter().Put(1, 1).Put(1, 2).Fixed('a').Fixed(286).Code(0, 5).Fixed(256).Done(),
               {}, false});
  c.push_back({"reserved block type", BitWriter().Put(1, 1).Put(3, 2).Put(0, 16).Done(), {}, false});
  // A non-final fixed block, then a final stored one.
  Bytes two = BitWriter().Put(0, 1).Put(1, 2).Fixed('a').Fixed('b').Fixed(256).Put(1, 1).Put(0, 2).Done();
  two.insert(two.end(), {0x01, 0x00, 0xFE, 0xFF, 'c'});
  c.push_back({"fixed block, then stored", two, abc, true});
  // Dynamic headers: 19 code-length codes of one bit are over-subscribed;
  // 287 literal/length codes are more than deflate has.
  BitWriter over;
  over.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(15, 4);
  for (int i = 0; i < 19; ++i) over.Put(1, 3);
  c.push_back({"over-subscribed code-length code", over.Done(), {}, false});
  c.push_back({"287 literal/length codes", BitWriter().Put(1, 1).Put(2, 2).Put(30, 5).Put(0, 5).Put(0, 4).Put(0, 24).Done(),
               {}, false});
  // Code lengths 1 and 2 for symbols 0 and 1 only: an incomplete set.
  BitWriter incomplete;
  incomplete.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(14, 4);
  for (int i = 0; i < 18; ++i) incomplete.Put(i == 3 ? 1 : (i == 17 ? 2 : 0), 3);
  c.push_back({"incomplete code-length code", incomplete.Done(), {}, false});
  c.push_back({"no input", {}, {}, false});
  return c;
}

TEST(CompactInflater, CraftedStreamsAgreeWithTheLibraryInflater) {
  for (const auto& c : CraftedStreams()) {
    SCOPED_TRACE(c.name);
    Bytes out(c.ok ? c.expected.size() : 16, 0xEE);
    const bool compact = Compact(c.stream, out);
    EXPECT_EQ(compact, c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.expected);
    }
    Bytes reference(out.size(), 0xEE);
    EXPECT_EQ(Library(c.stream, reference), c.ok);
  }
}

// Random damage: whatever the compact inflater accepts, the library
// inflater accepts with the same bytes.
TEST(CompactInflater, DamagedStreamsNeverDecodeDifferently) {
  std::mt19937 rng(11);
  for (const auto& [name, data] : Samples()) {
    const Bytes stream = Deflate(data, 6);
    for (int round = 0; round < 200; ++round) {
      Bytes damaged = stream;
      damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      Bytes a(data.size()), b(data.size());
      if (Compact(damaged, a)) {
        ASSERT_TRUE(Library(damaged, b)) << name << ", round " << round;
        ASSERT_EQ(a, b) << name << ", round " << round;
      }
    }
  }
}

}  // namespace

// Cost-driven writer for the format's own coder: the same stream format as
// the standard writer, with symbols chosen by their cost in bits.
//
// Forward pass: at every position, the longest match with a distance below
// 512 (19 bits) and the longest match at all (26 bits, or 19 when it is
// near), from hash chains of three-byte hashes over the whole block.
// Each position also inherits the previous position's matches one byte
// shorter, so the matches known at p + 1 always include those at p cut by
// one. With that, the cheapest cost from a position onward never grows as
// the position advances, and the best use of a match is always its full
// length: the backward pass is then an exact shortest path over positions
// with three choices each (literal, near match, far match).
//
// Tables belong to the calling thread (allocated on its first block), so
// any number of threads may compress at once.

#include <cstring>
#include <memory>

#include "archive/compression/write/bit_writer.h"
#include "archive/compression/write/block_writers.h"
#include "archive/compression/byte_order.h"
#include "archive/compression/compressor.h"
#include "archive/compression/block_code.h"
#include "archive/compression/write/match_length.h"
#include "archive/format/result_codes.h"

namespace tarn_codec {
namespace {

// A symbol's cost is its length in bits.
constexpr uint32_t kLiteralCost = kLiteralBits;
constexpr uint32_t kShortCost = kShortRefBits;
constexpr uint32_t kLongCost = kLongRefBits;
constexpr uint32_t kHashBits = 15;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kPositions = MAX_BLOCK_DATA + 1;
// Candidates compared per position. More finds little on the blocks of
// real files and costs time in proportion.
constexpr uint32_t kMaxCandidates = 48;
// A match inherited from the previous position at least this long is kept
// without searching: inside long repeats the search finds nothing better
// and is where repetitive data would spend its time.
constexpr uint32_t kInheritedEnough = 48;

struct Match {
  uint16_t length = 0;  // 0: none
  uint16_t distance = 0;
};

enum Choice : uint8_t { kLiteral, kNear, kFar };

struct Tables {
  uint16_t head[kHashSize];  // most recent position + 1 per hash; 0 = none
  uint16_t prev[kPositions];  // previous position + 1 with the same hash
  Match nearMatch[kPositions];
  Match farMatch[kPositions];
  uint32_t cost[kPositions + 1];  // bits from the position to the end
  uint8_t choice[kPositions];
};

Tables* TablesOfThisThread() {
  thread_local std::unique_ptr<Tables> tables;
  if (!tables) tables.reset(new (std::nothrow) Tables);
  return tables.get();
}

inline uint32_t Hash3(const uint8_t* p) {
  const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

inline uint32_t MatchCost(const Match& m) {
  return m.distance < kShortDistanceLimit ? kShortCost : kLongCost;
}

// The match at the same distance one position on: one byte shorter, unless
// it was cut at the longest length, when it may reach as far again.
inline Match Inherit(const Match& m, const uint8_t* here, uint32_t limit) {
  if (m.length == kMaxMatch)
    return Match{static_cast<uint16_t>(MatchLength(here - m.distance, here, limit)), m.distance};
  return m.length > kMinMatch ? Match{static_cast<uint16_t>(m.length - 1), m.distance} : Match{};
}

class CBestParser {
 public:
  CBestParser(Tables& t, const uint8_t* source, uint32_t length) : m_t(t), m_src(source), m_n(length) {}

  void FindMatches() {
    std::memset(m_t.head, 0, sizeof m_t.head);
    Match nearM, farM;
    for (uint32_t p = 0; p < m_n; ++p) {
      const uint32_t remaining = m_n - p;
      const uint32_t limit = remaining < kMaxMatch ? remaining : kMaxMatch;
      nearM = Inherit(nearM, m_src + p, limit);
      farM = Inherit(farM, m_src + p, limit);
      if (m_n - p >= kMinMatch) {
        const uint32_t h = Hash3(m_src + p);
        const uint32_t candidate = m_t.head[h];
        m_t.prev[p] = static_cast<uint16_t>(candidate);
        m_t.head[h] = static_cast<uint16_t>(p + 1);
        if (farM.length < kInheritedEnough && candidate != 0) Search(p, candidate, nearM, farM);
      }
      m_t.nearMatch[p] = nearM;
      m_t.farMatch[p] = farM.length > nearM.length ? farM : Match{};
    }
  }

  void ChooseCheapest() {
    m_t.cost[m_n] = 0;
    for (uint32_t p = m_n; p-- > 0;) {
      uint32_t best = kLiteralCost + m_t.cost[p + 1];
      Choice choice = kLiteral;
      // On equal cost the match wins: fewer symbols decode faster.
      const Match& nearM = m_t.nearMatch[p];
      if (nearM.length != 0) {
        const uint32_t c = kShortCost + m_t.cost[p + nearM.length];
        if (c <= best) best = c, choice = kNear;
      }
      const Match& farM = m_t.farMatch[p];
      if (farM.length != 0) {
        const uint32_t c = MatchCost(farM) + m_t.cost[p + farM.length];
        if (c <= best) best = c, choice = kFar;
      }
      m_t.cost[p] = best;
      m_t.choice[p] = choice;
    }
  }

  // Writes the chosen symbols. False: the stream does not fit.
  bool Emit(CBitWriter& bits) const {
    for (uint32_t p = 0; p < m_n;) {
      const Choice choice = static_cast<Choice>(m_t.choice[p]);
      if (choice == kLiteral) {
        if (!bits.Put(0x100u | m_src[p], 9)) return false;
        ++p;
        continue;
      }
      const Match& m = choice == kNear ? m_t.nearMatch[p] : m_t.farMatch[p];
      const uint32_t code = m.length - kMinMatch;
      const bool ok = m.distance < kShortDistanceLimit
                          ? bits.Put((1u << 17) | (uint32_t{m.distance} << 8) | code, 19)
                          : bits.Put((uint32_t{m.distance} << 8) | code, 26);
      if (!ok) return false;
      p += m.length;
    }
    return true;
  }

 private:
  // Walks the chain from candidate (position + 1), most recent first,
  // improving the near and the far match of p.
  void Search(uint32_t p, uint32_t candidate, Match& nearM, Match& farM) const {
    const uint32_t remaining = m_n - p;
    const uint32_t limit = remaining < kMaxMatch ? remaining : kMaxMatch;
    const uint8_t* const here = m_src + p;
    uint32_t visited = 0;
    for (uint32_t c1 = candidate; c1 != 0 && visited < kMaxCandidates; c1 = m_t.prev[c1 - 1], ++visited) {
      const uint32_t c = c1 - 1;
      const uint32_t distance = p - c;
      const bool isNear = distance < kShortDistanceLimit;
      // Only a longer match than the one held for this form helps; the far
      // one is never shorter than the near one.
      const uint32_t beat = isNear ? nearM.length : farM.length;
      if (beat >= limit) {
        if (!isNear || farM.length >= limit) break;
        continue;
      }
      const uint8_t* const there = m_src + c;
      if (beat >= kMinMatch && there[beat] != here[beat]) continue;
      const uint32_t length = MatchLength(there, here, limit);
      if (length < kMinMatch || length <= beat) continue;
      const Match found{static_cast<uint16_t>(length), static_cast<uint16_t>(distance)};
      if (isNear && length > nearM.length) nearM = found;
      if (length > farM.length) farM = found;
    }
  }

  Tables& m_t;
  const uint8_t* m_src;
  uint32_t m_n;
};

}  // namespace

int CompressBlockBest(const void* source, uint32_t length, void* dest, uint32_t& size, int /*level*/) {
  if ((source == nullptr && length != 0) || dest == nullptr) return TARN_ERR_NULL_POINTER;
  if (length > MAX_BLOCK_DATA || size < length + COMPRESSED_TAG_SIZE) return TARN_ERR_COMPRESS;
  auto* const out = static_cast<uint8_t*>(dest);
  const auto* const src = static_cast<const uint8_t*>(source);
  StoreLE32(out, COMPRESSED_BLOCK_TAG);

  Tables* tables = length > 0 ? TablesOfThisThread() : nullptr;
  if (tables != nullptr) {
    CBestParser parser(*tables, src, length);
    parser.FindMatches();
    parser.ChooseCheapest();
    const uint32_t usable = size < MAX_BLOCK_DATA ? size : MAX_BLOCK_DATA;
    CBitWriter bits(out + COMPRESSED_TAG_SIZE, usable - COMPRESSED_TAG_SIZE);
    if (parser.Emit(bits) && bits.Finish() && bits.BytesWritten() < length) {
      size = bits.BytesWritten() + COMPRESSED_TAG_SIZE;
      return TARN_OK;
    }
  }
  // Not shorter (or no memory for the tables): the block is stored.
  if (length != 0) std::memcpy(out + COMPRESSED_TAG_SIZE, src, length);
  size = length + COMPRESSED_TAG_SIZE;
  return TARN_OK;
}

}  // namespace tarn_codec

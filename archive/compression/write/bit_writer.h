#pragma once
// Writes fields most significant bit first into 32-bit little-endian words.
// A full word goes out only when the next field needs room (or at Finish),
// so the count of words written at any point is the one the format's
// first-third test is defined on.

#include <cstdint>

#include "archive/compression/byte_order.h"

namespace tarn_codec {

class CBitWriter {
 public:
  CBitWriter(uint8_t* dest, uint32_t capacity) : m_pStart(dest), m_pOut(dest), m_pEnd(dest + capacity) {}

  // Appends the low `bits` bits of value (bits <= 26). False when the word
  // that has to go out first does not fit the capacity.
  bool Put(uint32_t value, uint32_t bits) {
    m_qwPending = (m_qwPending << bits) | value;
    m_dwCount += bits;
    if (m_dwCount > 32) {
      if (m_pEnd - m_pOut < 4) return false;
      m_dwCount -= 32;
      StoreLE32(m_pOut, static_cast<uint32_t>(m_qwPending >> m_dwCount));
      m_pOut += 4;
    }
    return true;
  }

  uint32_t BytesWritten() const { return static_cast<uint32_t>(m_pOut - m_pStart); }

  // Writes the current word (also when empty) and the padding-count byte.
  bool Finish() {
    if (m_pEnd - m_pOut < 4) return false;
    StoreLE32(m_pOut, static_cast<uint32_t>(m_qwPending << (32 - m_dwCount)));
    m_pOut += 4;
    if (m_pOut == m_pEnd) return false;
    *m_pOut++ = static_cast<uint8_t>(32 - m_dwCount);
    return true;
  }

 private:
  uint8_t* m_pStart;
  uint8_t* m_pOut;
  uint8_t* m_pEnd;
  uint64_t m_qwPending = 0;  // the bits not yet written; only the low m_dwCount matter
  uint32_t m_dwCount = 0;    // 0..32 between calls
};

}  // namespace tarn_codec

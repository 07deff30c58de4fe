#pragma once
// A 64-bit hash of a byte stream, fed in pieces of any size: the same bytes
// give the same value whatever the pieces. Used where an id must follow from
// content (a volume set's id), not for security.
#include <cstddef>
#include <cstdint>

class CContentHash {
 public:
  void Update(const void* data, size_t length);
  uint64_t Finish() const;

 private:
  void MixWord(uint64_t word);

  // Four independent lanes (words 0, 4, 8, ... in the first): the multiplies
  // of one do not wait for the others'.
  uint64_t m_aLanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                          0x082EFA98EC4E6C89ull};
  unsigned m_nLane = 0;
  uint64_t m_qwLength = 0;
  uint64_t m_qwPending = 0;  // bytes of an unfinished word, low byte first
  unsigned m_nPending = 0;
};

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
  void Mix(uint64_t word);

  uint64_t m_qwState = 0x243F6A8885A308D3ull;
  uint64_t m_qwLength = 0;
  uint64_t m_qwPending = 0;  // bytes of an unfinished word, low byte first
  unsigned m_nPending = 0;
};

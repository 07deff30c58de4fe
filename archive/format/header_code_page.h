#pragma once
// The code page of a package's names and header texts, recorded in the
// header's abReserved bytes (offset 792), which older writers leave zero and
// older readers never look at: the tag 'C' 'P', then the code page as a
// 16-bit little-endian number. A header without the tag is code page 1252.
#include <cstdint>
#include <cstring>

#include "archive/format/archive_header.h"

constexpr unsigned HEADER_CODE_PAGE_DEFAULT = 1252;
constexpr char HEADER_CODE_PAGE_TAG[2] = {'C', 'P'};
constexpr size_t HEADER_CODE_PAGE_TAG_OFFSET = 0;    // within abReserved
constexpr size_t HEADER_CODE_PAGE_VALUE_OFFSET = 2;  // within abReserved
static_assert(sizeof(ARCHIVE_HEADER::abReserved) >= HEADER_CODE_PAGE_VALUE_OFFSET + 2);

inline bool HasHeaderCodePage(const ARCHIVE_HEADER& header) {
  return std::memcmp(header.abReserved + HEADER_CODE_PAGE_TAG_OFFSET, HEADER_CODE_PAGE_TAG,
                     sizeof(HEADER_CODE_PAGE_TAG)) == 0;
}

inline unsigned HeaderCodePage(const ARCHIVE_HEADER& header) {
  if (!HasHeaderCodePage(header)) return HEADER_CODE_PAGE_DEFAULT;
  const uint8_t* value = header.abReserved + HEADER_CODE_PAGE_VALUE_OFFSET;
  return static_cast<unsigned>(value[0] | (value[1] << 8));
}

inline void SetHeaderCodePage(ARCHIVE_HEADER& header, uint16_t codePage) {
  std::memcpy(header.abReserved + HEADER_CODE_PAGE_TAG_OFFSET, HEADER_CODE_PAGE_TAG, sizeof(HEADER_CODE_PAGE_TAG));
  header.abReserved[HEADER_CODE_PAGE_VALUE_OFFSET] = static_cast<uint8_t>(codePage & 0xFF);
  header.abReserved[HEADER_CODE_PAGE_VALUE_OFFSET + 1] = static_cast<uint8_t>(codePage >> 8);
}

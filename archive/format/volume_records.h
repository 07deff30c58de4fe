#pragma once
// On-disk record at the start of every volume file of a volume set.
#include <cstdint>

constexpr uint16_t VOLUME_SIGNATURE = 0x00F1;
constexpr uint32_t VOLUME_HEADER_SIZE = 12;
constexpr uint32_t VOLUME_SET_ID_UNSET = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct VOLUME_HEADER {
  uint16_t wSignature;    // VOLUME_SIGNATURE
  uint32_t dwSetId;       // the same in every volume of a set
  uint16_t wVolume;       // 0 for the first
  uint32_t dwVolumeSize;  // data bytes per volume, 0 = unlimited
};
#pragma pack(pop)
static_assert(sizeof(VOLUME_HEADER) == VOLUME_HEADER_SIZE);

#pragma once
// The solid groups of an open archive of version 1.2
// (archive/format/solid_group_records.h): every group's header and chunk
// checksums, read and checked at open, and where each member's bytes lie
// in its group's decoded stream.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "archive/format/solid_group_records.h"
#include "archive/structure/entry_catalogue.h"
#include "base/status.h"

class CTarnArchive;

// CRC-32C of a group header's first 32 bytes followed by its checksums.
uint32_t SolidTableChecksum(const SOLID_GROUP_HEADER& header, const uint32_t* sums, size_t count);

struct SolidGroup {
  uint32_t id = 0;
  unsigned char sub = 0;
  int64_t position = 0;  // of its data
  uint32_t dataSize = 0;
  SOLID_GROUP_HEADER header{};
  std::vector<uint32_t> sums;
  std::vector<uint32_t> members;  // slots, in order
};

struct SolidMember {
  size_t group = 0;
  uint64_t offset = 0;  // in the group's decoded stream
  uint32_t size = 0;
};

// A failure of the thing in slot (CatalogueSlot): whose ("the solid group",
// "the entry"), " in slot N", then what.
tarn::Status FailureInSlot(int code, const char* whose, uint32_t slot, const char* what);
// A failed read of a group's bytes, with the read's result.
tarn::Status SolidGroupReadFailure(int result);

class SolidIndex {
 public:
  // Reads every group's header and checksums and pairs the compact entries
  // with their groups (the catalogue loaded). TARN_ERR_DAMAGED_INDEX saying
  // what does not fit; a failed read's result.
  tarn::Status Build(CTarnArchive& archive);
  // The member in slot (CatalogueSlot), null for an entry in no group.
  const SolidMember* Find(uint32_t slot) const;
  const std::vector<SolidGroup>& Groups() const { return m_groups; }

 private:
  std::vector<SolidGroup> m_groups;
  std::vector<std::pair<uint32_t, SolidMember>> m_members;  // by slot
  std::vector<std::pair<int64_t, size_t>> m_byPosition;     // groups by data position
};

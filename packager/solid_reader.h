#pragma once
// Solid groups on the reading side (solid_group_records.h): the index of an
// open archive's groups and their members, and a reader that hands out an
// entry's bytes from its group, every chunk checked before a byte of it
// leaves. Reading entries in slot order decodes each group once; any other
// order restarts the group it needs from its first byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/compression/lzma_decoder.h"
#include "archive/format/solid_group_records.h"
#include "base/status.h"

class CTarnArchive;

// CRC-32C of a group header's first 32 bytes followed by its checksums.
uint32_t SolidTableChecksum(const SOLID_GROUP_HEADER& header, const uint32_t* sums, size_t count);

struct SolidGroup {
  uint32_t id = 0;
  unsigned char sub = 0;
  int64_t position = 0;   // of its data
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

class CSolidIndex {
 public:
  // Reads every group's header and checksums and pairs the compact entries
  // with their groups. TARN_ERR_DAMAGED_INDEX saying what does not fit; a
  // failed read's result.
  tarn::Status Build(CTarnArchive& archive);
  // The member in slot (CatalogueSlot), null for an entry in no group.
  const SolidMember* Find(uint32_t slot) const;
  const std::vector<SolidGroup>& Groups() const { return m_groups; }

 private:
  std::vector<SolidGroup> m_groups;
  std::vector<std::pair<uint32_t, SolidMember>> m_members;  // by slot
  std::vector<std::pair<int64_t, size_t>> m_byPosition;     // groups by data position
};

// Takes an entry's bytes in order; false to stop.
class CSolidSink {
 public:
  virtual ~CSolidSink() = default;
  virtual bool Take(const uint8_t* bytes, size_t length) = 0;
};

class CSolidReader {
 public:
  CSolidReader(CTarnArchive& archive, const CSolidIndex& index);
  ~CSolidReader();

  // Hands the member's bytes to sink. TARN_ERR_BAD_BLOCK when its group is
  // damaged where the entry lies (no byte of a chunk that fails its
  // checksum reaches sink), TARN_ERR_NO_SCRATCH without memory for the
  // group, TARN_ERR_ABORTED when sink stopped, a failed read's result.
  tarn::Status Read(const SolidMember& member, CSolidSink& sink);
  const CSolidIndex& Index() const { return m_index; }

 private:
  tarn::Status StartGroup(size_t group);
  // Decodes and checks the next chunk of the open group.
  tarn::Status NextChunk();

  CTarnArchive& m_archive;
  const CSolidIndex& m_index;
  tarn_codec::LzmaStreamDecoder m_decoder;
  size_t m_group = static_cast<size_t>(-1);  // none open
  bool m_broken = false;                     // the open group failed; restart to read it again
  uint64_t m_inputAt = 0;                    // stream bytes read so far
  uint64_t m_inputEnd = 0;
  std::vector<uint8_t> m_input;
  size_t m_inputHead = 0, m_inputTail = 0;
  std::vector<uint8_t> m_chunk;
  uint64_t m_chunkStart = 0;  // decoded offset of m_chunk[0]
  size_t m_chunkLength = 0;
  uint64_t m_chunkIndex = 0;  // of the next chunk to decode
};

#pragma once
// Solid groups on the reading side (solid_group_records.h): a reader that
// hands out an entry's bytes from its group (the archive's index,
// solid_index.h, says which and where), every chunk checked before a byte
// of it leaves. Reading entries in slot order decodes each group once; any other
// order restarts the group it needs from its first byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/compression/lzma_decoder.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/solid_index.h"
#include "base/status.h"

class CTarnArchive;

// The archive's solid groups; an empty index for an archive without any.
const SolidIndex& SolidGroupsOf(const CTarnArchive& archive);

// Takes an entry's bytes in order; false to stop.
class SolidSink {
 public:
  virtual ~SolidSink() = default;
  virtual bool Take(const uint8_t* bytes, size_t length) = 0;
};

class SolidReader {
 public:
  SolidReader(CTarnArchive& archive, const SolidIndex& index);
  ~SolidReader();

  // Hands the member's bytes to sink. TARN_ERR_BAD_BLOCK when its group is
  // damaged where the entry lies (no byte of a chunk that fails its
  // checksum reaches sink), TARN_ERR_NO_SCRATCH without memory for the
  // group, TARN_ERR_ABORTED when sink stopped, a failed read's result.
  tarn::Status Read(const SolidMember& member, SolidSink& sink);
  const SolidIndex& Index() const { return m_index; }

 private:
  tarn::Status StartGroup(size_t group);
  // Decodes and checks the next chunk of the open group.
  tarn::Status NextChunk();

  CTarnArchive& m_archive;
  const SolidIndex& m_index;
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

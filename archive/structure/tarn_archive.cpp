#include "archive/structure/tarn_archive.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "archive/result_codes.h"

CTarnArchive::CTarnArchive() { InitData(); }

// The media's own destructor closes what it holds; block headers were
// written when they changed.
CTarnArchive::~CTarnArchive() = default;

void CTarnArchive::InitData() {
  m_index.clear();
  m_bCreated = 0;
}

int CTarnArchive::IsOpen() { return m_media.IsOpen() ? 1 : 0; }

int CTarnArchive::IsReadOnly() { return m_media.IsReadOnly() ? 1 : 0; }

int64_t CTarnArchive::GetEndPosition() const { return m_media.GetEndPosition(); }

int CTarnArchive::RawRead(int64_t position, char* buffer, uint32_t length) {
  return m_media.RawRead(position, buffer, length);
}

int CTarnArchive::RawWrite(int64_t position, const char* data, uint32_t length) {
  return m_media.RawWrite(position, data, length);
}

int CTarnArchive::ReadArchiveHeader(ARCHIVE_HEADER* header) { return m_media.ReadArchiveHeader(header); }

int CTarnArchive::WriteArchiveHeader(ARCHIVE_HEADER* header) { return m_media.WriteArchiveHeader(header); }

int CTarnArchive::OpenArchiveFile(const char* path, int readOnly) {
  int result = m_media.OpenArchiveFile(path, readOnly);
  if (result != TARN_OK) return result;
  m_index.clear();
  m_bCreated = 0;

  SUB_HEADER sub;
  std::memset(&sub, 0, sizeof(sub));
  if (m_media.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)) != TARN_OK) {
    Close();
    return TARN_ERR_READ;
  }
  return BuildIndex(sub.dwBlockCount);
}

// Walks the chain dwBlockCount blocks long. A chain that ends early, points
// back into the header area or visits a block twice is damaged: it is
// refused here so that nothing later follows it.
int CTarnArchive::BuildIndex(uint32_t blockCount) {
  std::unordered_set<int64_t> seen;
  int64_t position = FIRST_BLOCK_POSITION;
  try {
    for (uint32_t i = 0; i < blockCount; ++i) {
      if (position < FIRST_BLOCK_POSITION || !seen.insert(position).second) {
        Close();
        return TARN_ERR_OPEN;
      }
      // A failed header read keeps the archive open with the blocks read so
      // far, as callers of this format expect.
      m_index.emplace_back(&m_media, position, 0);
      position = m_index.back().GetNextBlock();
    }
  } catch (int failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    Close();
    return TARN_ERR_OPEN;
  }
  return TARN_OK;
}

int CTarnArchive::GetDescriptorOffset(uint32_t id, unsigned char sub, int64_t& position) {
  if (!IsOpen()) return TARN_ERR_NOT_OPEN;
  if (id >= m_index.size()) return TARN_ERR_NO_DESCRIPTOR;
  const CDescriptorBlock& block = m_index[id];
  // A damaged bUsed above 128 must not reach past the block's slots.
  if (sub >= block.GetUsed() || sub >= DESCRIPTORS_PER_BLOCK) return TARN_ERR_NO_DESCRIPTOR;
  position = block.SlotPosition(sub);
  return TARN_OK;
}

int CTarnArchive::Close() {
  if (!IsOpen()) return TARN_ERR_NOT_OPEN;
  if (!IsReadOnly()) {
    for (CDescriptorBlock& block : m_index) block.Write();  // failures ignored: nothing left to undo
  }
  m_index.clear();
  m_bCreated = 0;
  return m_media.Close();
}

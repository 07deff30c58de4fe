// The writing side of the archive object: new archives, new descriptors and
// the sub-header that names the chain.
#include <cstring>
#include <new>

#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"

int CTarnArchive::CreateArchive(const char* path, ARCHIVE_HEADER* header) {
  return CreateArchive(path, header, STUB_RESOURCE_ID);
}

int CTarnArchive::CreateArchive(const char* path, ARCHIVE_HEADER* header, unsigned int resourceId) {
  int result = m_media.CreateBasic(path, header, resourceId);
  if (result != TARN_OK) return result;
  m_index.clear();
  m_bCreated = 0;
  // The first block belongs right after the sub-header. A media that wrote
  // an earlier archive still reports that one's end; placing the block
  // there would make an archive no reader can follow.
  if (m_media.GetEndPosition() != FIRST_BLOCK_POSITION || CreateInitialDescriptorBlock() != TARN_OK) {
    Close();
    return TARN_ERR_WRITE;
  }
  m_bCreated = 1;
  return TARN_OK;
}

int CTarnArchive::CreateInitialDescriptorBlock() {
  try {
    CDescriptorBlock block(&m_media, 0, 1);
    m_index.push_back(block);
  } catch (int failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return TARN_ERR_WRITE;
  }
  return TARN_OK;
}

int CTarnArchive::CreateNewDescriptor(uint32_t& id, unsigned char& sub, int64_t& position, DESCRIPTOR* record) {
  if (!IsOpen()) return TARN_ERR_NOT_OPEN;
  // Only an archive this object created knows where its end is.
  if (!m_bCreated || m_index.empty()) return TARN_ERR_APPEND_UNSUPPORTED;
  if (!record) return TARN_ERR_NULL_POINTER;

  CDescriptorBlock* last = &m_index.back();
  if (last->GetUsed() >= DESCRIPTORS_PER_BLOCK) {
    try {
      CDescriptorBlock block(&m_media, 0, 1);
      m_index.push_back(block);
    } catch (int failure) {
      return failure;
    } catch (const std::bad_alloc&) {
      return TARN_ERR_WRITE;
    }
    CDescriptorBlock& full = m_index[m_index.size() - 2];
    full.SetNextBlock(m_index.back().GetPosition());  // result not looked at: Close writes it again
    last = &m_index.back();
  }

  id = static_cast<uint32_t>(m_index.size() - 1);
  int result = last->ReserveNextDescriptor(sub, position);
  if (result != TARN_OK) return result;

  record->llDataPosition = m_media.GetEndPosition();
  if (m_media.RawWrite(position, reinterpret_cast<const char*>(record), sizeof(DESCRIPTOR)) != TARN_OK)
    return TARN_ERR_DESCRIPTOR_WRITE;
  return UpdateSubHeader();
}

int CTarnArchive::UpdateSubHeader() {
  SUB_HEADER sub;
  if (m_media.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)) != TARN_OK)
    return TARN_ERR_DESCRIPTOR_WRITE;
  const CDescriptorBlock& last = m_index.back();
  sub.dwBlockCount = static_cast<uint32_t>(m_index.size());
  sub.llLastBlockPosition = last.GetPosition();
  sub.llDataEnd = m_media.GetEndPosition();
  sub.dwLastBlockUsed = last.GetUsed();
  sub.dwLastBlockIndex = static_cast<uint32_t>(m_index.size() - 1);
  if (m_media.RawWrite(SUB_HEADER_POSITION, reinterpret_cast<const char*>(&sub), sizeof(sub)) != TARN_OK)
    return TARN_ERR_DESCRIPTOR_WRITE;
  return TARN_OK;
}

int CTarnArchive::SetExeVersionInformation(EXE_VERSION_INFO* info) {
  return m_media.SetExeVersionInformation(info);
}

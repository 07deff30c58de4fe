#include "archive/structure/descriptor_block.h"

#include <cstring>
#include <exception>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/structure/index_checksums.h"
#include "archive/structure/tarn_archive.h"

namespace {

int ReadBlockBytes(CArchiveMedia* media, CTarnArchive* archive, int64_t position, char* buffer, uint32_t length) {
  return archive ? archive->ReadIndex(position, buffer, length) : media->RawRead(position, buffer, length);
}

int WriteBlockBytes(CArchiveMedia* media, CTarnArchive* archive, int64_t position, const char* data, uint32_t length) {
  return archive ? archive->WriteIndex(position, data, length) : media->RawWrite(position, data, length);
}

}  // namespace

CDescriptorBlock::CDescriptorBlock(CArchiveMedia* media, int64_t position, int create) {
  int result = TARN_OK;
  InitData();
  m_pMedia = media;
  Construct(position, create, result);
  if (result == TARN_OK) return;
#if __cpp_exceptions
  throw result;
#else
  // An image built without exceptions (the stub) has no handler to throw
  // to: the failure ends the process, as an exception that no frame
  // catches does.
  std::terminate();
#endif
}

CDescriptorBlock::CDescriptorBlock(CArchiveMedia* media, int64_t position, int create, int& result) {
  result = TARN_OK;
  InitData();
  m_pMedia = media;
  Construct(position, create, result);
}

CDescriptorBlock::CDescriptorBlock(CTarnArchive* archive, int64_t position, int create, int& result) {
  result = TARN_OK;
  InitData();
  m_pArchive = archive;
  Construct(position, create, result);
}

void CDescriptorBlock::Construct(int64_t position, int create, int& result) {
  if (!m_pMedia && !m_pArchive) {
    result = TARN_ERR_OPEN;
    return;
  }
  if (!create) {
    m_llPosition = position;
    result = Read();
    return;
  }
  m_llPosition = m_pArchive ? m_pArchive->IndexEnd() : m_pMedia->GetEndPosition();
  result = Write();
  // One write per slot, as the format's writers always did; the slots are
  // small and this runs once per 128 descriptors.
  static const char kEmptySlot[DESCRIPTOR_SIZE] = {};
  for (unsigned k = 0; result == TARN_OK && k < DESCRIPTORS_PER_BLOCK; ++k)
    result = WriteBlockBytes(m_pMedia, m_pArchive, SlotPosition(k), kEmptySlot, DESCRIPTOR_SIZE);
}

CDescriptorBlock::~CDescriptorBlock() = default;

void CDescriptorBlock::InitData() {
  m_llPosition = 0;
  m_pMedia = nullptr;
  m_pArchive = nullptr;
  std::memset(&m_header, 0, sizeof(m_header));
}

int CDescriptorBlock::Read() {
  DESCRIPTOR_BLOCK_HEADER header;
  // A read past the end of a container entry succeeds without filling the
  // buffer; zeros then make the chain end there instead of showing garbage.
  std::memset(&header, 0, sizeof(header));
  int result = ReadBlockBytes(m_pMedia, m_pArchive, m_llPosition, reinterpret_cast<char*>(&header), sizeof(header));
  if (result == TARN_OK) m_header = header;
  return result;
}

int CDescriptorBlock::Write() {
  return WriteBlockBytes(m_pMedia, m_pArchive, m_llPosition, reinterpret_cast<const char*>(&m_header),
                         sizeof(m_header));
}

int CDescriptorBlock::WriteWithChecksum() {
  unsigned char slots[DESCRIPTORS_PER_BLOCK * DESCRIPTOR_SIZE];
  const unsigned used = m_header.bUsed < DESCRIPTORS_PER_BLOCK ? m_header.bUsed : DESCRIPTORS_PER_BLOCK;
  if (used != 0) {
    const int result =
        ReadBlockBytes(m_pMedia, m_pArchive, SlotPosition(0), reinterpret_cast<char*>(slots), used * DESCRIPTOR_SIZE);
    if (result != TARN_OK) return result;
  }
  tarn::index::StampBlockChecksum(m_header, slots);
  return Write();
}

int CDescriptorBlock::ReserveNextDescriptor(unsigned char& sub, int64_t& position) {
  sub = m_header.bUsed;
  if (m_header.bUsed >= DESCRIPTORS_PER_BLOCK) return TARN_OK;
  unsigned old = m_header.bUsed;
  ++m_header.bUsed;
  int result = Write();
  position = SlotPosition(old);
  return result;
}

int CDescriptorBlock::SetNextBlock(int64_t position) {
  m_header.llNextBlock = position;
  return Write();
}

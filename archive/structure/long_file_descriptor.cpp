#include "archive/structure/long_file_descriptor.h"

#include <cstring>
#include <new>

#include "archive/compression/block_methods.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_archive.h"

namespace {
constexpr uint32_t kScratchSlack = BLOCK_CODER_SLACK;

// Frames of older writers carry no checksum and are taken as they are.
bool ChecksumHolds(const DATA_BLOCK_HEADER& header, const void* bytes, uint32_t length) {
  return header.dwMagic != DATA_BLOCK_MAGIC_CHECKSUM || BlockChecksum(bytes, length) == header.dwReserved;
}
}  // namespace

CLongFileDescriptor::CLongFileDescriptor() : m_pScratch(nullptr), m_dwScratchSize(0) { InitFileData(); }

CLongFileDescriptor::CLongFileDescriptor(CTarnArchive* archive)
    : CTarnDescriptor(archive), m_pScratch(nullptr), m_dwScratchSize(0) {
  InitFileData();
}

// The base destructor closes the descriptor (its DESCRIPTOR is written back);
// the LONG_FILE_DATA is written only by Close, Delete and SetFileInfo.
CLongFileDescriptor::~CLongFileDescriptor() { FreeScratchBuffer(); }

void CLongFileDescriptor::InitFileData() { std::memset(&m_fileData, 0, sizeof(m_fileData)); }

int CLongFileDescriptor::InitScratchBuffer(uint32_t n) {
  if (n > UINT32_MAX - kScratchSlack) return 0;
  uint32_t wanted = n + kScratchSlack;
  if (m_pScratch && m_dwScratchSize >= wanted) return 1;
  FreeScratchBuffer();
  m_pScratch = new (std::nothrow) unsigned char[wanted];
  if (!m_pScratch) return 0;
  m_dwScratchSize = wanted;
  return 1;
}

void CLongFileDescriptor::FreeScratchBuffer() {
  delete[] m_pScratch;
  m_pScratch = nullptr;
  m_dwScratchSize = 0;
}

int CLongFileDescriptor::Create(const char* name) {
  if (!name) return TARN_ERR_NULL_POINTER;
  if (strnlen(name, ENTRY_NAME_SIZE) > ENTRY_NAME_MAX) return TARN_ERR_PATH_TOO_LONG;
  DESCRIPTOR record;
  std::memset(&record, 0, sizeof(record));
  record.dwType = DESCRIPTOR_TYPE_FILE;
  int result = CTarnDescriptor::Create(&record);
  if (result != TARN_OK) return result;
  InitFileData();
  std::strcpy(m_fileData.szFileName, name);
  return Write(&m_fileData, sizeof(m_fileData));
}

int CLongFileDescriptor::Open(uint32_t id, unsigned char sub) {
  int result = CTarnDescriptor::Open(id, sub);
  if (result != TARN_OK) return result;
  if (m_record.dwType != DESCRIPTOR_TYPE_FILE) {
    CTarnDescriptor::Close();
    return TARN_ERR_NOT_FILE_ENTRY;
  }
  LONG_FILE_DATA record;
  result = Read(&record, sizeof(record));
  if (result != TARN_OK) {
    CTarnDescriptor::Close();
    return result;
  }
  // The name is bounded by its field even when the archive left out the NUL.
  record.szFileName[ENTRY_NAME_MAX] = '\0';
  m_fileData = record;
  return TARN_OK;
}

int CLongFileDescriptor::Open(const char* name) {
  if (m_bOpen) return TARN_ERR_ALREADY_OPEN;
  int result = m_search.SetArchive(m_pArchive);
  if (result != TARN_OK) return result;
  result = m_search.FindFirstFileA(name);
  if (result != TARN_OK) return result;
  return Open(m_search.m_dwFoundId, m_search.m_bFoundSub);
}

int CLongFileDescriptor::GetFileInfo(LONG_FILE_DATA* record) {
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  if (!record) return TARN_ERR_NULL_POINTER;
  std::memcpy(record, &m_fileData, sizeof(m_fileData));
  return TARN_OK;
}

int CLongFileDescriptor::SetFileInfo(LONG_FILE_DATA* record) {
  if (!record) return TARN_ERR_NULL_POINTER;
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  int64_t saved = m_llDataPointer;
  std::memcpy(&m_fileData, record, sizeof(m_fileData));
  m_llDataPointer = 0;
  int result = Write(&m_fileData, sizeof(m_fileData));
  if (result != TARN_OK) return result;
  m_llDataPointer = saved;
  return TARN_OK;
}

int CLongFileDescriptor::GetFilePointer(uint32_t& value) {
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  value = static_cast<uint32_t>(m_llDataPointer - LONG_FILE_DATA_SIZE);
  return TARN_OK;
}

int CLongFileDescriptor::SetFilePointer(uint32_t value) {
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  m_llDataPointer = int64_t{value} + LONG_FILE_DATA_SIZE;
  return TARN_OK;
}

// A closed entry has no data size; refuse instead of reporting garbage.
int CLongFileDescriptor::GetFileDataSize(uint32_t& value) {
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  value = m_dwDataSize - LONG_FILE_DATA_SIZE;
  return TARN_OK;
}

int CLongFileDescriptor::ReadCompressedBlock(void* buffer, uint32_t capacity, uint32_t& length) {
  if (!InitScratchBuffer(capacity > UINT32_MAX - 2 * kScratchSlack ? UINT32_MAX : capacity + kScratchSlack))
    return TARN_ERR_NO_SCRATCH;
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  if (!buffer) return TARN_ERR_NULL_POINTER;

  const int64_t blockStart = m_llDataPointer;
  const int64_t dataEnd = m_dwDataSize;
  // A frame that starts or runs beyond the entry's data belongs to
  // something else: the entry is damaged.
  if (blockStart < LONG_FILE_DATA_SIZE || blockStart + DATA_BLOCK_HEADER_SIZE > dataEnd) return TARN_ERR_BAD_BLOCK;
  DATA_BLOCK_HEADER header;
  int result = Read(&header, sizeof(header));
  if (result != TARN_OK) return result;
  const uint32_t stored = header.dwStoredSize;
  if (int64_t{stored} > dataEnd - m_llDataPointer) {
    m_llDataPointer = blockStart;
    return TARN_ERR_BAD_BLOCK;
  }

  if (header.dwCompressed == 1) {
    if (stored > m_dwScratchSize) {
      m_llDataPointer = blockStart;
      return TARN_ERR_BAD_BLOCK;
    }
    result = Read(m_pScratch, stored);
    if (result != TARN_OK) return result;
    // The block's tag picks its decoder; an unknown tag is a damaged block.
    uint32_t produced = capacity;
    if (tarn_codec::DecodeTaggedBlock(m_pScratch, stored, buffer, produced) != TARN_OK) return TARN_ERR_BAD_BLOCK;
    if (!ChecksumHolds(header, buffer, produced)) return TARN_ERR_BAD_BLOCK;
    length = produced;
    return TARN_OK;
  }

  if (stored > capacity) {
    m_llDataPointer = blockStart;
    return TARN_ERR_BAD_BLOCK;
  }
  result = Read(buffer, stored);
  if (result != TARN_OK) return result;
  if (!ChecksumHolds(header, buffer, stored)) return TARN_ERR_BAD_BLOCK;
  length = stored;
  return TARN_OK;
}

int PrepareBlockFrame(const tarn_codec::BlockWriter& writer, const void* source, uint32_t length, void* scratch,
                      BlockFrameContent& frame) {
  uint32_t size = length + kScratchSlack;
  const int result = writer.encode ? writer.encode(source, length, scratch, size, writer.level)
                                   : CCompressor::CompressBlock(source, length, scratch, size);
  if (result != TARN_OK) return TARN_ERR_COMPRESS;
  const bool compressed = size < length;
  frame.dwCompressed = compressed ? 1 : 0;
  frame.pStored = compressed ? scratch : source;
  frame.dwStoredSize = compressed ? size : length;
  frame.dwChecksum = BlockChecksum(source, length);
  return TARN_OK;
}

int CLongFileDescriptor::WriteCompressedBlock(const void* bytes, uint32_t length) {
  // Compressed streams carry 16-bit lengths; a longer block could be stored
  // but no reader of the format would take it.
  if (length > MAX_BLOCK_LENGTH) return TARN_ERR_BAD_ARGUMENT;
  if (!bytes && length) return TARN_ERR_NULL_POINTER;
  if (!InitScratchBuffer(length + kScratchSlack)) return TARN_ERR_NO_SCRATCH;
  BlockFrameContent frame;
  const int result = PrepareBlockFrame(tarn_codec::BlockWriter{}, bytes, length, m_pScratch, frame);
  if (result != TARN_OK) return result;
  return WritePreparedBlock(frame.dwCompressed, frame.pStored, frame.dwStoredSize, frame.dwChecksum);
}

int CLongFileDescriptor::WritePreparedBlock(uint32_t compressed, const void* stored, uint32_t storedSize,
                                            uint32_t checksum) {
  if (!stored && storedSize) return TARN_ERR_NULL_POINTER;
  DATA_BLOCK_HEADER header;
  header.dwMagic = DATA_BLOCK_MAGIC_CHECKSUM;
  header.dwCompressed = compressed;
  header.dwStoredSize = storedSize;
  header.dwReserved = checksum;
  int result = Write(&header, sizeof(header));
  if (result != TARN_OK) return result;
  if (storedSize == 0) return TARN_OK;
  return Write(stored, storedSize);
}

int CLongFileDescriptor::Close() {
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  m_llDataPointer = 0;
  if (m_pArchive->IsReadOnly()) return CTarnDescriptor::Close();
  int written = Write(&m_fileData, sizeof(m_fileData));
  int closed = CTarnDescriptor::Close();
  if (written != TARN_OK) return TARN_ERR_WRITE_BACK;
  return closed;
}

int CLongFileDescriptor::Delete() {
  if (!m_bOpen) return TARN_ERR_NOT_OPEN_ENTRY;
  m_llDataPointer = 0;
  int written = Write(&m_fileData, sizeof(m_fileData));
  m_record.dwType = DESCRIPTOR_TYPE_DELETED;
  int closed = CTarnDescriptor::Close();
  if (written != TARN_OK) return TARN_ERR_WRITE_BACK;
  return closed;
}

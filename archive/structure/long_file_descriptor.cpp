/*
 * Keeps one file entry open: the base descriptor, a copy of its record in m_fileData and a scratch
 * buffer for its blocks. Where the record lives is left to the archive's RecordStore, and the
 * framing of blocks to ReadBlockFrame and WriteBlockFrame. m_llDataPointer counts from the start
 * of the entry's data, record included, while callers see a file pointer that starts at the first
 * block. Create or Open comes first, as they set m_dwRecordSize, on which that conversion rests.
 */
#include "archive/structure/long_file_descriptor.h"

#include <cstring>
#include <new>

#include "archive/compression/block_methods.h"
#include "archive/format/result_codes.h"
#include "archive/structure/guard_words.h"
#include "archive/structure/record_store.h"
#include "archive/structure/tarn_archive.h"

using tarn::structure::RecordStore;
using namespace tarn::structure::guard_words;

namespace {
constexpr uint32_t kScratchSlack = BLOCK_CODER_SLACK;
}  // namespace

// The full record size is a placeholder until Create or Open asks the store.
CLongFileDescriptor::CLongFileDescriptor()
    : m_dwRecordSize(LONG_FILE_DATA_SIZE), m_pScratch(nullptr), m_dwScratchSize(0) {
  InitFileData();
}

CLongFileDescriptor::CLongFileDescriptor(CTarnArchive* archive)
    : CTarnDescriptor(archive), m_dwRecordSize(LONG_FILE_DATA_SIZE), m_pScratch(nullptr), m_dwScratchSize(0) {
  InitFileData();
}

// The base destructor closes the descriptor (its DESCRIPTOR is written back);
// the LONG_FILE_DATA is written only by Close, Delete and SetFileInfo.
CLongFileDescriptor::~CLongFileDescriptor() { FreeScratchBuffer(); }

void CLongFileDescriptor::InitFileData() { std::memset(&m_fileData, 0, sizeof(m_fileData)); }

int CLongFileDescriptor::InitScratchBuffer(uint32_t n) {
  // Without this the sum would wrap: with a slack of 2048, n = 4294966000 would ask for only 752
  // bytes.
  if (n > UINT32_MAX - kScratchSlack) return 0;
  uint32_t wanted = n + kScratchSlack;
  // The buffer only grows, so a run of blocks of similar size allocates once.
  if (m_pScratch && m_dwScratchSize >= wanted) return 1;
  // The old buffer goes before the new one is asked for, so its contents are lost. If the
  // allocation fails, the pointer is null and the size 0, and a later call can try again.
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
  if (!name) return NullArgument();
  // strnlen stops at the field's size, so a name without a NUL is not scanned further. The limit
  // also makes the strcpy below fit.
  if (strnlen(name, ENTRY_NAME_SIZE) > ENTRY_NAME_MAX) return TARN_ERR_PATH_TOO_LONG;
  // The store supplies the entry type before the base class is called, so a missing archive has to
  // be refused here.
  if (!m_pArchive) return CheckArchive(m_pArchive);
  RecordStore& records = m_pArchive->Records();
  DESCRIPTOR record;
  std::memset(&record, 0, sizeof(record));
  record.dwType = records.EntryType();
  int result = CTarnDescriptor::Create(&record);
  if (result != TARN_OK) return result;
  m_dwRecordSize = records.RecordSize();
  InitFileData();
  std::strcpy(m_fileData.szFileName, name);
  // The record is stored from the start, so that a search made while the
  // archive is written finds the entry; the blocks follow it.
  result = records.Store(*m_pArchive, *this, m_record, m_fileData);
  // Blocks start after the record: at m_dwRecordSize for a full record, at 0 for a compact one.
  if (result == TARN_OK) m_llDataPointer = m_dwRecordSize;
  return result;
}

int CLongFileDescriptor::Open(uint32_t id, unsigned char sub) {
  int result = CTarnDescriptor::Open(id, sub);
  if (result != TARN_OK) return result;
  const RecordStore& records = m_pArchive->Records();
  // Slots also hold deleted entries, catalogues and solid groups, whose data must not be taken for
  // a file's blocks.
  if (m_record.dwType != records.EntryType()) {
    // The base Close is named on purpose: this class's Close would hand the store m_fileData,
    // which does not yet hold this entry's record.
    CTarnDescriptor::Close();
    return TARN_ERR_NOT_FILE_ENTRY;
  }
  // Read into a local, so that a failed Find leaves m_fileData as it was.
  LONG_FILE_DATA record;
  result = records.Find(*m_pArchive, id, sub, m_record, record);
  if (result != TARN_OK) {
    CTarnDescriptor::Close();
    return result;
  }
  // The name is bounded by its field even when the archive left out the NUL.
  record.szFileName[ENTRY_NAME_MAX] = '\0';
  m_fileData = record;
  m_dwRecordSize = records.RecordSize();
  m_llDataPointer = m_dwRecordSize;
  return TARN_OK;
}

int CLongFileDescriptor::Open(const char* name) {
  if (m_bOpen) return Fail(TARN_ERR_ALREADY_OPEN, kAlreadyOpen);
  int result = m_search.SetArchive(m_pArchive);
  if (result != TARN_OK) return result;
  result = m_search.FindFirstFileA(name);
  if (result != TARN_OK) return result;
  // The search only turns the name into a slot; type and record are checked by the other Open.
  return Open(m_search.m_dwFoundId, m_search.m_bFoundSub);
}

int CLongFileDescriptor::GetFileInfo(LONG_FILE_DATA* record) {
  if (!m_bOpen) return NotOpen();
  if (!record) return NullArgument();
  std::memcpy(record, &m_fileData, sizeof(m_fileData));
  return TARN_OK;
}

int CLongFileDescriptor::SetFileInfo(LONG_FILE_DATA* record) {
  if (!record) return NullArgument();
  if (!m_bOpen) return NotOpen();
  // Needed to undo the change when the store refuses it and will not try again at Close.
  const LONG_FILE_DATA previous = m_fileData;
  std::memcpy(&m_fileData, record, sizeof(m_fileData));
  RecordStore& records = m_pArchive->Records();
  const int result = records.Store(*m_pArchive, *this, m_record, m_fileData);
  if (result == TARN_OK) return TARN_OK;
  // An entry whose Close stores the record again keeps what it was told
  // (the write may have reached the archive in part); otherwise it keeps
  // the store's record.
  if (records.RetriesAtClose()) m_llDataPointer = 0;
  else m_fileData = previous;
  return result;
}

int CLongFileDescriptor::GetFilePointer(uint32_t& value) {
  if (!m_bOpen) return NotOpen();
  // With a data pointer of m_dwRecordSize + 100 the caller gets 100.
  value = static_cast<uint32_t>(m_llDataPointer - m_dwRecordSize);
  return TARN_OK;
}

int CLongFileDescriptor::SetFilePointer(uint32_t value) {
  if (!m_bOpen) return NotOpen();
  // Widened before adding, as a value near UINT32_MAX plus the record size would wrap in 32 bits.
  m_llDataPointer = int64_t{value} + m_dwRecordSize;
  return TARN_OK;
}

// A closed entry has no data size; refuse instead of reporting garbage.
int CLongFileDescriptor::GetFileDataSize(uint32_t& value) {
  if (!m_bOpen) return NotOpen();
  // What remains is the blocks as stored, frames included, not the decoded length of the file.
  value = m_dwDataSize - m_dwRecordSize;
  return TARN_OK;
}

int CLongFileDescriptor::ReadCompressedBlock(void* buffer, uint32_t capacity, uint32_t& length) {
  return ReadCompressedBlock(buffer, tarn_codec::SameBlockLimits(capacity), length);
}

int CLongFileDescriptor::ReadCompressedBlock(void* buffer, const tarn_codec::BlockLimits& limits, uint32_t& length) {
  const uint32_t capacity = limits.Largest();
  // Slack is added twice, here and in InitScratchBuffer: with a slack of 2048, a capacity of 1000
  // gives 5096 bytes. Where that sum would wrap, UINT32_MAX is passed instead, which
  // InitScratchBuffer refuses.
  if (!InitScratchBuffer(capacity > UINT32_MAX - 2 * kScratchSlack ? UINT32_MAX : capacity + kScratchSlack))
    return TARN_ERR_NO_SCRATCH;
  if (!m_bOpen) return NotOpen();
  if (!buffer) return NullArgument();
  return ReadBlockFrame(*this, m_dwRecordSize, m_pScratch, m_dwScratchSize, buffer, limits, length);
}

int CLongFileDescriptor::WriteCompressedBlock(const void* bytes, uint32_t length) {
  // Compressed streams carry 16-bit lengths; a longer block could be stored
  // but no reader of the format would take it.
  if (length > MAX_BLOCK_LENGTH) return TARN_ERR_BAD_ARGUMENT;
  if (!bytes && length) return NullArgument();
  // The length check above keeps this sum from wrapping.
  if (!InitScratchBuffer(length + kScratchSlack)) return TARN_ERR_NO_SCRATCH;
  BlockFrameContent frame;
  const int result = PrepareBlockFrame(tarn_codec::BlockWriter{}, bytes, length, m_pScratch, frame);
  if (result != TARN_OK) return result;
  return WriteBlockFrame(*this, frame);
}

int CLongFileDescriptor::WritePreparedBlock(uint32_t compressed, const void* stored, uint32_t storedSize,
                                            uint32_t checksum) {
  // The values go into the frame as given, so flag, size and checksum must already agree with the
  // stored bytes.
  BlockFrameContent frame;
  frame.dwCompressed = compressed;
  frame.pStored = stored;
  frame.dwStoredSize = storedSize;
  frame.dwChecksum = checksum;
  return WriteBlockFrame(*this, frame);
}

int CLongFileDescriptor::Close() {
  if (!m_bOpen) return NotOpen();
  // A full record lies at the start of the entry's data, so the store has to find the pointer
  // there.
  m_llDataPointer = 0;
  if (m_pArchive->IsReadOnly()) return CTarnDescriptor::Close();
  // Comes before the base Close, which writes m_record back: the store gets that slot by reference
  // and may still change it.
  const int written = m_pArchive->Records().StoreAtClose(*m_pArchive, *this, m_record, m_fileData);
  // Runs even when the record could not be stored; that failure then outranks the base class's
  // result.
  int closed = CTarnDescriptor::Close();
  if (written != TARN_OK) return TARN_ERR_WRITE_BACK;
  return closed;
}

int CLongFileDescriptor::Delete() {
  if (!m_bOpen) return NotOpen();
  m_llDataPointer = 0;
  const int written = m_pArchive->Records().Forget(*m_pArchive, *this, m_fileData);
  // Set between Forget and the base Close, so that the slot is written back as deleted. This
  // happens even if Forget failed.
  m_record.dwType = DESCRIPTOR_TYPE_DELETED;
  int closed = CTarnDescriptor::Close();
  if (written != TARN_OK) return TARN_ERR_WRITE_BACK;
  return closed;
}

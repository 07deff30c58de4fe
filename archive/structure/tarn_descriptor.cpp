#include "archive/structure/tarn_descriptor.h"

#include <cstring>
#include <utility>

#include "archive/format/result_codes.h"
#include "archive/structure/guard_words.h"
#include "archive/structure/tarn_archive.h"

using namespace tarn::structure::guard_words;

CTarnDescriptor::CTarnDescriptor() : m_pArchive(nullptr) { InitData(); }

CTarnDescriptor::CTarnDescriptor(CTarnArchive* archive) : m_pArchive(archive) { InitData(); }

CTarnDescriptor::~CTarnDescriptor() {
  // Close's result is lost here, so a writer that must know whether the record was written calls
  // Close itself. The archive must still exist at this point.
  if (m_bOpen) Close();
}

void CTarnDescriptor::InitData() {
  m_bOpen = 0;
  m_dwId = 0;
  m_bSub = 0;
  m_llDescriptorPosition = 0;
  m_llDataPosition = 0;
  m_llDataPointer = 0;
  m_dwDataSize = 0;
  std::memset(&m_record, 0, sizeof(m_record));
}

int CTarnDescriptor::Fail(int code, const char* what) {
  tarn::Status failure = tarn::Status::Failure(code, nullptr, kDescriptor);
  if (m_bOpen) failure.Add(" ").Add(int64_t{m_dwId}).Add(".").Add(int64_t{m_bSub});
  failure.Add(": ").Add(what);
  return StatusKeeper::Fail(std::move(failure));
}

int CTarnDescriptor::NotOpen() { return Fail(TARN_ERR_NOT_OPEN_ENTRY, kNotOpen); }

int CTarnDescriptor::NullArgument() { return Fail(TARN_ERR_NULL_POINTER, kNullArgument); }

int CTarnDescriptor::CheckArchive(CTarnArchive* archive) {
  const bool set = archive != nullptr;
  if (set && archive->IsOpen()) return TARN_OK;
  return Fail(set ? TARN_ERR_NOT_OPEN : TARN_ERR_OPEN, set ? kArchiveNotOpen : kNoArchive);
}

int CTarnDescriptor::SetArchive(CTarnArchive* archive) {
  if (!archive) return CheckArchive(archive);
  m_pArchive = archive;
  return TARN_OK;
}

int CTarnDescriptor::Create(DESCRIPTOR* record) {
  if (const int refused = CheckArchive(m_pArchive)) return refused;
  if (!record) return NullArgument();
  // Creating over an open descriptor would drop its size update on the floor.
  if (m_bOpen) return Fail(TARN_ERR_DESCRIPTOR_OPEN, kAlreadyOpen);
  uint32_t id = 0;
  unsigned char sub = 0;
  int64_t position = 0;
  int result = m_pArchive->CreateNewDescriptor(id, sub, position, record);
  if (result != TARN_OK) return result;
  InitData();
  m_dwId = id;
  m_bSub = sub;
  m_llDescriptorPosition = position;
  m_llDataPosition = record->llDataPosition;
  std::memcpy(&m_record, record, sizeof(m_record));
  m_bOpen = 1;
  return TARN_OK;
}

int CTarnDescriptor::Open(uint32_t id, unsigned char sub) {
  if (const int refused = CheckArchive(m_pArchive)) return refused;
  if (m_bOpen) return Fail(TARN_ERR_DESCRIPTOR_OPEN, kAlreadyOpen);
  InitData();
  int64_t position = 0;
  int result = m_pArchive->GetDescriptorOffset(id, sub, position);
  if (result != TARN_OK) return result;
  DESCRIPTOR record;
  result = m_pArchive->ReadIndex(position, reinterpret_cast<char*>(&record), sizeof(record));
  if (result != TARN_OK) return result;
  // Data said to lie outside the archive is damage: refused at once rather
  // than found block by block.
  const int64_t length = m_pArchive->GetKnownLength();
  if (record.llDataPosition < 0 ||
      (length >= 0 && (record.llDataPosition > length || int64_t{record.dwDataSize} > length - record.llDataPosition)))
    return m_pArchive->Report(tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "the data of descriptor ")
                                  .Add(int64_t{id})
                                  .Add(".")
                                  .Add(int64_t{sub})
                                  .Add(" lies outside the archive"));
  m_dwId = id;
  m_bSub = sub;
  m_llDescriptorPosition = position;
  m_record = record;
  m_llDataPosition = record.llDataPosition;
  m_dwDataSize = record.dwDataSize;
  m_llDataPointer = 0;
  m_bOpen = 1;
  return TARN_OK;
}

int CTarnDescriptor::Read(void* buffer, uint32_t length) {
  if (!m_bOpen) return NotOpen();
  int result = m_pArchive->RawRead(m_llDataPosition + m_llDataPointer, static_cast<char*>(buffer), length);
  if (result != TARN_OK) return result;
  m_llDataPointer += length;
  return TARN_OK;
}

int CTarnDescriptor::Write(const void* buffer, uint32_t length) {
  if (!m_bOpen) return NotOpen();
  int result =
      m_pArchive->RawWrite(m_llDataPosition + m_llDataPointer, static_cast<const char*>(buffer), length);
  if (result != TARN_OK) return result;
  m_llDataPointer += length;
  if (m_llDataPointer > static_cast<int64_t>(m_dwDataSize)) m_dwDataSize = static_cast<uint32_t>(m_llDataPointer);
  return TARN_OK;
}

int CTarnDescriptor::SetDataPointer(int64_t value) {
  if (!m_bOpen) return NotOpen();
  m_llDataPointer = value;
  return TARN_OK;
}

int CTarnDescriptor::GetDataPointer(int64_t& value) {
  if (!m_bOpen) return NotOpen();
  value = m_llDataPointer;
  return TARN_OK;
}

int CTarnDescriptor::Close() {
  if (!m_bOpen) return NotOpen();
  int result = TARN_OK;
  if (!m_pArchive->IsReadOnly()) {
    m_record.dwDataSize = m_dwDataSize;
    if (m_pArchive->WriteIndex(m_llDescriptorPosition, reinterpret_cast<const char*>(&m_record), sizeof(m_record)) !=
        TARN_OK)
      result = TARN_ERR_WRITE_BACK;
  }
  InitData();
  return result;
}

int CTarnDescriptor::Delete() {
  if (!m_bOpen) return NotOpen();
  m_record.dwType = DESCRIPTOR_TYPE_DELETED;
  return Close();
}

// The writing side of the archive object: new archives, new descriptors and
// the sub-header that names the chain.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "archive/format/packed_index_records.h"
#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/catalogue_store.h"
#include "archive/structure/packed_index.h"
#include "archive/structure/solid_store.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_descriptor.h"

using tarn::structure::RecordStore;
using tarn::structure::FullRecords;
using tarn::structure::NewCatalogueWriter;
using tarn::structure::NewSolidCatalogueWriter;

namespace {

// Appends an empty block at the end of the archive's chain (the media's, or
// the packed one) and indexes it: the failed append's result, a write
// failure when the index cannot grow.
tarn::Status AppendBlock(CTarnArchive& archive, CArchiveMedia& media, std::vector<CDescriptorBlock>& index) {
  if (archive.HasPackedIndex() && index.size() >= PACKED_INDEX_BLOCK_LIMIT)
    return std::move(tarn::Status::Failure(TARN_ERR_WRITE, media.GetPath().c_str(), "a packed index holds at most ")
                         .Add(int64_t{PACKED_INDEX_BLOCK_LIMIT})
                         .Add(" descriptor blocks"));
  int result = TARN_OK;
  CDescriptorBlock block(&archive, 0, 1, result);
  if (result != TARN_OK) return archive.HasPackedIndex() ? archive.LastStatus() : media.LastStatus();
#if __cpp_exceptions
  try {
    index.push_back(block);
  } catch (const std::bad_alloc&) {
    return tarn::Status::Failure(TARN_ERR_WRITE, media.GetPath().c_str(), "out of memory for a new descriptor block");
  }
#else
  index.push_back(block);  // out of memory ends the stub's run (sfx/worker/runtime_trim.cpp)
#endif
  return tarn::Status::Ok();
}
}  // namespace

int CTarnArchive::CreateArchive(const char* path, ARCHIVE_HEADER* header) {
  return CreateArchive(path, header, STUB_RESOURCE_ID);
}

int CTarnArchive::CreateArchive(const char* path, ARCHIVE_HEADER* header, unsigned int resourceId) {
  m_status = tarn::Status();
  std::shared_ptr<RecordStore> records = NewRecordStore();
  return StartCreatedArchive(path, m_media.CreateBasic(path, header, resourceId), std::move(records));
}

int CTarnArchive::CreateArchive(const char* path, ARCHIVE_HEADER* header, const PackageImage& image) {
  m_status = tarn::Status();
  std::shared_ptr<RecordStore> records = NewRecordStore();
  return StartCreatedArchive(path, m_media.CreateBasic(path, header, image), std::move(records));
}

std::shared_ptr<RecordStore> CTarnArchive::NewRecordStore() {
  // The store is chosen here, once; the version follows from it.
  const uint32_t solidMinor = m_bPackIndex ? ARCHIVE_VERSION_MINOR_PACKED_INDEX : ARCHIVE_VERSION_MINOR_SOLID;
  std::shared_ptr<RecordStore> records = !m_newRecords   ? FullRecords()
                                         : m_bSolidGroups ? NewSolidCatalogueWriter(m_catalogueWriter, solidMinor)
                                                          : m_newRecords(m_catalogueWriter);
  m_media.SetCreateVersionMinor(records->VersionMinor());
  return records;
}

int CTarnArchive::StartCreatedArchive(const char* path, int created, std::shared_ptr<RecordStore> records) {
  if (created != TARN_OK) return FromMedia(created);
  m_index.clear();
  ForgetPackedIndex();
  m_records = std::move(records);
  // The chain of a packed archive grows in memory until Close.
  m_bPacked = m_records->VersionMinor() == ARCHIVE_VERSION_MINOR_PACKED_INDEX;
  m_bCreated = 0;
  // The first block belongs right after the sub-header. A media that wrote
  // an earlier archive still reports that one's end; placing the block
  // there would make an archive no reader can follow.
  if (m_media.GetEndPosition() != FIRST_BLOCK_POSITION) {
    Fail(TARN_ERR_WRITE, path, "the media still ends where an earlier archive ended");
  } else if (CreateInitialDescriptorBlock() == TARN_OK) {
    m_bCreated = 1;
    return TARN_OK;
  }
  // An archive without its first block is no archive: it goes. The failure's
  // own text says why; closing must not replace it.
  const std::string why = m_status.Message();
  Close();
  RemoveCreatedStorage(m_media);
  return Fail(TARN_ERR_WRITE, nullptr, why);
}

int CTarnArchive::CreateInitialDescriptorBlock() {
  return Fail(AppendBlock(*this, m_media, m_index));
}

int CTarnArchive::CreateNewDescriptor(uint32_t& id, unsigned char& sub, int64_t& position, DESCRIPTOR* record) {
  if (!IsOpen()) return TARN_ERR_NOT_OPEN;
  // Only an archive this object created knows where its end is.
  if (!m_bCreated || m_index.empty())
    return Fail(TARN_ERR_APPEND_UNSUPPORTED, m_media.GetPath().c_str(),
                "entries can only be added to an archive this object created");
  if (!record) return TARN_ERR_NULL_POINTER;

  CDescriptorBlock* last = &m_index.back();
  if (last->GetUsed() >= DESCRIPTORS_PER_BLOCK) {
    const int result = Fail(AppendBlock(*this, m_media, m_index));
    if (result != TARN_OK) return result;
    CDescriptorBlock& full = m_index[m_index.size() - 2];
    full.SetNextBlock(m_index.back().GetPosition());  // result not looked at: Close writes it again
    last = &m_index.back();
  }

  id = static_cast<uint32_t>(m_index.size() - 1);
  int result = last->ReserveNextDescriptor(sub, position);
  if (result != TARN_OK) return result;

  record->llDataPosition = m_media.GetEndPosition();
  if (WriteIndex(position, reinterpret_cast<const char*>(record), sizeof(DESCRIPTOR)) != TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  return UpdateSubHeader();
}

int CTarnArchive::UpdateSubHeader() {
  // A packed chain is named only when its record is written (Close).
  if (m_bPacked) return TARN_OK;
  return WriteSubHeader(static_cast<uint32_t>(m_index.size()), m_index.back().GetPosition(), m_media.GetEndPosition());
}

int CTarnArchive::WriteSubHeader(uint32_t blockCount, int64_t lastBlockPosition, int64_t dataEnd) {
  SUB_HEADER sub;
  if (m_media.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)) != TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  const CDescriptorBlock& last = m_index.back();
  sub.dwBlockCount = blockCount;
  sub.llLastBlockPosition = lastBlockPosition;
  sub.llDataEnd = dataEnd;
  sub.dwLastBlockUsed = last.GetUsed();
  sub.dwLastBlockIndex = static_cast<uint32_t>(m_index.size() - 1);
  if (m_media.RawWrite(SUB_HEADER_POSITION, reinterpret_cast<const char*>(&sub), sizeof(sub)) != TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  return TARN_OK;
}

// The record at the archive's end, then the sub-header naming it: until
// that last write the archive names no chain and every reader refuses it.
int CTarnArchive::WritePackedIndex() {
  std::vector<uint8_t> record;
  tarn::Status packed = tarn::structure::PackIndex(m_chain, m_packedCatalogue, record);
  if (!packed.IsOk()) return Report(packed);
  const int64_t position = m_media.GetEndPosition();
  if (m_media.RawWrite(position, reinterpret_cast<const char*>(record.data()), static_cast<uint32_t>(record.size())) !=
      TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  // No block lies in the body: a reader that walked it would find none.
  return WriteSubHeader(0, position, position);
}

void CTarnArchive::SetCompactRecords(bool compact, const tarn_codec::BlockWriter& writer) {
  m_newRecords = compact ? &NewCatalogueWriter : nullptr;  // null: full records
  m_catalogueWriter = writer;
}

int CTarnArchive::SetExeVersionInformation(EXE_VERSION_INFO* info) {
  return m_media.SetExeVersionInformation(info);
}

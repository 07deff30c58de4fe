// The writing side of the archive object: new archives, new descriptors and
// the sub-header that names the chain.
#include <algorithm>
#include <cstring>
#include <vector>
#include <new>
#include <utility>

#include "archive/format/catalogue_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_frames.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_descriptor.h"

namespace {

// Appends an empty block at the media's end and indexes it: the media's
// failure of a failed append, a write failure when the index cannot grow.
tarn::Status AppendBlock(CArchiveMedia& media, std::vector<CDescriptorBlock>& index) {
  int result = TARN_OK;
  CDescriptorBlock block(&media, 0, 1, result);
  if (result != TARN_OK) return media.LastStatus();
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
  m_media.SetCreateVersionMinor(m_bCompactRecords ? ARCHIVE_VERSION_MINOR_COMPACT : ARCHIVE_VERSION_MINOR);
  int result = FromMedia(m_media.CreateBasic(path, header, resourceId));
  if (result != TARN_OK) return result;
  m_index.clear();
  ForgetCatalogue();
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
  return Fail(AppendBlock(m_media, m_index));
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
    const int result = Fail(AppendBlock(m_media, m_index));
    if (result != TARN_OK) return result;
    CDescriptorBlock& full = m_index[m_index.size() - 2];
    full.SetNextBlock(m_index.back().GetPosition());  // result not looked at: Close writes it again
    last = &m_index.back();
  }

  id = static_cast<uint32_t>(m_index.size() - 1);
  int result = last->ReserveNextDescriptor(sub, position);
  if (result != TARN_OK) return result;

  record->llDataPosition = m_media.GetEndPosition();
  if (m_media.RawWrite(position, reinterpret_cast<const char*>(record), sizeof(DESCRIPTOR)) != TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  return UpdateSubHeader();
}

int CTarnArchive::UpdateSubHeader() {
  SUB_HEADER sub;
  if (m_media.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)) != TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  const CDescriptorBlock& last = m_index.back();
  sub.dwBlockCount = static_cast<uint32_t>(m_index.size());
  sub.llLastBlockPosition = last.GetPosition();
  sub.llDataEnd = m_media.GetEndPosition();
  sub.dwLastBlockUsed = last.GetUsed();
  sub.dwLastBlockIndex = static_cast<uint32_t>(m_index.size() - 1);
  if (m_media.RawWrite(SUB_HEADER_POSITION, reinterpret_cast<const char*>(&sub), sizeof(sub)) != TARN_OK)
    return FromMedia(TARN_ERR_DESCRIPTOR_WRITE);
  return TARN_OK;
}

int CTarnArchive::SetCompactRecord(uint32_t id, unsigned char sub, const LONG_FILE_DATA& record) {
  if (!IsOpen()) return TARN_ERR_NOT_OPEN;
  if (IsReadOnly()) return TARN_ERR_READ_ONLY;
  if (!m_bCreated || !HasCompactRecords())
    return Fail(TARN_ERR_APPEND_UNSUPPORTED, m_media.GetPath().c_str(),
                                      "the records of an archive with an entry catalogue are fixed once it is written");
#if __cpp_exceptions
  try {
    m_catalogue->Set(CatalogueSlot(id, sub), record);
  } catch (const std::bad_alloc&) {
    return Fail(TARN_ERR_WRITE, m_media.GetPath().c_str(), "out of memory for the entry catalogue");
  }
#else
  m_catalogue->Set(CatalogueSlot(id, sub), record);  // out of memory ends the stub's run
#endif
  return TARN_OK;
}

void CTarnArchive::RemoveCompactRecord(uint32_t id, unsigned char sub) {
  if (m_bCreated) m_catalogue->Remove(CatalogueSlot(id, sub));
}

int CTarnArchive::SetExeVersionInformation(EXE_VERSION_INFO* info) {
  return m_media.SetExeVersionInformation(info);
}

namespace {
// Catalogue blocks stay within what a stored block may hold, so that a
// table its coder cannot shrink is still readable.
constexpr uint32_t kCatalogueBlockLimit = tarn_codec::STORED_BLOCK_LIMIT;

// Appends the table as blocks coded by writer.
int WriteCatalogueBlocks(CTarnDescriptor& stream, const tarn_codec::BlockWriter& writer,
                         const std::vector<uint8_t>& table) {
  const uint32_t step = writer.blockSize && writer.blockSize < kCatalogueBlockLimit ? writer.blockSize
                                                                                   : kCatalogueBlockLimit;
  std::vector<unsigned char> scratch(step + BLOCK_CODER_SLACK);
  for (size_t at = 0; at < table.size(); at += step) {
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(step, table.size() - at));
    BlockFrameContent frame;
    int result = PrepareBlockFrame(writer, table.data() + at, length, scratch.data(), frame);
    if (result == TARN_OK) result = WriteBlockFrame(stream, frame);
    if (result != TARN_OK) return result;
  }
  return TARN_OK;
}
}  // namespace

int CTarnArchive::WriteCatalogue() {
  // What follows is about this catalogue only.
  m_status = tarn::Status();
  const std::vector<uint8_t> table = m_catalogue->EncodeTable();
  DESCRIPTOR record;
  std::memset(&record, 0, sizeof(record));
  record.dwType = DESCRIPTOR_TYPE_CATALOGUE;
  CTarnDescriptor stream(this);
  int result = stream.Create(&record);
  CATALOGUE_HEADER header;
  header.dwMagic = CATALOGUE_MAGIC;
  header.dwEntryCount = m_catalogue->Count();
  header.dwTableSize = static_cast<uint32_t>(table.size());
  header.dwReserved = 0;
  if (result == TARN_OK) result = stream.Write(&header, sizeof(header));
  if (result == TARN_OK) result = WriteCatalogueBlocks(stream, m_catalogueWriter, table);
  const int closed = stream.IsOpen() ? stream.Close() : TARN_OK;
  if (result == TARN_OK) result = closed;
  if (result == TARN_OK) return TARN_OK;
  const std::string why = m_status.Message();
  tarn::Status failure = tarn::Status::Failure(result, m_media.GetPath().c_str(), "cannot write the entry catalogue");
  if (!why.empty()) failure.Add(": ").Add(why);
  return Fail(std::move(failure));
}

// The writing side of the entry catalogue: filled while the archive is
// created, written as its last descriptor when it closes.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "archive/format/result_codes.h"
#include "archive/structure/block_frames.h"
#include "archive/structure/catalogue_store.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_descriptor.h"

namespace tarn::structure {

namespace {

// Catalogue blocks stay within what a stored block may hold, so that a
// table its coder cannot shrink is still readable.
constexpr uint32_t kCatalogueBlockLimit = tarn_codec::STORED_BLOCK_LIMIT;

tarn::Status OutOfMemory(int code) {
  return tarn::Status::Failure(code, nullptr, "out of memory for the entry catalogue");
}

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

std::shared_ptr<RecordStore> NewCatalogueWriter(const tarn_codec::BlockWriter& writer) {
  return std::make_shared<CatalogueWriter>(writer);
}

int CatalogueWriter::Store(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR&, const LONG_FILE_DATA& record) {
  if (!archive.IsOpen()) return TARN_ERR_NOT_OPEN;
  const uint32_t slot = CatalogueSlot(entry.GetId(), entry.GetSubIndex());
#if __cpp_exceptions
  try {
    m_catalogue.Set(slot, record);
  } catch (const std::bad_alloc&) {
    return archive.Report(OutOfMemory(TARN_ERR_WRITE));
  }
#else
  m_catalogue.Set(slot, record);  // out of memory ends the stub's run
#endif
  return TARN_OK;
}

int CatalogueWriter::Forget(CTarnArchive&, CTarnDescriptor& entry, const LONG_FILE_DATA&) {
  m_catalogue.Remove(CatalogueSlot(entry.GetId(), entry.GetSubIndex()));
  return TARN_OK;
}

// An archive whose catalogue could not be written is no archive, and says
// so.
int CatalogueWriter::WriteAtClose(CTarnArchive& archive) {
#if __cpp_exceptions
  try {
    return archive.Report(WriteCatalogue(archive));
  } catch (const std::bad_alloc&) {
    return archive.Report(OutOfMemory(TARN_ERR_WRITE));
  }
#else
  return archive.Report(WriteCatalogue(archive));
#endif
}

tarn::Status CatalogueWriter::WriteCatalogue(CTarnArchive& archive) {
  const std::vector<uint8_t> table = m_catalogue.EncodeTable();
  DESCRIPTOR record;
  std::memset(&record, 0, sizeof(record));
  record.dwType = DESCRIPTOR_TYPE_CATALOGUE;
  CTarnDescriptor stream(&archive);
  int result = stream.Create(&record);
  CATALOGUE_HEADER header;
  header.dwMagic = CATALOGUE_MAGIC;
  header.dwEntryCount = m_catalogue.Count();
  header.dwTableSize = static_cast<uint32_t>(table.size());
  header.dwReserved = 0;
  if (result == TARN_OK && archive.HasPackedIndex()) {
    // The packed index holds the header and table uncoded; the slot stays,
    // its data empty.
    std::vector<uint8_t> bytes(sizeof(header) + table.size());
    std::memcpy(bytes.data(), &header, sizeof(header));
    if (!table.empty()) std::memcpy(bytes.data() + sizeof(header), table.data(), table.size());
    archive.SetPackedCatalogue(std::move(bytes));
  } else {
    if (result == TARN_OK) result = stream.Write(&header, sizeof(header));
    if (result == TARN_OK) result = WriteCatalogueBlocks(stream, m_writer, table);
  }
  const int closed = stream.IsOpen() ? stream.Close() : TARN_OK;
  if (result == TARN_OK) result = closed;
  if (result == TARN_OK) return {};
  tarn::Status failure = tarn::Status::Failure(result, nullptr, "cannot write the entry catalogue");
  // The archive's last failure is about this one when it gave this code.
  const tarn::Status& why = archive.LastStatus();
  if (why.Code() == result && !why.Message().empty()) failure.Add(": ").Add(why.Message());
  return failure;
}

}  // namespace tarn::structure

#include "archive/structure/tarn_archive.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <set>

#include "archive/format/catalogue_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_frames.h"
#include "archive/structure/index_checksums.h"
#include "archive/structure/tarn_descriptor.h"
#include "support/text_fields.h"

CTarnArchive::CTarnArchive() : m_catalogue(std::make_shared<CEntryCatalogue>()) { InitData(); }

// The media's own destructor closes what it holds; block headers were
// written when they changed.
CTarnArchive::~CTarnArchive() = default;

// A catalogue shared with other archives is left to them.
void CTarnArchive::ForgetCatalogue() {
  if (m_catalogue.use_count() == 1) m_catalogue->Clear();
  else m_catalogue = std::make_shared<CEntryCatalogue>();
}

void CTarnArchive::InitData() {
  m_index.clear();
  ForgetCatalogue();
  m_bCreated = 0;
  m_damage.clear();
}

int CTarnArchive::IsOpen() { return m_media.IsOpen() ? 1 : 0; }

int CTarnArchive::IsReadOnly() { return m_media.IsReadOnly() ? 1 : 0; }

int64_t CTarnArchive::GetEndPosition() const { return m_media.GetEndPosition(); }

int CTarnArchive::Fail(int code, const char* path, const char* what) {
  m_status = tarn::Status::Failure(code, path, what);
  return code;
}

int CTarnArchive::Fail(tarn::Status failure) {
  if (failure.IsOk()) return TARN_OK;
  m_status = std::move(failure);
  return m_status.Code();
}

int CTarnArchive::FromMedia(int result) {
  if (result == TARN_OK) return TARN_OK;
  const tarn::Status& media = m_media.LastStatus();
  tarn::Status failure = tarn::Status::Failure(result, media.Message());
  if (media.Volume() >= 0) failure.WithVolume(static_cast<uint32_t>(media.Volume()));
  failure.WithSystemError(media.SystemError()).WithEntry(media.Entry()).WithPath(media.Path());
  return Fail(std::move(failure));
}

int CTarnArchive::RawRead(int64_t position, char* buffer, uint32_t length) {
  return FromMedia(m_media.RawRead(position, buffer, length));
}

int CTarnArchive::RawWrite(int64_t position, const char* data, uint32_t length) {
  return FromMedia(m_media.RawWrite(position, data, length));
}

int CTarnArchive::ReadArchiveHeader(ARCHIVE_HEADER* header) { return FromMedia(m_media.ReadArchiveHeader(header)); }

int CTarnArchive::WriteArchiveHeader(ARCHIVE_HEADER* header) { return FromMedia(m_media.WriteArchiveHeader(header)); }

int CTarnArchive::OpenIndex(const char* path, int readOnly) {
  // The words of an earlier archive are not about this one.
  m_status = tarn::Status();
  int result = FromMedia(m_media.OpenArchiveFile(path, readOnly));
  if (result == TARN_ERR_DAMAGED_INDEX) m_damage = m_media.GetDamage();
  if (result != TARN_OK) return result;
  m_index.clear();
  ForgetCatalogue();
  m_bCreated = 0;
  m_damage.clear();

  SUB_HEADER sub;
  std::memset(&sub, 0, sizeof(sub));
  if (m_media.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)) != TARN_OK) {
    // A package whose payload ends before the index (a spanned package
    // whose flag was cleared keeps only its header inside) is damaged, not
    // unreadable.
    const int64_t length = m_media.GetKnownLength();
    if (length >= 0 && length < SUB_HEADER_POSITION + int64_t{sizeof(sub)}) return Damaged(ShortPayload(length));
    FromMedia(TARN_ERR_READ);
    const tarn::Status read = m_status;
    Close();
    return Fail(read);
  }
  return BuildIndex(sub.dwBlockCount);
}

int CTarnArchive::OpenArchiveFile(const char* path, int readOnly) {
  int result = OpenIndex(path, readOnly);
  if (result != TARN_OK) return result;
#if __cpp_exceptions
  try {
    if (HasCompactRecords()) result = LoadCatalogue();
    return result == TARN_OK ? CheckSlots() : result;
  } catch (const std::bad_alloc&) {
    return Unreadable(TARN_ERR_OPEN, "out of memory for the entry catalogue");
  }
#else
  // Out of memory ends the stub's run (sfx/worker/runtime_trim.cpp).
  if (HasCompactRecords()) result = LoadCatalogue();
  return result == TARN_OK ? CheckSlots() : result;
#endif
}

int CTarnArchive::OpenSharingCatalogue(const char* path, const CTarnArchive& opened) {
  const int result = OpenIndex(path, 1);
  if (result != TARN_OK) return result;
  m_catalogue = opened.m_catalogue;
  return TARN_OK;
}

std::string CTarnArchive::ShortPayload(int64_t length) {
  std::string what = std::string(m_media.IsInContainer() ? "the package's archive" : "the archive") + " holds " +
                     std::to_string(length) + " bytes and ends before its index at " +
                     std::to_string(SUB_HEADER_POSITION);
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  if (m_media.ReadArchiveHeader(&header) == TARN_OK && !(header.dwFlags & AHF_SPANNED) && header.szVolumeSetName[0])
    what += "; its header names the volume set '" + tarn::text::FieldText(header.szVolumeSetName) +
            "' but is not marked spanned";
  return what;
}

// An archive whose records cannot be read does not stay open with none.
int CTarnArchive::Unreadable(int result, const char* what) {
  Close();
  return Fail(result, m_media.GetPath().c_str(), what);
}

int CTarnArchive::Damaged(const std::string& what) {
  Close();
  m_damage = what;
  return Fail(TARN_ERR_DAMAGED_INDEX, m_media.GetPath().c_str(), what);
}

namespace {
std::string Number(int64_t value) { return std::to_string(value); }
}  // namespace

// Walks the chain dwBlockCount blocks long. The count and the chain must
// agree, and every block must lie in the archive apart from the others;
// anything else is damage, refused here (with what was found) so that
// nothing later follows it or reports a short list as the whole.
int CTarnArchive::BuildIndex(uint32_t blockCount) {
  // Every block the format's writers append takes DESCRIPTOR_BLOCK_SIZE bytes.
  const int64_t length = m_media.GetKnownLength();
  if (length >= 0 && blockCount > 0 &&
      (length - FIRST_BLOCK_POSITION) / DESCRIPTOR_BLOCK_SIZE < int64_t{blockCount})
    return Damaged("the index counts " + Number(blockCount) + " descriptor blocks, the archive of " +
                   Number(length) + " bytes holds at most " +
                   Number(std::max<int64_t>(0, (length - FIRST_BLOCK_POSITION) / DESCRIPTOR_BLOCK_SIZE)));
  std::set<int64_t> taken;
  int64_t position = FIRST_BLOCK_POSITION;
#if __cpp_exceptions
  try {
#else
  {
#endif
    if (blockCount == 0) {
      // An index that counts no block over a chain that holds entries
      // would hide them all.
      int read = TARN_OK;
      CDescriptorBlock first(&m_media, FIRST_BLOCK_POSITION, 0, read);
      // No block there: an empty archive.
      if (read == TARN_OK && (first.GetUsed() != 0 || first.GetNextBlock() != 0))
        return Damaged("the index counts no descriptor block, but the block at " + Number(FIRST_BLOCK_POSITION) +
                       " holds " + Number(first.GetUsed()) + " descriptors");
      return TARN_OK;
    }
    for (uint32_t i = 0; i < blockCount; ++i) {
      if (position == 0)
        return Damaged("the descriptor chain ends after " + Number(i) + " of the " + Number(blockCount) +
                       " blocks the index counts");
      if (position < FIRST_BLOCK_POSITION || (length >= 0 && position > length - DESCRIPTOR_BLOCK_HEADER_SIZE))
        return Damaged("descriptor block " + Number(i) + " lies at " + Number(position) + ", outside the archive");
      auto next = taken.lower_bound(position);
      const bool overlapsNext = next != taken.end() && *next - position < DESCRIPTOR_BLOCK_SIZE;
      const bool overlapsPrevious = next != taken.begin() && position - *std::prev(next) < DESCRIPTOR_BLOCK_SIZE;
      if (overlapsNext || overlapsPrevious)
        return Damaged("descriptor block " + Number(i) + " at " + Number(position) + " overlaps the block at " +
                       Number(overlapsNext ? *next : *std::prev(next)));
      taken.insert(position);
      // A failed header read keeps the archive open with the blocks read so
      // far, as callers of this format expect.
      int read = TARN_OK;
      m_index.emplace_back(&m_media, position, 0, read);
      if (read != TARN_OK) {
        m_index.pop_back();
        return FromMedia(read);
      }
      position = m_index.back().GetNextBlock();
    }
#if __cpp_exceptions
  } catch (const std::bad_alloc&) {
    Close();
    return Fail(TARN_ERR_OPEN, m_media.GetPath().c_str(),
                                      "out of memory for the index of descriptor blocks");
  }
#else
  }  // out of memory ends the stub's run (sfx/worker/runtime_trim.cpp)
#endif
  if (position != 0)
    return Damaged("the descriptor chain goes on at " + Number(position) + " after the " + Number(blockCount) +
                   " blocks the index counts");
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
  // The catalogue of an archive written here is its last descriptor; an
  // archive whose catalogue could not be written is no archive, and says so.
  const int catalogue = m_bCreated && HasCompactRecords() ? FinishCatalogue() : TARN_OK;
  const tarn::Status why = catalogue != TARN_OK ? m_status : tarn::Status();
  if (!IsReadOnly()) {
    // Checksums go into archives written here and into those that had them;
    // an older archive opened for writing keeps its bytes. Failures are
    // ignored: nothing is left to undo.
    for (CDescriptorBlock& block : m_index) {
      if (m_bCreated || tarn::index::HasBlockChecksum(block.GetHeader())) block.WriteWithChecksum();
      else block.Write();
    }
  }
  m_index.clear();
  ForgetCatalogue();
  m_bCreated = 0;
  const int closed = FromMedia(m_media.Close());
  if (catalogue != TARN_OK) return Fail(why);
  return closed;
}

int CTarnArchive::FinishCatalogue() {
#if __cpp_exceptions
  try {
    return WriteCatalogue();
  } catch (const std::bad_alloc&) {
    return Fail(TARN_ERR_WRITE, m_media.GetPath().c_str(),
                                      "out of memory for the entry catalogue");
  }
#else
  return WriteCatalogue();
#endif
}

void CTarnArchive::SetCompactRecords(bool compact, const tarn_codec::BlockWriter& writer) {
  m_bCompactRecords = compact;
  m_catalogueWriter = writer;
}

int CTarnArchive::HasCompactRecords() const {
  return m_media.IsOpen() && m_media.GetVersionMinor() == ARCHIVE_VERSION_MINOR_COMPACT ? 1 : 0;
}

const LONG_FILE_DATA* CTarnArchive::FindCompactRecord(uint32_t id, unsigned char sub) const {
  return m_catalogue->Find(CatalogueSlot(id, sub));
}

// The catalogue is the chain's last descriptor: its header, then blocks
// that decode to the table. Anything else is damage.
int CTarnArchive::LoadCatalogue() {
  const uint32_t blocks = GetBlockCount();
  const uint32_t lastUsed = blocks ? m_index.back().GetUsed() : 0;
  if (lastUsed == 0 || lastUsed > DESCRIPTORS_PER_BLOCK)
    return Damaged("the archive keeps its records in a catalogue but holds no descriptor for it");
  const uint32_t slotLimit = (blocks - 1) * DESCRIPTORS_PER_BLOCK + lastUsed;
  std::vector<uint8_t> table;
  CATALOGUE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  std::string damage;
  {
    CTarnDescriptor stream(this);
    int result = stream.Open(blocks - 1, static_cast<unsigned char>(lastUsed - 1));
    if (result == TARN_ERR_DAMAGED_INDEX) return Damaged("the entry catalogue's data lies outside the archive");
    if (result == TARN_OK) result = ReadCatalogue(stream, slotLimit, header, table, damage);
    stream.Close();
    if (!damage.empty()) return Damaged(damage);
    if (result != TARN_OK) return Unreadable(result, "cannot read the entry catalogue");
  }
  if (!m_catalogue->DecodeTable(table.data(), table.size(), header.dwEntryCount, slotLimit, damage))
    return Damaged(damage);
  return TARN_OK;
}

// The catalogue's header and its table; damage says what does not fit.
int CTarnArchive::ReadCatalogue(CTarnDescriptor& stream, uint32_t slotLimit, CATALOGUE_HEADER& header,
                                std::vector<uint8_t>& table, std::string& damage) {
  if (stream.GetRecord().dwType != DESCRIPTOR_TYPE_CATALOGUE) {
    damage = "the last descriptor is not the entry catalogue the archive's version calls for";
    return TARN_ERR_DAMAGED_INDEX;
  }
  if (stream.GetDataSize() < sizeof(header)) {
    damage = "the entry catalogue is shorter than its header";
    return TARN_ERR_DAMAGED_INDEX;
  }
  const int result = stream.Read(&header, sizeof(header));
  if (result != TARN_OK) return result;
  if (header.dwMagic != CATALOGUE_MAGIC) {
    damage = "the entry catalogue has no catalogue signature";
    return TARN_ERR_DAMAGED_INDEX;
  }
  if (header.dwEntryCount > slotLimit || header.dwTableSize > uint64_t{header.dwEntryCount} * CATALOGUE_ENTRY_MAX_SIZE) {
    damage = "the entry catalogue claims " + Number(header.dwEntryCount) + " entries in " +
             Number(header.dwTableSize) + " bytes, which the archive's " + Number(slotLimit) +
             " descriptors cannot hold";
    return TARN_ERR_DAMAGED_INDEX;
  }
  return ReadCatalogueTable(stream, header.dwTableSize, table, damage);
}

// The catalogue's blocks, decoded back to back: exactly size bytes.
int CTarnArchive::ReadCatalogueTable(CTarnDescriptor& stream, uint32_t size, std::vector<uint8_t>& table,
                                     std::string& damage) {
  constexpr tarn_codec::BlockLimits limits = tarn_codec::READER_BLOCK_LIMITS;
  std::vector<unsigned char> scratch(limits.Largest() + 2 * BLOCK_CODER_SLACK);
  std::vector<unsigned char> block(limits.Largest());
  int64_t at = CATALOGUE_HEADER_SIZE;
  while (at < stream.GetDataSize()) {
    uint32_t length = 0;
    const int result = ReadBlockFrame(stream, CATALOGUE_HEADER_SIZE, scratch.data(),
                                      static_cast<uint32_t>(scratch.size()), block.data(), limits, length);
    if (result == TARN_ERR_BAD_BLOCK) {
      damage = "the entry catalogue's block at " + Number(stream.GetDataPosition() + at) + " is damaged";
      return result;
    }
    if (result != TARN_OK) return result;
    // Bounded by what the header declared, so a damaged catalogue cannot
    // make the table grow past it.
    if (length > size - table.size()) {
      damage = "the entry catalogue's blocks hold more than the " + Number(size) + " bytes it declares";
      return TARN_ERR_DAMAGED_INDEX;
    }
    table.insert(table.end(), block.begin(), block.begin() + length);
    stream.GetDataPointer(at);
  }
  if (table.size() != size) {
    damage = "the entry catalogue's blocks hold " + Number(static_cast<int64_t>(table.size())) + " of the " +
             Number(size) + " bytes it declares";
    return TARN_ERR_DAMAGED_INDEX;
  }
  return TARN_OK;
}

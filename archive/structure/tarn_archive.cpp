#include "archive/structure/tarn_archive.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <set>

#include "archive/format/packed_index_records.h"
#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/index_checksums.h"
#include "archive/structure/packed_index.h"
#include "archive/structure/record_store.h"
#include "archive/structure/tarn_descriptor.h"
#include "support/text_fields.h"

using tarn::structure::FullRecords;
using tarn::structure::RecordStoreForVersion;

CTarnArchive::CTarnArchive() : m_records(FullRecords()) { InitData(); }

// The media's own destructor closes what it holds; block headers were
// written when they changed.
CTarnArchive::~CTarnArchive() = default;

void CTarnArchive::InitData() {
  m_index.clear();
  ForgetPackedIndex();
  // A store shared with other archives is left to them.
  m_records = FullRecords();
  m_bCreated = 0;
  m_damage.clear();
}

int CTarnArchive::IsOpen() { return m_media.IsOpen() ? 1 : 0; }

int CTarnArchive::IsReadOnly() { return m_media.IsReadOnly() ? 1 : 0; }

int64_t CTarnArchive::GetEndPosition() const { return m_media.GetEndPosition(); }

namespace {
// The words and facts of status under another code.
tarn::Status Recoded(const tarn::Status& status, int code) {
  tarn::Status failure = tarn::Status::Failure(code, status.Message());
  failure.WithFactsOf(status).WithEntry(status.Entry());
  return failure;
}
}  // namespace

int CTarnArchive::FromMedia(int result) {
  if (result == TARN_OK) return TARN_OK;
  return Fail(Recoded(m_media.LastStatus(), result));
}

int CTarnArchive::Report(const tarn::Status& status) {
  if (status.IsOk()) return TARN_OK;
  tarn::Status failure = status;
  return Fail(std::move(failure.Within(m_media.GetPath().c_str())));
}

int CTarnArchive::RawRead(int64_t position, char* buffer, uint32_t length) {
  return FromMedia(m_media.RawRead(position, buffer, length));
}

int CTarnArchive::RawWrite(int64_t position, const char* data, uint32_t length) {
  return FromMedia(m_media.RawWrite(position, data, length));
}

void CTarnArchive::ForgetPackedIndex() {
  m_bPacked = false;
  std::vector<uint8_t>().swap(m_chain);
  std::vector<uint8_t>().swap(m_packedCatalogue);
  m_packedSize = 0;
  m_packedPosition = 0;
}

namespace {
// Whether [position, position + length) lies in a chain of size bytes.
bool InChain(int64_t position, uint32_t length, size_t size) {
  return position >= 0 && static_cast<uint64_t>(position) <= size && length <= size - static_cast<size_t>(position);
}
}  // namespace

int CTarnArchive::ReadIndex(int64_t position, char* buffer, uint32_t length) {
  if (!m_bPacked) return RawRead(position, buffer, length);
  // Positions come from the index, which lies inside the chain.
  if (!InChain(position, length, m_chain.size()))
    return Report(TARN_ERR_READ, "a read of descriptors past the end of the packed index");
  if (length) std::memcpy(buffer, m_chain.data() + position, length);
  return TARN_OK;
}

int CTarnArchive::WriteIndex(int64_t position, const char* data, uint32_t length) {
  if (!m_bPacked) return RawWrite(position, data, length);
  if (IsReadOnly())
    return Report(TARN_ERR_READ_ONLY, "the packed index of an archive opened for reading is not written");
  // The chain grows only at its end, block by block.
  if (position < 0 || static_cast<uint64_t>(position) > m_chain.size())
    return Report(TARN_ERR_WRITE, "a write of descriptors past the end of the packed index");
  const size_t end = static_cast<size_t>(position) + length;
#if __cpp_exceptions
  try {
    if (end > m_chain.size()) m_chain.resize(end);
  } catch (const std::bad_alloc&) {
    return Report(TARN_ERR_WRITE, "out of memory for the packed index");
  }
#else
  if (end > m_chain.size()) m_chain.resize(end);  // out of memory ends the stub's run
#endif
  if (length) std::memcpy(m_chain.data() + position, data, length);
  return TARN_OK;
}

int64_t CTarnArchive::IndexEnd() const {
  return m_bPacked ? static_cast<int64_t>(m_chain.size()) : m_media.GetEndPosition();
}

int CTarnArchive::ReadArchiveHeader(ARCHIVE_HEADER* header) { return FromMedia(m_media.ReadArchiveHeader(header)); }

int CTarnArchive::WriteArchiveHeader(ARCHIVE_HEADER* header) { return FromMedia(m_media.WriteArchiveHeader(header)); }

namespace {
// What a payload of length bytes that ends before the index shows.
std::string ShortPayload(CArchiveMedia& media, int64_t length) {
  std::string what = std::string(media.IsInContainer() ? "the package's archive" : "the archive") + " holds " +
                     std::to_string(length) + " bytes and ends before its index at " +
                     std::to_string(SUB_HEADER_POSITION);
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  if (media.ReadArchiveHeader(&header) == TARN_OK && !(header.dwFlags & AHF_SPANNED) && header.szVolumeSetName[0])
    what += "; its header names the volume set '" + tarn::text::FieldText(header.szVolumeSetName) +
            "' but is not marked spanned";
  return what;
}
}  // namespace

int CTarnArchive::OpenIndex(const char* path, int readOnly) {
  // The words of an earlier archive are not about this one.
  m_status = tarn::Status();
  int result = FromMedia(m_media.OpenArchiveFile(path, readOnly));
  if (result == TARN_ERR_DAMAGED_INDEX) m_damage = m_media.GetDamage();
  if (result != TARN_OK) return result;
  const uint32_t minor = m_media.GetVersionMinor();
  if (minor == ARCHIVE_VERSION_MINOR_SOLID && !m_bAcceptSolid)
    return Unreadable(TARN_ERR_HEADER_VERSION,
                      "archive format version 1.2 (solid LZMA groups) is not supported by this reader");
  if (minor == ARCHIVE_VERSION_MINOR_PACKED_INDEX && !m_bAcceptSolid)
    return Unreadable(TARN_ERR_HEADER_VERSION,
                      "archive format version 1.3 (solid LZMA groups, packed index) is not supported by this reader");
  // Its chain is written once, whole, when it is created: nothing of it
  // can be changed in place.
  if (minor == ARCHIVE_VERSION_MINOR_PACKED_INDEX && !readOnly)
    return Unreadable(TARN_ERR_READ_ONLY,
                      "an archive of format version 1.3 (packed index) opens only for reading, not for changes");
  m_index.clear();
  ForgetPackedIndex();
  m_records = FullRecords();
  m_bCreated = 0;
  m_damage.clear();

  SUB_HEADER sub;
  std::memset(&sub, 0, sizeof(sub));
  if (m_media.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)) != TARN_OK) {
    // A package whose payload ends before the index (a spanned package
    // whose flag was cleared keeps only its header inside) is damaged, not
    // unreadable.
    const int64_t length = m_media.GetKnownLength();
    if (length >= 0 && length < SUB_HEADER_POSITION + int64_t{sizeof(sub)})
      return Damaged(ShortPayload(m_media, length));
    FromMedia(TARN_ERR_READ);
    const tarn::Status read = m_status;
    Close();
    return Fail(read);
  }
  if (minor == ARCHIVE_VERSION_MINOR_PACKED_INDEX) return OpenPackedIndex(sub);
  return BuildIndex(sub.dwBlockCount);
}

int CTarnArchive::OpenPackedIndex(const SUB_HEADER& sub) {
  const int64_t position = sub.llLastBlockPosition;
  const int64_t length = m_media.GetKnownLength();
  if (position == 0) return Damaged("the sub-header names no packed index: the archive was never finished");
  if (position < FIRST_BLOCK_POSITION || (length >= 0 && position > length - PACKED_INDEX_HEADER_SIZE))
    return Damaged(tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "the packed index lies at ")
                       .Add(position)
                       .Add(", outside the archive's body")
                       .Message());
  PACKED_INDEX_HEADER header;
  std::memset(&header, 0, sizeof(header));
  int result = m_media.RawRead(position, reinterpret_cast<char*>(&header), sizeof(header));
  if (result == TARN_OK) {
    const tarn::Status checked = tarn::structure::CheckPackedIndexHeader(header, position, length);
    if (!checked.IsOk()) return Damaged(checked.Message());
  }
  std::vector<uint8_t> packed;
#if __cpp_exceptions
  try {
#else
  {  // out of memory ends the stub's run (sfx/worker/runtime_trim.cpp)
#endif
    if (result == TARN_OK) packed.resize(header.dwPackedSize);
#if __cpp_exceptions
  } catch (const std::bad_alloc&) {
    Close();
    return Fail(TARN_ERR_OPEN, m_media.GetPath().c_str(), "out of memory for the packed index");
  }
#else
  }
#endif
  if (result == TARN_OK)
    result = m_media.RawRead(position + PACKED_INDEX_HEADER_SIZE, reinterpret_cast<char*>(packed.data()),
                             header.dwPackedSize);
  if (result != TARN_OK) {
    FromMedia(result);
    const tarn::Status read = m_status;
    Close();
    return Fail(read);
  }
  const tarn::Status unpacked = tarn::structure::UnpackIndex(header, packed.data(), m_chain, m_packedCatalogue);
  if (unpacked.Code() == TARN_ERR_DAMAGED_INDEX) return Damaged(unpacked.Message());
  if (!unpacked.IsOk()) return Unreadable(TARN_ERR_OPEN, unpacked.Message().c_str());
  m_bPacked = true;
  m_packedPosition = position;
  m_packedSize = PACKED_INDEX_HEADER_SIZE + header.dwPackedSize;
  return BuildPackedIndex(header.dwBlockCount);
}

// The blocks of a packed chain follow each other (CheckPackedChain).
int CTarnArchive::BuildPackedIndex(uint32_t blockCount) {
#if __cpp_exceptions
  try {
#else
  {  // out of memory ends the stub's run (sfx/worker/runtime_trim.cpp)
#endif
    const tarn::Status chain = tarn::structure::CheckPackedChain(m_chain, blockCount);
    if (!chain.IsOk()) return Damaged(chain.Message());
    m_index.reserve(blockCount);
    for (uint32_t i = 0; i < blockCount; ++i) {
      int read = TARN_OK;
      m_index.emplace_back(this, int64_t{i} * DESCRIPTOR_BLOCK_SIZE, 0, read);
      if (read != TARN_OK) return Unreadable(read, "cannot read the packed index");
    }
#if __cpp_exceptions
  } catch (const std::bad_alloc&) {
    Close();
    return Fail(TARN_ERR_OPEN, m_media.GetPath().c_str(), "out of memory for the index of descriptor blocks");
  }
#else
  }
#endif
  return TARN_OK;
}

// The store the version calls for, loaded, then every slot checked.
int CTarnArchive::OpenArchiveFile(const char* path, int readOnly) {
  int result = OpenIndex(path, readOnly);
  if (result != TARN_OK) return result;
  std::string damage;
#if __cpp_exceptions
  try {
#else
  {  // out of memory ends the stub's run (sfx/worker/runtime_trim.cpp)
#endif
    m_records = RecordStoreForVersion(m_media.GetVersionMinor());
    result = m_records->Load(*this, damage);
    // The store holds the catalogue now.
    std::vector<uint8_t>().swap(m_packedCatalogue);
    if (!damage.empty()) return Damaged(damage);
    if (result != TARN_OK) return Unreadable(result, "cannot read the entry catalogue");
    return CheckSlots();
#if __cpp_exceptions
  } catch (const std::bad_alloc&) {
    return Unreadable(TARN_ERR_OPEN, "out of memory for the entry catalogue");
  }
#else
  }
#endif
}

int CTarnArchive::OpenSharingCatalogue(const char* path, const CTarnArchive& opened) {
  m_bAcceptSolid = opened.m_bAcceptSolid;
  m_media.SetPrompt(opened.m_media.GetPrompt());
  const int result = OpenIndex(path, 1);
  if (result != TARN_OK) return result;
  std::vector<uint8_t>().swap(m_packedCatalogue);  // opened's store holds it
  m_records = opened.m_records;
  return TARN_OK;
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
    return Fail(TARN_ERR_OPEN, m_media.GetPath().c_str(), "out of memory for the index of descriptor blocks");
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
  // What the store of an archive written here keeps apart from the
  // entries goes in before the blocks are sealed.
  const int records = m_bCreated ? m_records->WriteAtClose(*this) : TARN_OK;
  const tarn::Status why = records != TARN_OK ? Recoded(m_status, records) : tarn::Status();
  if (!IsReadOnly()) {
    // Checksums go into archives written here and into those that had them;
    // an older archive opened for writing keeps its bytes. A packed chain
    // needs none: its record's checksum covers every byte. Failures are
    // ignored: nothing is left to undo.
    for (CDescriptorBlock& block : m_index) {
      if (!m_bPacked && (m_bCreated || tarn::index::HasBlockChecksum(block.GetHeader()))) block.WriteWithChecksum();
      else block.Write();
    }
  }
  // The packed chain goes in last, so that the archive names it only once
  // everything else is written.
  const int packed = m_bCreated && m_bPacked && records == TARN_OK ? WritePackedIndex() : TARN_OK;
  const tarn::Status packedWhy = packed != TARN_OK ? m_status : tarn::Status();
  m_index.clear();
  ForgetPackedIndex();
  m_records = FullRecords();
  m_bCreated = 0;
  const int closed = FromMedia(m_media.Close());
  if (records != TARN_OK) return Fail(why);
  if (packed != TARN_OK) return Fail(packedWhy);
  return closed;
}


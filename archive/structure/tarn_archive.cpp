#include "archive/structure/tarn_archive.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <set>

#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/index_checksums.h"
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
  if (m_media.GetVersionMinor() == ARCHIVE_VERSION_MINOR_SOLID && !m_bAcceptSolid)
    return Unreadable(TARN_ERR_HEADER_VERSION,
                      "archive format version 1.2 (solid LZMA groups) is not supported by this reader");
  m_index.clear();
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
  return BuildIndex(sub.dwBlockCount);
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
    // an older archive opened for writing keeps its bytes. Failures are
    // ignored: nothing is left to undo.
    for (CDescriptorBlock& block : m_index) {
      if (m_bCreated || tarn::index::HasBlockChecksum(block.GetHeader())) block.WriteWithChecksum();
      else block.Write();
    }
  }
  m_index.clear();
  m_records = FullRecords();
  m_bCreated = 0;
  const int closed = FromMedia(m_media.Close());
  if (records != TARN_OK) return Fail(why);
  return closed;
}


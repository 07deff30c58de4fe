#include "archive/structure/tarn_find_file.h"

#include <cstring>

#include "archive/format/result_codes.h"
#include "archive/structure/record_store.h"
#include "archive/structure/tarn_archive.h"
#include "support/entry_name_rules.h"

using tarn::structure::RecordStore;

// Names are compared within their field.
static_assert(ENTRY_NAME_SIZE == kEntryNameMax + 1);

CTarnFindFile::CTarnFindFile() : m_pArchive(nullptr) { InitData(); }

CTarnFindFile::CTarnFindFile(CTarnArchive* archive) : m_pArchive(archive) { InitData(); }

CTarnFindFile::~CTarnFindFile() = default;

void CTarnFindFile::InitData() {
  std::memset(m_szFoundName, 0, sizeof(m_szFoundName));
  m_dwFoundId = 0;
  m_bFoundSub = 0;
  m_dwFoundSize = 0;
  std::memset(m_szPattern, 0, sizeof(m_szPattern));
  m_dwBlockNumber = 0;
  m_bNextSlot = 0;
  m_llBlockPosition = FIRST_BLOCK_POSITION;
  std::memset(m_abBlock, 0, sizeof(m_abBlock));
  std::memset(&m_entry, 0, sizeof(m_entry));
  m_bMatchAll = 0;
}

int CTarnFindFile::SetArchive(CTarnArchive* archive) {
  if (!archive) return TARN_ERR_OPEN;
  m_pArchive = archive;
  return TARN_OK;
}

int CTarnFindFile::FindFirstFileA(const char* name) {
  if (!m_pArchive) return TARN_ERR_OPEN;
  if (!m_pArchive->IsOpen()) return TARN_ERR_NOT_OPEN;
  InitData();
  if (!name || name[0] == '\0' || std::strcmp(name, "*.*") == 0) {
    m_bMatchAll = 1;
  } else {
    // No entry name is longer than its field allows, so such a name
    // matches nothing.
    if (strnlen(name, ENTRY_NAME_SIZE) > ENTRY_NAME_MAX) {
      m_llBlockPosition = 0;
      return TARN_ERR_NO_MORE_ENTRIES;
    }
    std::strcpy(m_szPattern, name);
  }
  return Scan();
}

int CTarnFindFile::FindNextFileA() {
  if (!m_pArchive) return TARN_ERR_OPEN;
  if (!m_pArchive->IsOpen()) return TARN_ERR_NOT_OPEN;
  return Scan();
}

int CTarnFindFile::Scan() {
  for (;;) {
    if (m_llBlockPosition == 0) return TARN_ERR_NO_MORE_ENTRIES;
    // The chain on disk was checked against the index when the archive was
    // opened; never walking further than the index keeps a chain damaged
    // since then from looping.
    if (m_dwBlockNumber >= m_pArchive->GetBlockCount()) {
      m_llBlockPosition = 0;
      return TARN_ERR_NO_MORE_ENTRIES;
    }
    // A short read at the end of a container leaves zeros, not old data.
    // The block is where the index found it: an archive position, or an
    // offset into a packed chain.
    std::memset(m_abBlock, 0, sizeof(m_abBlock));
    const int64_t at = m_pArchive->GetBlock(m_dwBlockNumber).GetPosition();
    int result = m_pArchive->ReadIndex(at, reinterpret_cast<char*>(m_abBlock), sizeof(m_abBlock));
    if (result != TARN_OK) return result;
    DESCRIPTOR_BLOCK_HEADER header;
    std::memcpy(&header, m_abBlock, sizeof(header));
    unsigned used = header.bUsed < DESCRIPTORS_PER_BLOCK ? header.bUsed : DESCRIPTORS_PER_BLOCK;
    const RecordStore& records = m_pArchive->Records();
    while (m_bNextSlot < used) {
      unsigned s = m_bNextSlot;
      DESCRIPTOR slot;
      std::memcpy(&slot, m_abBlock + DESCRIPTOR_BLOCK_HEADER_SIZE + DESCRIPTOR_SIZE * s, sizeof(slot));
      if (slot.dwType == records.EntryType()) {
        // Where the store keeps it; one missing there is damage.
        result = records.Find(*m_pArchive, m_dwBlockNumber, static_cast<unsigned char>(s), slot, m_entry);
        if (result != TARN_OK) return result;
        if (m_bMatchAll || EntryNamesMatch(m_szPattern, m_entry.szFileName)) {
          size_t length = strnlen(m_entry.szFileName, ENTRY_NAME_MAX);
          std::memcpy(m_szFoundName, m_entry.szFileName, length);
          std::memset(m_szFoundName + length, 0, sizeof(m_szFoundName) - length);
          m_dwFoundId = m_dwBlockNumber;
          m_bFoundSub = static_cast<unsigned char>(s);
          m_dwFoundSize = m_entry.dwFileSize;
          m_bNextSlot = static_cast<unsigned char>(s + 1);
          return TARN_OK;
        }
      }
      m_bNextSlot = static_cast<unsigned char>(s + 1);
    }
    m_llBlockPosition = header.llNextBlock;
    ++m_dwBlockNumber;
    m_bNextSlot = 0;
  }
}

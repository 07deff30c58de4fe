#pragma once
// The records of an archive with compact records, in memory: one
// LONG_FILE_DATA per file entry, found by the entry's slot, and their table
// as the catalogue stores it (catalogue_records.h gives the encoding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/format/descriptor_records.h"
#include "archive/format/file_entry_records.h"

namespace tarn {
class Status;
}  // namespace tarn

// The slot number the catalogue keys an entry by.
constexpr uint32_t CatalogueSlot(uint32_t id, unsigned char sub) { return id * DESCRIPTORS_PER_BLOCK + sub; }

class CEntryCatalogue {
 public:
  // The record of the entry in slot; null when the catalogue has none.
  const LONG_FILE_DATA* Find(uint32_t slot) const;
  // Records (or replaces) the entry in slot. The name is taken up to its
  // NUL and at most ENTRY_NAME_MAX bytes; the rest of the field reads as
  // zeros afterwards. Slots usually arrive in increasing order.
  void Set(uint32_t slot, const LONG_FILE_DATA& record);
  // False when the catalogue has no entry in slot.
  bool Remove(uint32_t slot);
  uint32_t Count() const { return static_cast<uint32_t>(m_entries.size()); }
  void Clear() { m_entries.clear(); }

  // The table of every entry, in slot order.
  std::vector<uint8_t> EncodeTable() const;
  // Replaces the entries by the count entries of the size-byte table, each
  // slot below slotLimit. False when the table is damaged (it ends inside an
  // entry or holds bytes after the last, a varint is too long or too wide,
  // a slot is at or past slotLimit, a time flag is unknown, a name is too
  // long, shares more than the previous name holds or contains a NUL):
  // problem then says what and at which entry, and the catalogue is empty.
  bool DecodeTable(const uint8_t* table, size_t size, uint32_t count, uint32_t slotLimit, std::string& problem);

 private:
  // Empties the catalogue and hands failure's text out: false.
  bool Refuse(const tarn::Status& failure, std::string& problem);
  struct Entry {
    uint32_t slot;
    LONG_FILE_DATA record;
  };
  std::vector<Entry> m_entries;  // increasing slots
};

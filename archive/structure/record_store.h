#pragma once
// Where an open archive keeps the record (LONG_FILE_DATA) of each file entry
// and how an entry's bytes are reached. The archive picks its store once: at
// open from the format version, at create from SetCompactRecords. The
// descriptor, archive and search classes ask the store and never the
// version:
// - full records (version 1.0, full_record_store.h): the record starts the
//   entry's own data, its blocks follow;
// - the entry catalogue (version 1.1, catalogue_store.h): the entry's data
//   holds its blocks alone, the records are in the catalogue, the archive's
//   last descriptor.
// Records are reached by the entry's slot (id, sub); in slot order, the
// chain's order, where the search walks them.
//
// A further store plugs in by deriving from RecordStore. Solid groups, for
// one, where an entry's record says "group G, offset O in the group's
// decoded bytes, size S": its RecordFormat gives a version and an entry
// type of its own and a record size of 0; Load reads its table of groups
// at open and WriteAtClose writes it; Find, KeptRecord and Store keep the
// records with their G, O and S; CheckEntry and CheckEntryCount refuse
// what the table does not fit. What it adds is how an entry's bytes are
// reached: here a reader takes the entry's own blocks from RecordSize() on
// (block_frames.h); a solid store gives S bytes from O of group G, decoded
// once for the entries that share it. That is one member more, which the
// two stores here answer with the entry's own blocks. The solid store of
// version 1.2 (solid_store.h) keeps its records in a catalogue as 1.1 does
// and gives G, O and S from its index of groups, built at open (Load):
// SolidGroups(), which the packager's solid reader asks.
#include <cstdint>
#include <memory>
#include <string>

#include "archive/format/descriptor_records.h"
#include "archive/format/file_entry_records.h"

class CTarnArchive;
class CTarnDescriptor;
class SolidIndex;

namespace tarn::structure {

// What a store's archives look like on disk.
struct RecordFormat {
  uint32_t versionMinor;  // the format's minor version of such archives
  uint32_t entryType;     // the descriptor type of their file entries
  // The type of the chain's last slot when that is the store's own (as the
  // catalogue is); entryType when the last slot is like any other.
  uint32_t lastSlotType;
  uint32_t recordSize;       // bytes of an entry's data before its first block
  bool framesNeedChecksums;  // every block frame carries a checksum
  // An entry whose Store failed keeps the record it was given (its Close
  // stores it again); otherwise it keeps what the store holds.
  bool retriesAtClose;
  // A further descriptor type the store's archives hold anywhere but as the
  // chain's last slot (solid groups); DESCRIPTOR_TYPE_DELETED: none.
  uint32_t otherSlotType = DESCRIPTOR_TYPE_DELETED;
};

class RecordStore {
 public:
  constexpr explicit RecordStore(const RecordFormat& format) : m_format(format) {}
  virtual ~RecordStore() = default;

  uint32_t VersionMinor() const { return m_format.versionMinor; }
  uint32_t EntryType() const { return m_format.entryType; }
  uint32_t RecordSize() const { return m_format.recordSize; }
  bool FramesNeedChecksums() const { return m_format.framesNeedChecksums; }
  bool RetriesAtClose() const { return m_format.retriesAtClose; }
  // A slot type the version holds (last: the chain's last slot), and where
  // an unknown one was found ("there", "as its last").
  bool IsKnownSlotType(uint32_t type, bool last) const {
    return type == DESCRIPTOR_TYPE_DELETED || type == (last ? m_format.lastSlotType : m_format.entryType) ||
           (!last && type == m_format.otherSlotType);
  }
  const char* SlotPlace(bool last) const {
    return last && m_format.lastSlotType != m_format.entryType ? "as its last" : "there";
  }

  // At open, after the index: what the store keeps apart from the entries.
  // TARN_ERR_DAMAGED_INDEX with damage saying what is damaged, or the
  // failed read's result.
  virtual int Load(CTarnArchive& archive, std::string& damage) = 0;
  // At the Close of an archive this object created: what the store still
  // has to write. A failure's text is the archive's (CTarnArchive::Report).
  virtual int WriteAtClose(CTarnArchive& archive) = 0;

  // The record of the file entry in slot (id, sub), whose descriptor is
  // slot: TARN_ERR_DAMAGED_INDEX when the store has none or it fails its
  // checksum, else the read's result.
  virtual int Find(CTarnArchive& archive, uint32_t id, unsigned char sub, const DESCRIPTOR& slot,
                   LONG_FILE_DATA& record) const = 0;
  // The record kept apart from the entry's data; null when the store keeps
  // none there.
  virtual const LONG_FILE_DATA* KeptRecord(uint32_t /*id*/, unsigned char /*sub*/) const { return nullptr; }
  // Records kept apart from the entries' data.
  virtual uint32_t Count() const { return 0; }

  // Stores or replaces the record of the open entry; slot is its descriptor
  // as the entry's Close writes it back. The entry's data pointer is kept.
  // These give the result the entry's member returns; a failure's text is
  // the archive's (CTarnArchive::Report).
  virtual int Store(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR& slot, const LONG_FILE_DATA& record) = 0;
  // What the entry's Close still writes of its record.
  virtual int StoreAtClose(CTarnArchive& archive, CTarnDescriptor& entry, DESCRIPTOR& slot,
                           const LONG_FILE_DATA& record) = 0;
  // The entry (its data pointer at 0) is being deleted.
  virtual int Forget(CTarnArchive& archive, CTarnDescriptor& entry, const LONG_FILE_DATA& record) = 0;

  // Checks at open. What is wrong with the file entry in (id, sub), after
  // the slot's name; null when nothing is.
  virtual const char* CheckEntry(uint32_t /*id*/, unsigned char /*sub*/) const { return nullptr; }
  // What is wrong when the chain holds entries file entries; empty when
  // nothing is.
  virtual std::string CheckEntryCount(uint32_t /*entries*/) const { return {}; }

  // The solid groups of an opened archive of version 1.2 (solid_index.h),
  // where its entries' bytes are; null for every other store.
  virtual const SolidIndex* SolidGroups() const { return nullptr; }

 private:
  RecordFormat m_format;
};

// The store of archives with full records: one for all, it keeps nothing.
std::shared_ptr<RecordStore> FullRecords();
// The store an opened archive of version minor reads its records with.
std::shared_ptr<RecordStore> RecordStoreForVersion(uint32_t minor);

}  // namespace tarn::structure

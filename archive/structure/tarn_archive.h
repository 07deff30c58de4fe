#pragma once
// The archive object: owns the media, keeps an index of every descriptor
// block header, resolves descriptor identifiers without I/O, and on archives
// it created hands out new descriptors. The blocks and slots lie on the
// media or, in an archive of version 1.3, in the packed chain it holds in
// memory (packed_index_records.h); ReadIndex and WriteIndex reach either.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/archive_header.h"
#include "archive/format/catalogue_records.h"
#include "archive/format/descriptor_records.h"
#include "archive/format/tarn_api.h"
#include "archive/media/archive_media.h"
#include "archive/structure/descriptor_block.h"
#include "archive/structure/record_store.h"
#include "base/status_keeper.h"

class CTarnDescriptor;

class TARN_API CTarnArchive : public tarn::StatusKeeper {
 public:
  CTarnArchive();
  virtual ~CTarnArchive();

  // Reading side.
  int OpenArchiveFile(const char* path, int readOnly);
  // Opens the archive at path, read-only, as opened already holds it open:
  // the two share opened's entry catalogue (read-only, in one copy however
  // many share it) and this open trusts the checks opened made. Several
  // threads' objects may share one catalogue; opened must stay open while
  // they do.
  // (It asks opened's prompt.)
  int OpenSharingCatalogue(const char* path, const CTarnArchive& opened);
  // Who answers the volume questions of the archives opened from now on
  // (not owned; null, the default: they are declined).
  void SetPrompt(tarn::platform::Prompt* prompt) { m_media.SetPrompt(prompt); }
  int IsOpen();
  int IsReadOnly();
  int GetDescriptorOffset(uint32_t id, unsigned char sub, int64_t& position);
  int Close();
  int RawRead(int64_t position, char* buffer, uint32_t length);
  int RawWrite(int64_t position, const char* data, uint32_t length);
  // Bytes of the chain of descriptor blocks at the position of a block or a
  // slot (CDescriptorBlock::SlotPosition, GetDescriptorOffset): archive
  // positions on the media, or offsets into the packed chain. Every read
  // and write of a block or a slot goes through these.
  int ReadIndex(int64_t position, char* buffer, uint32_t length);
  int WriteIndex(int64_t position, const char* data, uint32_t length);
  // Where a block appended to the chain goes.
  int64_t IndexEnd() const;
  int ReadArchiveHeader(ARCHIVE_HEADER* header);
  int WriteArchiveHeader(ARCHIVE_HEADER* header);

  // Writing side.
  // A package (AHF_SELF_EXTRACTOR) is created on the image given, or on
  // one built from the running program's stub resource (CArchiveMedia::CreateBasic).
  int CreateArchive(const char* path, ARCHIVE_HEADER* header, const PackageImage& image);
  int CreateArchive(const char* path, ARCHIVE_HEADER* header, unsigned int resourceId);
  int CreateArchive(const char* path, ARCHIVE_HEADER* header);
  int CreateNewDescriptor(uint32_t& id, unsigned char& sub, int64_t& position, DESCRIPTOR* record);
  int SetExeVersionInformation(EXE_VERSION_INFO* info);
  // Compact records (format version 1.1, catalogue_records.h) for the
  // archives CreateArchive makes from now on: every file entry's record
  // goes into the entry catalogue, which Close writes as the last
  // descriptor, its blocks coded by writer. Off by default.
  void SetCompactRecords(bool compact, const tarn_codec::BlockWriter& writer = {});
  // Solid groups (format version 1.2, solid_group_records.h; compact
  // records with them) for the archives CreateArchive makes from now on,
  // when compact records are on too.
  void SetSolidGroups(bool solid) { m_bSolidGroups = solid; }
  // Readers that decode solid groups say so before opening; every other
  // reader refuses a version 1.2 archive at open (TARN_ERR_HEADER_VERSION).
  void AcceptSolidGroups(bool accept) { m_bAcceptSolid = accept; }
  // Archives CreateArchive makes with solid groups from now on keep their
  // chain packed in one record written at Close (format version 1.3).
  void SetPackedIndex(bool packed) { m_bPackIndex = packed; }
  // 1 when the open archive keeps its chain packed.
  int HasPackedIndex() const { return m_bPacked ? 1 : 0; }
  // Bytes of the open archive's packed record (header and stream); 0 for
  // an archive whose chain is not packed, or one still being created.
  uint32_t GetPackedIndexSize() const { return m_packedSize; }
  // The entry catalogue's header and table as the open archive's packed
  // index holds them (its catalogue's slot has no data of its own); null
  // for an archive whose catalogue is its descriptor's data.
  const std::vector<uint8_t>* PackedCatalogue() const { return m_bPacked ? &m_packedCatalogue : nullptr; }
  // The catalogue's bytes for the packed index that Close writes (an
  // archive created with a packed chain).
  void SetPackedCatalogue(std::vector<uint8_t> bytes) { m_packedCatalogue = std::move(bytes); }
  // 1 when the open archive holds solid groups (Records().SolidGroups()).
  int HasSolidGroups() const { return m_records->SolidGroups() ? 1 : 0; }
  // Where the open archive keeps its entries' records (record_store.h).
  tarn::structure::RecordStore& Records() const { return *m_records; }
  // 1 when the open archive keeps its records in a catalogue.
  int HasCompactRecords() const { return m_records->EntryType() == DESCRIPTOR_TYPE_COMPACT_FILE ? 1 : 0; }
  // The record the store keeps apart from the entry (id, sub); null when it
  // holds none (an archive with full records, or a damaged one).
  const LONG_FILE_DATA* FindCompactRecord(uint32_t id, unsigned char sub) const {
    return m_records->KeptRecord(id, sub);
  }
  // Entries the catalogue holds (0 for an archive without one).
  uint32_t GetCatalogueCount() const { return m_records->Count(); }
  // A failure of the archive's own code turned into its result, kept (its
  // words after the archive's path) as the last failure.
  int Report(const tarn::Status& status);
  int Report(int code, const char* what) { return Fail(code, m_media.GetPath().c_str(), what); }

  // After a call that did not return 0: what failed and where, in the
  // media's words or the archive's own: the words of LastStatus().
  const std::string& GetErrorText() const { return m_status.Message(); }
  // The last failed call's outcome: its code, words and facts. A caller
  // takes it as the why of a result of the same code.
  const tarn::Status& LastStatus() const { return m_status; }

  // Blocks in the index (the chain as opened or written so far).
  uint32_t GetBlockCount() const { return static_cast<uint32_t>(m_index.size()); }
  // Block i of the index; i must be below GetBlockCount().
  const CDescriptorBlock& GetBlock(uint32_t i) const { return m_index[i]; }
  // One past the highest position written through this object's media.
  int64_t GetEndPosition() const;
  // The archive's length where the media knows it without further I/O; -1.
  int64_t GetKnownLength() const { return m_media.GetKnownLength(); }
  // What was found when the last open gave TARN_ERR_DAMAGED_INDEX; empty
  // otherwise.
  const std::string& GetDamage() const { return m_damage; }

 protected:
  void InitData();
  int CreateInitialDescriptorBlock();
  // The record store the next created archive keeps, with the media told
  // its version.
  std::shared_ptr<tarn::structure::RecordStore> NewRecordStore();
  // The archive part of a create, after the media's: created is its result.
  int StartCreatedArchive(const char* path, int created, std::shared_ptr<tarn::structure::RecordStore> records);
  int UpdateSubHeader();
  // The sub-header read, given the chain's place and the last block's use,
  // and written back.
  int WriteSubHeader(uint32_t blockCount, int64_t lastBlockPosition, int64_t dataEnd);
  // The media open, the index built: TARN_OK with the sub-header read.
  int OpenIndex(const char* path, int readOnly);
  int BuildIndex(uint32_t blockCount);
  // The packed record the sub-header names read, checked and unpacked, then
  // its chain walked as BuildIndex walks one on the media.
  int OpenPackedIndex(const SUB_HEADER& sub);
  int BuildPackedIndex(uint32_t blockCount);
  // At the Close of an archive created with a packed chain: the record
  // appended, then the sub-header that names it.
  int WritePackedIndex();
  void ForgetPackedIndex();
  // Checks every slot against the version, the record store and the other
  // slots (tarn_archive_check.cpp).
  int CheckSlots();
  int Damaged(const std::string& what);
  // An archive whose records cannot be read does not stay open with none.
  int Unreadable(int result, const char* what) {
    Close();
    return Fail(result, m_media.GetPath().c_str(), what);
  }
  // A failure of the media passed on as result: the media's words and facts.
  int FromMedia(int result);

  CArchiveMedia m_media;
  std::vector<CDescriptorBlock> m_index;
  // Never null; shared read-only by archives opened with
  // OpenSharingCatalogue, so changed only by the archive that writes it.
  std::shared_ptr<tarn::structure::RecordStore> m_records;
  // The store CreateArchive makes for a new archive (SetCompactRecords).
  std::shared_ptr<tarn::structure::RecordStore> (*m_newRecords)(const tarn_codec::BlockWriter&) = nullptr;
  tarn_codec::BlockWriter m_catalogueWriter;
  bool m_bSolidGroups = false;
  bool m_bAcceptSolid = false;
  bool m_bPackIndex = false;
  // The open archive's chain is m_chain, not on the media.
  bool m_bPacked = false;
  std::vector<uint8_t> m_chain;
  std::vector<uint8_t> m_packedCatalogue;
  uint32_t m_packedSize = 0;
  int64_t m_packedPosition = 0;
  // Set only by CreateArchive: new descriptors go at the media's end
  // position, which is known only for archives written by this object.
  int m_bCreated;
  std::string m_damage;
};

#pragma once
// In-memory image of one descriptor block header. Copied by value into the
// archive's index; the media or archive it lies on is not owned.
#include <cstdint>

#include "archive/format/descriptor_records.h"
#include "archive/format/tarn_api.h"

class CArchiveMedia;
class CTarnArchive;

class TARN_API CDescriptorBlock {
 public:
  // create == 0: reads the header at position. create != 0: appends an empty
  // block at the media's end position (position is ignored). A failed read
  // or write is thrown as the media's int result (the library's own code
  // uses the form below and throws nothing).
  CDescriptorBlock(CArchiveMedia* media, int64_t position, int create);
  // The same, with the media's result in result instead of a throw.
  CDescriptorBlock(CArchiveMedia* media, int64_t position, int create, int& result);
  // A block of archive's chain, read and written through its index
  // accessors (CTarnArchive::ReadIndex): at an archive position, or at an
  // offset into a packed chain. The archive's own blocks are made so.
  CDescriptorBlock(CTarnArchive* archive, int64_t position, int create, int& result);
  virtual ~CDescriptorBlock();

  int Read();
  int Write();
  // Writes the header with the checksum of the slots as they lie on disk
  // (index_checksums.h), or where the archive keeps them.
  int WriteWithChecksum();
  // Hands out the next slot: sub and its position come back. A full block
  // returns 0 with sub >= 128 and writes nothing.
  int ReserveNextDescriptor(unsigned char& sub, int64_t& position);
  int SetNextBlock(int64_t position);

  int64_t GetPosition() const { return m_llPosition; }
  int64_t GetNextBlock() const { return m_header.llNextBlock; }
  // Slots handed out; a damaged header may claim more than a block holds.
  unsigned GetUsed() const { return m_header.bUsed; }
  const DESCRIPTOR_BLOCK_HEADER& GetHeader() const { return m_header; }
  // Position of slot sub (no range check).
  int64_t SlotPosition(unsigned sub) const {
    return m_llPosition + DESCRIPTOR_BLOCK_HEADER_SIZE + int64_t{DESCRIPTOR_SIZE} * sub;
  }

 protected:
  void InitData();

 private:
  void Construct(int64_t position, int create, int& result);

  int64_t m_llPosition;
  CArchiveMedia* m_pMedia;
  CTarnArchive* m_pArchive;  // when set, the bytes are the archive's index, not the media's
  DESCRIPTOR_BLOCK_HEADER m_header;
};

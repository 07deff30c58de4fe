#pragma once
// A file entry: a descriptor whose data holds the file's contents in stored
// or compressed blocks, and whose LONG_FILE_DATA record is kept where the
// archive's record store (record_store.h) keeps it: before the blocks (full
// records) or in the archive's entry catalogue (compact records).
#include <cstdint>

#include "archive/compression/block_methods.h"
#include "archive/compression/compressor.h"
#include "archive/format/file_entry_records.h"
#include "archive/format/tarn_api.h"
#include "archive/structure/block_frames.h"
#include "archive/structure/tarn_descriptor.h"
#include "archive/structure/tarn_find_file.h"

class TARN_API CLongFileDescriptor : public CTarnDescriptor {
 public:
  CLongFileDescriptor();
  explicit CLongFileDescriptor(CTarnArchive* archive);
  ~CLongFileDescriptor() override;

  CLongFileDescriptor(const CLongFileDescriptor&) = delete;
  CLongFileDescriptor& operator=(const CLongFileDescriptor&) = delete;

  // Writing: a new entry named name (at most 255 characters), open for
  // writing with its file pointer at 0; then one call per block. The entry
  // is of the kind the archive's record store keeps.
  int Create(const char* name);
  int WriteCompressedBlock(const void* bytes, uint32_t length);
  // Appends a frame prepared elsewhere: compressed flag, the bytes that
  // follow the frame, and the checksum of the block's file bytes.
  int WritePreparedBlock(uint32_t compressed, const void* stored, uint32_t storedSize, uint32_t checksum);

  int Open(uint32_t id, unsigned char sub);
  int Open(const char* name);
  int GetFileInfo(LONG_FILE_DATA* record);
  int SetFileInfo(LONG_FILE_DATA* record);
  int GetFilePointer(uint32_t& value);
  int SetFilePointer(uint32_t value);
  int GetFileDataSize(uint32_t& value);
  // Reads the block at the file pointer into buffer (capacity bytes);
  // length receives its decoded length. A block whose frame carries a
  // checksum that its bytes do not match is refused with TARN_ERR_BAD_BLOCK.
  int ReadCompressedBlock(void* buffer, uint32_t capacity, uint32_t& length);
  // The same with a limit for each kind of block (buffer holds at least
  // limits.Largest() bytes): a block that would decode past its kind's
  // limit is refused with TARN_ERR_BAD_BLOCK.
  int ReadCompressedBlock(void* buffer, const tarn_codec::BlockLimits& limits, uint32_t& length);
  int Close();
  int Delete();
  // Bytes of the entry's data before its first block: LONG_FILE_DATA_SIZE
  // for a full record, 0 for a compact entry.
  uint32_t GetRecordSize() const { return m_dwRecordSize; }

  // 1 when the scratch buffer holds at least n + 2048 bytes, 0 when memory
  // runs out.
  int InitScratchBuffer(uint32_t n);
  void FreeScratchBuffer();

 protected:
  void InitFileData();

  LONG_FILE_DATA m_fileData;
  uint32_t m_dwRecordSize;
  unsigned char* m_pScratch;
  uint32_t m_dwScratchSize;
  CCompressor m_compressor;
  CTarnFindFile m_search;
};

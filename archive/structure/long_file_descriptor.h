#pragma once
// A file entry: a descriptor whose data is a LONG_FILE_DATA record followed
// by the file's contents in stored or compressed blocks.
#include <cstdint>

#include "archive/compression/block_methods.h"
#include "archive/compression/compressor.h"
#include "archive/format/file_entry_records.h"
#include "archive/format/tarn_api.h"
#include "archive/structure/tarn_descriptor.h"
#include "archive/structure/tarn_find_file.h"

// Room a block coder gets beyond the block itself.
constexpr uint32_t BLOCK_CODER_SLACK = 2048;

// What one block's frame carries: the coded bytes when coding made the block
// shorter, else the source bytes unchanged, and the checksum of the source.
struct BlockFrameContent {
  uint32_t dwCompressed = 0;
  const void* pStored = nullptr;
  uint32_t dwStoredSize = 0;
  uint32_t dwChecksum = 0;
};

// The one place that decides a block's frame, for the file entry's own
// writer and for blocks prepared on other threads alike: codes length bytes
// of source with writer's coder (the format's standard one when it has
// none) into scratch, which holds at least length + BLOCK_CODER_SLACK bytes.
// pStored then points into scratch or at source. TARN_OK or
// TARN_ERR_COMPRESS.
int PrepareBlockFrame(const tarn_codec::BlockWriter& writer, const void* source, uint32_t length, void* scratch,
                      BlockFrameContent& frame);

class TARN_API CLongFileDescriptor : public CTarnDescriptor {
 public:
  CLongFileDescriptor();
  explicit CLongFileDescriptor(CTarnArchive* archive);
  ~CLongFileDescriptor() override;

  CLongFileDescriptor(const CLongFileDescriptor&) = delete;
  CLongFileDescriptor& operator=(const CLongFileDescriptor&) = delete;

  // Writing: a new entry named name (at most 255 characters), open for
  // writing with its file pointer at 0; then one call per block.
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
  int Close();
  int Delete();

  // 1 when the scratch buffer holds at least n + 2048 bytes, 0 when memory
  // runs out.
  int InitScratchBuffer(uint32_t n);
  void FreeScratchBuffer();

 protected:
  void InitFileData();

  LONG_FILE_DATA m_fileData;
  unsigned char* m_pScratch;
  uint32_t m_dwScratchSize;
  CCompressor m_compressor;
  CTarnFindFile m_search;
};

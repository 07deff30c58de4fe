#pragma once
// Reads the files to be added ahead of the packager and compresses their
// blocks on worker threads, handing them back strictly in order, so that
// one thread writes the archive exactly as it would have alone. Blocks
// travel in chunks of many blocks (one read, one hand-off to a worker, one
// hand-back), so the threads meet once per chunk, not once per 16 KiB
// block. At most a fixed number of chunks are in flight: memory does not
// grow with the length of a file.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/file_entry_records.h"
#include "packager/stored_file_facts.h"
#include "platform/sync.h"

// What the packager writes for one block: the frame's fields and the bytes
// that follow it (compressed stream with its tag, or the source unchanged).
struct PreparedBlock {
  uint32_t dwCompressed = 0;
  std::vector<unsigned char> bytes;
  uint32_t dwSourceLength = 0;
  uint32_t dwChecksum = 0;  // of the source bytes, for the frame
};

// Facts of a source file, read when it was opened.
using PreparedFile = SourceFacts;

class CBlockPipeline {
 public:
  // jobs worker threads (at least 1). window: blocks in flight at most,
  // handed over one at a time; 0 picks chunks of kChunkBlocks blocks, two
  // chunks per job. Blocks are cut and coded as writer says (the format's
  // standard writer on 16 KiB blocks by default).
  explicit CBlockPipeline(int jobs, size_t window = 0, tarn_codec::BlockWriter writer = {});
  static constexpr size_t kChunkBlocks = 64;
  ~CBlockPipeline();
  CBlockPipeline(const CBlockPipeline&) = delete;
  CBlockPipeline& operator=(const CBlockPipeline&) = delete;

  // Starts reading the files, in this order.
  void Start(const std::vector<std::string>& paths);

  // The next file: TARN_OK with its facts, TARN_ERR_SOURCE_OPEN when it
  // could not be opened, TARN_ERR_BAD_ARGUMENT when path is not the next
  // file given to Start (or none is left).
  int NextFile(const char* path, PreparedFile& file);
  // The next block of the current file: TARN_OK, or TARN_ERR_READ when the
  // source could not be read in full (no more blocks of it follow).
  int NextBlock(PreparedBlock& block);
  // Drops what is left of the current file.
  void SkipRestOfFile();

 private:
  struct Item;
  void ReadAll();
  void Work();
  // Waits until the front item is done (or none will come); null then.
  // Called with m_lock held.
  Item* WaitFront();
  // Drops the front item; called with m_lock held.
  void PopFrontLocked();
  // The front item is done: wakes the consumer. Called with m_lock held.
  void AnnounceIfFront(const Item* item);

  std::vector<std::string> m_paths;
  size_t m_nextPath = 0;
  size_t m_chunkBlocks;
  size_t m_window;  // chunks
  int m_jobs;
  tarn_codec::BlockWriter m_writer;
  tarn::platform::Mutex m_lock;
  tarn::platform::Condition m_changed;  // the consumer: the front item got done
  tarn::platform::Condition m_work;     // workers: a chunk to compress
  tarn::platform::Condition m_room;     // the reader: the window has room
  std::deque<std::shared_ptr<Item>> m_items;    // in archive order
  std::deque<std::shared_ptr<Item>> m_pending;  // chunks waiting for a worker
  size_t m_inFlight = 0;
  bool m_stop = false;
  bool m_readerDone = false;
  tarn::platform::Thread m_reader;
  std::vector<std::unique_ptr<tarn::platform::Thread>> m_workers;
};

#pragma once
// Decodes the blocks of large entries on worker threads while one thread
// reads them from the archive and another takes them back strictly in order:
// a single large file extracts on as many cores as the pool has. Blocks
// travel in batches (one hand-off per batch, not per block), and at most a
// fixed number of batches of one entry are in flight, so memory does not
// grow with the entry's length. One pool serves any number of extracting
// threads at once.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/structure/long_file_descriptor.h"
#include "platform/sync.h"

// Takes an entry's decoded blocks in order, a run at a time: count blocks
// of lengths[i] bytes, back to back at bytes. False when it wants no more,
// with taken set to the blocks of the run it did take.
class CDecodedBlockSink {
 public:
  virtual ~CDecodedBlockSink() = default;
  virtual bool Take(const unsigned char* bytes, const uint32_t* lengths, size_t count, size_t& taken) = 0;
};

class CBlockDecodePool {
 public:
  // threads decoding threads (at least 1).
  explicit CBlockDecodePool(int threads);
  // Virtual, as DecodeEntry: a packager calls them through a pointer, so a
  // program that sets no pool (the stub) links none of this.
  virtual ~CBlockDecodePool();
  CBlockDecodePool(const CBlockDecodePool&) = delete;
  CBlockDecodePool& operator=(const CBlockDecodePool&) = delete;

  // Reads entry's blocks from its file pointer (on a thread of its own, so
  // that reading and writing overlap) and hands them to sink decoded, in
  // order, on the calling thread, until sink declines one: TARN_OK, the
  // entry's file pointer after the last block sink took.
  // A block that cannot be read or decoded before that ends it with the
  // result ReadBlockFrame would give for it (TARN_ERR_BAD_BLOCK when the
  // blocks run out first); the entry's file pointer is left anywhere.
  virtual int DecodeEntry(CLongFileDescriptor& entry, const tarn_codec::BlockLimits& limits, CDecodedBlockSink& sink);

  // Frames per batch, and batches of one entry in flight per thread.
  static constexpr size_t kBatchFrames = 16;
  static constexpr size_t kBatchesPerThread = 2;

 private:
  struct Batch;
  struct EntryRun;
  void Work();
  void Decode(Batch& batch);
  // The reading thread of one entry: batches in order, a window ahead.
  void ReadAhead(EntryRun& run);
  // The caller's side: the next batch once decoded; its blocks to sink.
  std::shared_ptr<Batch> TakeFront(EntryRun& run);
  int TakeAll(EntryRun& run, CDecodedBlockSink& sink);

  size_t m_window;  // batches of one entry in flight
  tarn::platform::Mutex m_lock;
  tarn::platform::Condition m_work;  // workers: a batch to decode
  tarn::platform::Condition m_done;  // readers: a batch was decoded
  std::deque<std::shared_ptr<Batch>> m_pending;
  bool m_stop = false;
  std::vector<std::unique_ptr<tarn::platform::Thread>> m_workers;
};

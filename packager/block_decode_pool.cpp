#include "packager/block_decode_pool.h"

#include <algorithm>

#include "archive/format/file_entry_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_frames.h"

struct CBlockDecodePool::Batch {
  tarn_codec::BlockLimits limits;
  std::vector<DATA_BLOCK_HEADER> headers;
  int64_t start = 0;                   // the data pointer before the first frame
  std::vector<int64_t> ends;           // and after each frame
  std::vector<unsigned char> stored;   // the frames' bytes, back to back
  std::unique_ptr<unsigned char[]> decoded;  // the frames' blocks back to back (not cleared)
  size_t decodedRoom = 0;
  std::vector<uint32_t> lengths;       // decoded length of each frame that decoded
  int readResult = TARN_OK;            // why reading stopped after the frames
  int decodeResult = TARN_OK;          // of the frame after the last that decoded
  bool done = false;

  // Ready for the next frames, its buffers kept: a fresh megabyte per batch
  // would cost the system a page fault for every page of it.
  void Reuse() {
    headers.clear();
    ends.clear();
    stored.clear();
    lengths.clear();
    readResult = decodeResult = TARN_OK;
    done = false;
  }
};

namespace {

// Reads up to kBatchFrames frames at the entry's data pointer; a failure
// ends the batch and is kept for the frame where it happened.
void ReadBatch(CLongFileDescriptor& entry, size_t frames, tarn_codec::BlockLimits limits, std::vector<DATA_BLOCK_HEADER>& headers,
               std::vector<int64_t>& ends, std::vector<unsigned char>& stored, int& readResult) {
  const uint32_t compressedRoom = limits.Largest() + BLOCK_CODER_SLACK;
  int64_t end = 0;
  for (size_t i = 0; i < frames; ++i) {
    DATA_BLOCK_HEADER header;
    int result = ReadBlockFrameHeader(entry, entry.GetRecordSize(), header);
    // The room the entry's own reader gives a frame's bytes.
    if (result == TARN_OK && header.dwStoredSize > (header.dwCompressed == 1 ? compressedRoom : limits.stored))
      result = TARN_ERR_BAD_BLOCK;
    if (result == TARN_OK) {
      const size_t at = stored.size();
      stored.resize(at + header.dwStoredSize);
      result = header.dwStoredSize ? entry.Read(stored.data() + at, header.dwStoredSize) : TARN_OK;
    }
    if (result == TARN_OK && entry.GetDataPointer(end) != TARN_OK) result = TARN_ERR_NOT_OPEN_ENTRY;
    if (result != TARN_OK) {
      readResult = result;
      return;
    }
    headers.push_back(header);
    ends.push_back(end);
  }
}

}  // namespace

CBlockDecodePool::CBlockDecodePool(int threads)
    : m_window(static_cast<size_t>(std::max(threads, 1)) * kBatchesPerThread) {
  for (int i = 0; i < std::max(threads, 1); ++i) {
    m_workers.push_back(std::make_unique<tarn::platform::Thread>());
    m_workers.back()->Start([](void* self) { static_cast<CBlockDecodePool*>(self)->Work(); }, this);
  }
}

CBlockDecodePool::~CBlockDecodePool() {
  {
    tarn::platform::MutexLock guard(m_lock);
    m_stop = true;
  }
  m_work.NotifyAll();
  for (auto& t : m_workers) t->Join();
}

void CBlockDecodePool::Work() {
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      tarn::platform::MutexLock guard(m_lock);
      while (!m_stop && m_pending.empty()) m_work.Wait(m_lock);
      if (m_stop) return;
      batch = m_pending.front();
      m_pending.pop_front();
    }
    Decode(*batch);
    {
      tarn::platform::MutexLock guard(m_lock);
      batch->done = true;
    }
    // Several readers may wait, each for its own batch.
    m_done.NotifyAll();
  }
}

void CBlockDecodePool::Decode(Batch& batch) {
  const uint32_t room = batch.limits.Largest();
  const size_t needed = batch.headers.size() * room + 1;
  if (batch.decodedRoom < needed) {
    batch.decoded.reset(new unsigned char[needed]);
    batch.decodedRoom = needed;
  }
  batch.lengths.clear();
  size_t storedAt = 0, decodedAt = 0;
  for (const DATA_BLOCK_HEADER& header : batch.headers) {
    uint32_t length = 0;
    unsigned char* out = batch.decoded.get() + decodedAt;
    batch.decodeResult = DecodeBlockFrame(header, batch.stored.data() + storedAt, out, batch.limits, length);
    if (batch.decodeResult != TARN_OK) return;
    batch.lengths.push_back(length);
    storedAt += header.dwStoredSize;
    decodedAt += length;
  }
}

// One entry's batches: read on a thread of their own, decoded by the pool,
// taken back in order by the caller. Guarded by the pool's lock.
struct CBlockDecodePool::EntryRun {
  CBlockDecodePool* pool = nullptr;
  CLongFileDescriptor* entry = nullptr;
  tarn_codec::BlockLimits limits;
  std::deque<std::shared_ptr<Batch>> inFlight;  // in the entry's order
  std::vector<std::shared_ptr<Batch>> spare;
  bool stop = false;                     // the caller wants no more
  int64_t takenEnd = -1;                 // where the last block taken ends
  tarn::platform::Condition room;        // the reader: a batch was taken
};

void CBlockDecodePool::ReadAhead(EntryRun& run) {
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      tarn::platform::MutexLock guard(m_lock);
      while (!run.stop && run.inFlight.size() >= m_window) run.room.Wait(m_lock);
      if (run.stop) return;
      if (!run.spare.empty()) {
        batch = run.spare.back();
        run.spare.pop_back();
      }
    }
    if (batch) batch->Reuse();
    else batch = std::make_shared<Batch>();
    batch->limits = run.limits;
    run.entry->GetDataPointer(batch->start);
    ReadBatch(*run.entry, kBatchFrames, run.limits, batch->headers, batch->ends, batch->stored, batch->readResult);
    {
      tarn::platform::MutexLock guard(m_lock);
      run.inFlight.push_back(batch);
      m_pending.push_back(batch);
    }
    m_work.NotifyOne();
    // Reading stops at the first frame that cannot be had.
    if (batch->readResult != TARN_OK) return;
  }
}

std::shared_ptr<CBlockDecodePool::Batch> CBlockDecodePool::TakeFront(EntryRun& run) {
  std::shared_ptr<Batch> front;
  {
    tarn::platform::MutexLock guard(m_lock);
    while (run.inFlight.empty() || !run.inFlight.front()->done) m_done.Wait(m_lock);
    front = run.inFlight.front();
    run.inFlight.pop_front();
  }
  run.room.NotifyOne();
  return front;
}

int CBlockDecodePool::DecodeEntry(CLongFileDescriptor& entry, const tarn_codec::BlockLimits& limits,
                                  CDecodedBlockSink& sink) {
  EntryRun run;
  run.pool = this;
  run.entry = &entry;
  run.limits = limits;
  tarn::platform::Thread reader;
  if (!reader.Start([](void* r) { static_cast<EntryRun*>(r)->pool->ReadAhead(*static_cast<EntryRun*>(r)); }, &run))
    return TARN_ERR_NO_SCRATCH;
  const int result = TakeAll(run, sink);
  {
    // Batches still queued are decoded and dropped by the workers; the
    // shared pointers keep them alive until then.
    tarn::platform::MutexLock guard(m_lock);
    run.stop = true;
  }
  run.room.NotifyAll();
  reader.Join();
  if (run.takenEnd >= 0) entry.SetDataPointer(run.takenEnd);
  return result;
}

int CBlockDecodePool::TakeAll(EntryRun& run, CDecodedBlockSink& sink) {
  for (;;) {
    const std::shared_ptr<Batch> batch = TakeFront(run);
    size_t taken = 0;
    if (!batch->lengths.empty() &&
        !sink.Take(batch->decoded.get(), batch->lengths.data(), batch->lengths.size(), taken)) {
      run.takenEnd = taken ? batch->ends[taken - 1] : batch->start;
      return TARN_OK;
    }
    if (batch->decodeResult != TARN_OK) return batch->decodeResult;
    if (batch->readResult != TARN_OK) return batch->readResult;
    tarn::platform::MutexLock guard(m_lock);
    run.spare.push_back(batch);
  }
}

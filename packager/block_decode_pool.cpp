#include "packager/block_decode_pool.h"

#include <algorithm>

#include "archive/format/file_entry_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_frames.h"

struct CBlockDecodePool::Batch {
  tarn_codec::BlockLimits limits;
  std::vector<DATA_BLOCK_HEADER> headers;
  std::vector<unsigned char> stored;   // the frames' bytes, back to back
  std::unique_ptr<unsigned char[]> decoded;  // limits.Largest() bytes of room per frame (not cleared)
  std::vector<uint32_t> lengths;       // decoded length of each frame that decoded
  int readResult = TARN_OK;            // why reading stopped after the frames
  int decodeResult = TARN_OK;          // of the frame after the last that decoded
  bool done = false;
};

namespace {

// Reads up to kBatchFrames frames at the entry's data pointer; a failure
// ends the batch and is kept for the frame where it happened.
void ReadBatch(CLongFileDescriptor& entry, size_t frames, tarn_codec::BlockLimits limits, std::vector<DATA_BLOCK_HEADER>& headers,
               std::vector<unsigned char>& stored, int& readResult) {
  const uint32_t compressedRoom = limits.Largest() + BLOCK_CODER_SLACK;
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
    if (result != TARN_OK) {
      readResult = result;
      return;
    }
    headers.push_back(header);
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
  batch.decoded.reset(new unsigned char[batch.headers.size() * room + 1]);
  batch.lengths.clear();
  size_t storedAt = 0;
  for (const DATA_BLOCK_HEADER& header : batch.headers) {
    uint32_t length = 0;
    unsigned char* out = batch.decoded.get() + batch.lengths.size() * room;
    batch.decodeResult = DecodeBlockFrame(header, batch.stored.data() + storedAt, out, batch.limits, length);
    if (batch.decodeResult != TARN_OK) return;
    batch.lengths.push_back(length);
    storedAt += header.dwStoredSize;
  }
}

std::shared_ptr<CBlockDecodePool::Batch> CBlockDecodePool::WaitDone(std::deque<std::shared_ptr<Batch>>& inFlight) {
  std::shared_ptr<Batch> front = inFlight.front();
  inFlight.pop_front();
  tarn::platform::MutexLock guard(m_lock);
  while (!front->done) m_done.Wait(m_lock);
  return front;
}

int CBlockDecodePool::DecodeEntry(CLongFileDescriptor& entry, const tarn_codec::BlockLimits& limits,
                                  CDecodedBlockSink& sink) {
  // Batches still queued when the sink stops are decoded and dropped by
  // the workers; the shared pointers keep them alive until then.
  std::deque<std::shared_ptr<Batch>> inFlight;
  bool readEnded = false;
  for (;;) {
    while (!readEnded && inFlight.size() < m_window) {
      auto batch = std::make_shared<Batch>();
      batch->limits = limits;
      ReadBatch(entry, kBatchFrames, limits, batch->headers, batch->stored, batch->readResult);
      readEnded = batch->readResult != TARN_OK;
      {
        tarn::platform::MutexLock guard(m_lock);
        m_pending.push_back(batch);
      }
      m_work.NotifyOne();
      inFlight.push_back(batch);
    }
    const std::shared_ptr<Batch> batch = WaitDone(inFlight);
    const uint32_t room = limits.Largest();
    for (size_t i = 0; i < batch->lengths.size(); ++i)
      if (!sink.Take(batch->decoded.get() + i * room, batch->lengths[i])) return TARN_OK;
    if (batch->decodeResult != TARN_OK) return batch->decodeResult;
    if (batch->readResult != TARN_OK) return batch->readResult;
  }
}

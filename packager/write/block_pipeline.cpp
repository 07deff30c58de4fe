/*
 * Reads source files on one thread, frames their blocks on several workers and gives the results
 * to one consumer in the original order. The reader queues an item for each file and then one per
 * chunk in m_items; chunks also go to m_pending, where workers take them. Workers may finish in
 * any order, but the consumer looks only at the front of m_items, which restores the sequence. All
 * queues and counters shared between threads are guarded by m_lock. The consumer calls NextFile
 * with the paths in the order given to Start, then NextBlock for that file's blocks.
 */
#include "packager/block_pipeline.h"

#include <algorithm>
#include <cstring>

#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/long_file_descriptor.h"
#include "packager/file_packager.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

// One place in the output order: either a file's opening result and facts, or one chunk of its
// bytes. A chunk sits in m_items and m_pending at once, hence the shared ownership. While done is
// false the worker owns raw and blocks; once it is set under m_lock, they are the consumer's.
struct CBlockPipeline::Item {
  bool isFile = false;
  size_t fileIndex = 0;
  int result = TARN_OK;
  bool done = false;
  PreparedFile file;
  std::vector<PreparedBlock> blocks;  // of a chunk, in order
  size_t next = 0;                    // the consumer's next block
  std::vector<unsigned char> raw;
};

namespace {
// A window given by the caller counts single blocks; with 0, chunks hold kChunkBlocks blocks and
// WindowFor picks the number of chunks: 1 job gives 4, 8 jobs give 16.
size_t ChunkBlocksFor(size_t window) { return window ? 1 : CBlockPipeline::kChunkBlocks; }
size_t WindowFor(int jobs, size_t window) {
  return window ? window : std::max<size_t>(static_cast<size_t>(std::max(jobs, 1)) * 2, 4);
}

// Frames one block of source bytes the way the file entry would (the same
// coder room makes the same choices), keeping a copy of what it stores. A
// source block longer than a reader takes of a stored block (the deflate
// writer's longer blocks) that does not compress is stored as several
// frames of at most that.
int PrepareBlock(const tarn_codec::BlockWriter& writer, const unsigned char* source, uint32_t length,
                 std::vector<unsigned char>& scratch, std::vector<PreparedBlock>& blocks) {
  scratch.resize(length + BLOCK_CODER_SLACK);
  BlockFrameContent frame;
  const int result = PrepareBlockFrame(writer, source, length, scratch.data(), frame);
  if (result != TARN_OK) return result;
  if (frame.dwCompressed == 1 || length <= PACKAGER_BLOCK_LIMITS.stored) {
    // The bytes are copied because scratch is reused for the next block and the chunk's raw bytes
    // are freed once it is framed.
    const unsigned char* stored = static_cast<const unsigned char*>(frame.pStored);
    PreparedBlock& block = blocks.emplace_back();
    block.dwCompressed = frame.dwCompressed;
    block.bytes.assign(stored, stored + frame.dwStoredSize);
    block.dwSourceLength = length;
    block.dwChecksum = frame.dwChecksum;
    return TARN_OK;
  }
  // With a stored limit of L, a source block of 2L + 5 bytes becomes frames of L, L and 5, each
  // with a checksum of its own bytes.
  for (uint32_t offset = 0, n = 0; offset < length; offset += n) {
    n = std::min(length - offset, PACKAGER_BLOCK_LIMITS.stored);
    PreparedBlock& block = blocks.emplace_back();
    block.dwCompressed = 0;
    block.bytes.assign(source + offset, source + offset + n);
    block.dwSourceLength = n;
    block.dwChecksum = BlockChecksum(source + offset, n);
  }
  return TARN_OK;
}
}  // namespace

CBlockPipeline::CBlockPipeline(int jobs, size_t window, tarn_codec::BlockWriter writer)
    : m_chunkBlocks(ChunkBlocksFor(window)), m_window(WindowFor(jobs, window)), m_jobs(std::max(jobs, 1)),
      m_writer(writer) {
  // A block beyond what readers take of the writer's blocks could not be
  // extracted: only deflate blocks may be longer than the transfer size.
  const uint32_t limit = PACKAGER_BLOCK_LIMITS.Of(m_writer.method);
  // The fallback also keeps the block size from being 0, which Work divides by.
  if (m_writer.blockSize == 0 || m_writer.blockSize > limit) m_writer.blockSize = PACKAGER_ADD_BLOCK_SIZE;
}

// m_stop is set under the lock so that a thread which has just tested it cannot miss the wake-up.
// All three conditions are notified, as the reader, the workers and a consumer each wait on a
// different one.
CBlockPipeline::~CBlockPipeline() {
  {
    tarn::platform::MutexLock guard(m_lock);
    m_stop = true;
  }
  m_changed.NotifyAll();
  m_work.NotifyAll();
  m_room.NotifyAll();
  m_reader.Join();
  for (auto& t : m_workers) t->Join();
}

void CBlockPipeline::Start(const std::vector<std::string>& paths) {
  m_paths = paths;
  m_nextPath = 0;
  m_reader.Start([](void* self) { static_cast<CBlockPipeline*>(self)->ReadAll(); }, this);
  for (int i = 0; i < m_jobs; ++i) {
    m_workers.push_back(std::make_unique<tarn::platform::Thread>());
    m_workers.back()->Start([](void* self) { static_cast<CBlockPipeline*>(self)->Work(); }, this);
  }
}

// Call with m_lock held, after the item's done flag is set.
void CBlockPipeline::AnnounceIfFront(const Item* item) {
  // Only the front item can let the consumer go on; others wait their turn.
  if (!m_items.empty() && m_items.front().get() == item) m_changed.NotifyOne();
}

void CBlockPipeline::ReadAll() {
  const uint64_t chunkBytes = static_cast<uint64_t>(m_chunkBlocks) * m_writer.blockSize;
  for (size_t index = 0; index < m_paths.size(); ++index) {
    const char* path = m_paths[index].c_str();
    auto start = std::make_shared<Item>();
    start->isFile = true;
    start->fileIndex = index;
    // A file item needs no worker, so it is complete as soon as it is queued; a failed open
    // travels in its result to NextFile.
    start->done = true;
    fs::FileHandle source = OpenSourceFile(path, start->file);
    uint64_t remaining = 0;
    if (source == fs::kInvalidFile) {
      start->result = TARN_ERR_SOURCE_OPEN;
    } else {
      // Files of 4 GiB or more are refused by the packager; read none of it.
      remaining = start->file.qwSize > 0xFFFFFFFFull ? 0 : start->file.qwSize;
    }
    {
      tarn::platform::MutexLock guard(m_lock);
      if (m_stop) break;
      m_items.push_back(start);
      AnnounceIfFront(start.get());
    }

    while (remaining > 0) {
      auto item = std::make_shared<Item>();
      item->fileIndex = index;
      {
        // Wait for room; stop reading a file the packager has dropped.
        tarn::platform::MutexLock guard(m_lock);
        while (!m_stop && m_inFlight >= m_window) m_room.Wait(m_lock);
        if (m_stop) break;
        // The place is taken before the read, so chunks being read count towards the window too.
        // PopFrontLocked gives it back; file items never take one.
        ++m_inFlight;
      }
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, chunkBytes));
      item->raw.resize(n);
      uint32_t got = 0;
      // A short read counts as a failure: the size was fixed at opening, and a file that shrank
      // since cannot fill its record.
      const bool ok = fs::ReadFileHandle(source, item->raw.data(), n, &got) && got == n;
      {
        // Both queues are filled under one lock, so a worker cannot finish an item that is not yet
        // in the output order.
        tarn::platform::MutexLock guard(m_lock);
        m_items.push_back(item);
        if (ok) {
          m_pending.push_back(item);
          m_work.NotifyOne();
        } else {
          // The failure keeps its place in the order, so the consumer first receives the good
          // chunks before it.
          item->result = TARN_ERR_READ;
          item->done = true;
          item->raw.clear();
          AnnounceIfFront(item.get());
        }
      }
      if (!ok) break;
      remaining -= n;
    }
    if (source != fs::kInvalidFile) fs::CloseFileHandle(source);
    tarn::platform::MutexLock guard(m_lock);
    if (m_stop) break;
  }
  {
    // Set under the lock, then announced to both sides: idle workers can leave, and a consumer
    // facing an empty queue learns that nothing more will come.
    tarn::platform::MutexLock guard(m_lock);
    m_readerDone = true;
  }
  m_changed.NotifyAll();
  m_work.NotifyAll();
}

void CBlockPipeline::Work() {
  std::vector<unsigned char> scratch;
  for (;;) {
    std::shared_ptr<Item> item;
    {
      tarn::platform::MutexLock guard(m_lock);
      while (!m_stop && m_pending.empty() && !m_readerDone) m_work.Wait(m_lock);
      // Chunks still pending after the reader ends are worked off first; only an empty queue or
      // m_stop ends the worker.
      if (m_stop || m_pending.empty()) return;
      item = m_pending.front();
      m_pending.pop_front();
    }
    const size_t length = item->raw.size();
    const size_t blockSize = m_writer.blockSize;
    // Rounded up: 10 bytes in blocks of 4 reserve 3 places.
    item->blocks.reserve((length + blockSize - 1) / blockSize);
    int result = TARN_OK;
    for (size_t offset = 0; offset < length && result == TARN_OK; offset += blockSize) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, length - offset));
      result = PrepareBlock(m_writer, item->raw.data() + offset, n, scratch, item->blocks);
    }
    // Swapping with an empty vector frees the memory, where clear() could keep it while the item
    // waits its turn.
    std::vector<unsigned char>().swap(item->raw);
    tarn::platform::MutexLock guard(m_lock);
    item->result = result;
    item->done = true;
    AnnounceIfFront(item.get());
  }
}

// Call with m_lock held. Waits until the front item is done and returns it without removing it;
// null means the pipeline is stopping or everything has been consumed.
CBlockPipeline::Item* CBlockPipeline::WaitFront() {
  while (!m_stop && !(!m_items.empty() && m_items.front()->done) && !(m_items.empty() && m_readerDone))
    m_changed.Wait(m_lock);
  return m_items.empty() || m_stop ? nullptr : m_items.front().get();
}

void CBlockPipeline::PopFrontLocked() {
  const bool freed = !m_items.front()->isFile;
  m_items.pop_front();
  if (freed) {
    --m_inFlight;
    m_room.NotifyOne();
  }
}

// SkipRestOfFile takes m_lock itself, so it must run before the guard here. The result is that of
// opening the file; its item is consumed, and m_nextPath advances, even when that failed.
int CBlockPipeline::NextFile(const char* path, PreparedFile& file) {
  if (!path || m_nextPath >= m_paths.size() || m_paths[m_nextPath] != path) return TARN_ERR_BAD_ARGUMENT;
  SkipRestOfFile();
  tarn::platform::MutexLock guard(m_lock);
  Item* item = WaitFront();
  if (!item || !item->isFile) return TARN_ERR_BAD_ARGUMENT;
  ++m_nextPath;
  file = item->file;
  const int result = item->result;
  PopFrontLocked();
  return result;
}

// Asking for more blocks than the file has finds the next file's item, or the end, and gives
// TARN_ERR_READ without consuming anything.
int CBlockPipeline::NextBlock(PreparedBlock& block) {
  tarn::platform::MutexLock guard(m_lock);
  Item* item = WaitFront();
  if (!item || item->isFile) return TARN_ERR_READ;
  if (item->result != TARN_OK) {
    // A failed chunk ends the file: nothing of it follows.
    const int result = item->result;
    PopFrontLocked();
    return result;
  }
  // The block is moved out, so each is delivered once; the item is dropped with its last block.
  block = std::move(item->blocks[item->next++]);
  if (item->next >= item->blocks.size()) PopFrontLocked();
  return TARN_OK;
}

// Drops the current file's remaining chunks, waiting for those still being framed, and stops in
// front of the next file's item.
void CBlockPipeline::SkipRestOfFile() {
  tarn::platform::MutexLock guard(m_lock);
  for (;;) {
    Item* item = WaitFront();
    if (!item || item->isFile) return;
    PopFrontLocked();
  }
}

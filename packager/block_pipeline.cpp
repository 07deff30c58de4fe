#include "packager/block_pipeline.h"

#include <algorithm>
#include <cstring>

#include "archive/compression/compressor.h"
#include "archive/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "packager/file_packager.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

namespace {

// The room the file entry gives the coder: its scratch buffer holds the
// block plus this much. Using the same capacity makes the same choices.
constexpr uint32_t kCoderSlack = 2048;

TARN_FILETIME Split(uint64_t t) {
  return TARN_FILETIME{static_cast<uint32_t>(t & 0xFFFFFFFFu), static_cast<uint32_t>(t >> 32)};
}

}  // namespace

struct CBlockPipeline::Item {
  bool isFile = false;
  size_t fileIndex = 0;
  int result = TARN_OK;
  bool done = false;
  PreparedFile file;
  PreparedBlock block;
  std::vector<unsigned char> raw;
};

CBlockPipeline::CBlockPipeline(int jobs, size_t window)
    : m_window(window ? window : static_cast<size_t>(std::max(jobs, 1)) * 8), m_jobs(std::max(jobs, 1)) {}

CBlockPipeline::~CBlockPipeline() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  m_work.notify_all();
  m_room.notify_all();
  if (m_reader.joinable()) m_reader.join();
  for (std::thread& t : m_workers) t.join();
}

void CBlockPipeline::Start(const std::vector<std::string>& paths) {
  m_paths = paths;
  m_nextPath = 0;
  m_reader = std::thread([this] { ReadAll(); });
  for (int i = 0; i < m_jobs; ++i) m_workers.emplace_back([this] { Work(); });
}

void CBlockPipeline::ReadAll() {
  for (size_t index = 0; index < m_paths.size(); ++index) {
    const char* path = m_paths[index].c_str();
    auto start = std::make_shared<Item>();
    start->isFile = true;
    start->fileIndex = index;
    start->done = true;
    fs::FileHandle source = fs::OpenFileHandle(path, fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting,
                                               fs::FILE_SHARE_READ_ACCESS);
    uint64_t remaining = 0;
    if (source == fs::kInvalidFile) {
      start->result = TARN_ERR_SOURCE_OPEN;
    } else {
      start->file.dwAttributes = fs::GetPathAttributes(path);
      fs::FileTimes times;
      if (fs::GetHandleTimes(source, times)) {
        start->file.ftCreation = Split(times.creation);
        start->file.ftLastAccess = Split(times.lastAccess);
        start->file.ftLastWrite = Split(times.lastWrite);
      }
      fs::GetHandleSize(source, start->file.qwSize);
      // Files of 4 GiB or more are refused by the packager; read none of it.
      remaining = start->file.qwSize > 0xFFFFFFFFull ? 0 : start->file.qwSize;
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_stop) break;
      m_items.push_back(start);
    }
    m_changed.notify_all();

    while (remaining > 0) {
      auto item = std::make_shared<Item>();
      item->fileIndex = index;
      {
        // Wait for room; stop reading a file the packager has dropped.
        std::unique_lock<std::mutex> guard(m_lock);
        m_room.wait(guard, [this] { return m_stop || m_inFlight < m_window; });
        if (m_stop) break;
      }
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, PACKAGER_ADD_BLOCK_SIZE));
      item->raw.resize(n);
      uint32_t got = 0;
      const bool ok = fs::ReadFileHandle(source, item->raw.data(), n, &got) && got == n;
      item->block.dwSourceLength = n;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_inFlight;
        m_items.push_back(item);
        if (ok) {
          m_pending.push_back(item);
        } else {
          item->result = TARN_ERR_READ;
          item->done = true;
        }
      }
      if (ok) m_work.notify_one();
      else m_changed.notify_all();
      if (!ok) break;
      remaining -= n;
    }
    if (source != fs::kInvalidFile) fs::CloseFileHandle(source);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stop) break;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_readerDone = true;
  }
  m_changed.notify_all();
  m_work.notify_all();
}

void CBlockPipeline::Work() {
  std::vector<unsigned char> scratch;
  for (;;) {
    std::shared_ptr<Item> item;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_work.wait(guard, [this] { return m_stop || !m_pending.empty() || m_readerDone; });
      if (m_stop) return;
      if (m_pending.empty()) {
        if (m_readerDone) return;
        continue;
      }
      item = m_pending.front();
      m_pending.pop_front();
    }
    const uint32_t length = static_cast<uint32_t>(item->raw.size());
    item->block.dwChecksum = BlockChecksum(item->raw.data(), length);
    scratch.resize(length + kCoderSlack);
    uint32_t size = length + kCoderSlack;
    int result = CCompressor::CompressBlock(item->raw.data(), length, scratch.data(), size);
    if (result == TARN_OK && size < length) {
      item->block.dwCompressed = 1;
      item->block.bytes.assign(scratch.begin(), scratch.begin() + size);
    } else if (result == TARN_OK) {
      item->block.dwCompressed = 0;
      item->block.bytes = std::move(item->raw);
    } else {
      item->result = TARN_ERR_COMPRESS;
    }
    item->raw.clear();
    item->raw.shrink_to_fit();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      item->done = true;
    }
    m_changed.notify_all();
  }
}

std::shared_ptr<CBlockPipeline::Item> CBlockPipeline::PopFront() {
  std::unique_lock<std::mutex> guard(m_lock);
  m_changed.wait(guard, [this] { return (!m_items.empty() && m_items.front()->done) || (m_items.empty() && m_readerDone); });
  if (m_items.empty()) return nullptr;
  auto item = m_items.front();
  m_items.pop_front();
  const bool freed = !item->isFile;
  if (freed) --m_inFlight;
  guard.unlock();
  if (freed) m_room.notify_one();
  return item;
}

int CBlockPipeline::NextFile(const char* path, PreparedFile& file) {
  if (!path || m_nextPath >= m_paths.size() || m_paths[m_nextPath] != path) return TARN_ERR_BAD_ARGUMENT;
  SkipRestOfFile();
  auto item = PopFront();
  if (!item || !item->isFile) return TARN_ERR_BAD_ARGUMENT;
  ++m_nextPath;
  file = item->file;
  return item->result;
}

int CBlockPipeline::NextBlock(PreparedBlock& block) {
  {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return !m_items.empty() || m_readerDone; });
    if (m_items.empty() || m_items.front()->isFile) return TARN_ERR_READ;
  }
  auto item = PopFront();
  if (!item || item->isFile) return TARN_ERR_READ;
  if (item->result != TARN_OK) return item->result;
  block = std::move(item->block);
  return TARN_OK;
}

void CBlockPipeline::SkipRestOfFile() {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_changed.wait(guard, [this] { return !m_items.empty() || m_readerDone; });
      if (m_items.empty() || m_items.front()->isFile) return;
    }
    PopFront();
  }
}

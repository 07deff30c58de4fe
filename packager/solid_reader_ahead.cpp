// Decoding solid groups ahead of their writer: one thread decodes chunks
// into a ring of kAheadChunks buffers, the caller takes them in order. Only
// the caller's thread reads the archive (volume prompts, the catalogue's own
// reads and closing the archive stay where they were); it hands the decoder
// a group's whole stream when the previous one is done.
#include <algorithm>
#include <utility>

#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"
#include "packager/solid_reader.h"

namespace {

using tarn::Status;

// Pieces of a group's stream read at once; volumes and containers take them
// as they take any read.
constexpr uint32_t kStreamPiece = 1u << 20;

}  // namespace

using tarn::platform::MutexLock;

bool SolidReader::StartAhead() {
  if (m_ahead) return true;
  m_stop = false;
  m_ringHead = m_ringCount = 0;
  m_pending = m_handed = kNoGroup;
  m_ahead = m_aheadThread.Start(&SolidReader::AheadMain, this);
  m_aheadWanted = m_ahead;
  return m_ahead;
}

void SolidReader::StopAhead() {
  m_aheadWanted = false;
  FallBack();
}

bool SolidReader::RearmsFor(const SolidMember& member) const {
  // Members of the group read in turn stay in turn (each would start and
  // end a thread otherwise), and so do streams too large to hold.
  return m_aheadWanted && !m_ahead && (m_group == kNoGroup || member.group > m_group) &&
         m_index.Groups()[member.group].dataSize <= tarn_codec::LZMA_DICTIONARY_LIMIT;
}

void SolidReader::FallBack() {
  if (!m_ahead) return;
  {
    MutexLock lock(m_aheadLock);
    m_stop = true;
    m_aheadChanged.NotifyAll();
  }
  m_aheadThread.Join();
  m_ahead = false;
  m_ringCount = 0;
  m_broken = true;  // the decoder's state is the thread's; start afresh
}

void SolidReader::AheadMain(void* self) { static_cast<SolidReader*>(self)->DecodeAhead(); }

bool SolidReader::Push(const Status& status) {
  MutexLock lock(m_aheadLock);
  while (!m_stop && m_ringCount == kAheadChunks) m_aheadChanged.Wait(m_aheadLock);
  if (m_stop) return false;
  AheadChunk& slot = m_ring[(m_ringHead + m_ringCount) % kAheadChunks];
  slot.group = m_group;
  slot.status = status;
  if (status.IsOk()) {
    slot.bytes.swap(m_chunk);
    slot.start = m_chunkStart;
    slot.length = m_chunkLength;
  } else {
    slot.start = m_chunkIndex * m_index.Groups()[m_group].header.dwChunkSize;
    slot.length = 0;
  }
  m_ringCount++;
  m_aheadChanged.NotifyAll();
  return true;
}

void SolidReader::DecodeAhead() {
  for (;;) {
    size_t group = kNoGroup;
    {
      MutexLock lock(m_aheadLock);
      while (!m_stop && m_pending == kNoGroup) m_aheadChanged.Wait(m_aheadLock);
      if (m_stop) return;
      group = m_pending;
    }
    Status status = StartGroup(group);
    if (status.IsOk()) {
      // The whole stream is in memory: nothing is left to read.
      m_inputBytes = m_groupStream.data();
      m_inputHead = 0;
      m_inputTail = m_groupStream.size();
      m_inputAt = m_inputEnd;
    }
    const size_t chunks = m_index.Groups()[group].sums.size();
    while (status.IsOk() && m_chunkIndex < chunks) {
      status = NextChunk();
      // A failure is the last thing this thread hands over.
      if (!Push(status) || !status.IsOk()) return;
    }
    if (!status.IsOk()) {
      Push(status);
      return;
    }
    MutexLock lock(m_aheadLock);
    m_pending = kNoGroup;
    m_aheadChanged.NotifyAll();
  }
}

Status SolidReader::HandOver(size_t group) {
  const SolidGroup& g = m_index.Groups()[group];
  const uint64_t from = static_cast<uint64_t>(g.position) + SOLID_GROUP_HEADER_SIZE + g.sums.size() * 4;
  const uint64_t to = static_cast<uint64_t>(g.position) + g.dataSize;
  // The decoder is idle (m_pending is none): the buffer is the caller's.
  m_groupStream.resize(static_cast<size_t>(to - from));
  for (uint64_t at = from; at < to;) {
    if (m_stopFlag != nullptr && m_stopFlag->load() != 0) return Status::Failure(TARN_ERR_ABORTED, "stopped");
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(kStreamPiece, to - at));
    char* into = reinterpret_cast<char*>(m_groupStream.data() + (at - from));
    const int read = m_archive.RawRead(static_cast<int64_t>(at), into, take);
    if (read != TARN_OK) return SolidGroupReadFailure(read);
    at += take;
  }
  MutexLock lock(m_aheadLock);
  m_handed = m_pending = group;
  m_aheadChanged.NotifyAll();
  return Status::Ok();
}

// The oldest chunk not yet taken; null when the decoder waits for a group.
SolidReader::AheadChunk* SolidReader::WaitFront() {
  MutexLock lock(m_aheadLock);
  while (m_ringCount == 0 && m_pending != kNoGroup) m_aheadChanged.Wait(m_aheadLock);
  return m_ringCount ? &m_ring[m_ringHead] : nullptr;
}

void SolidReader::PopFront() {
  MutexLock lock(m_aheadLock);
  m_ringHead = (m_ringHead + 1) % kAheadChunks;
  m_ringCount--;
  m_aheadChanged.NotifyAll();
}

Status SolidReader::ReadAhead(const SolidMember& member, SolidSink& sink, bool& inTurn) {
  uint64_t at = member.offset;
  const uint64_t end = member.offset + member.size;
  while (at < end) {
    AheadChunk* chunk = WaitFront();
    if (!chunk) {
      // Every decoded chunk is taken: the member's group next (groups
      // between hold nothing wanted), unless it is one already passed or
      // its stream is larger than the largest dictionary (held whole, it
      // would more than double the reader's memory).
      const size_t next = m_handed == kNoGroup ? 0 : m_handed + 1;
      inTurn = next > member.group || m_index.Groups()[member.group].dataSize > tarn_codec::LZMA_DICTIONARY_LIMIT;
      if (inTurn) return Status::Ok();
      Status status = HandOver(member.group);
      if (!status.IsOk()) return status;
      continue;
    }
    // A failure in a group before the member's is its entries' concern,
    // not this one's: that group is left, this one read afresh.
    if (!chunk->status.IsOk()) {
      inTurn = chunk->group != member.group;
      return inTurn ? Status::Ok() : chunk->status;
    }
    if (chunk->group < member.group || (chunk->group == member.group && chunk->start + chunk->length <= at)) {
      PopFront();
      continue;
    }
    inTurn = chunk->group > member.group || at < chunk->start;
    if (inTurn) return Status::Ok();
    const size_t from = static_cast<size_t>(at - chunk->start);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(chunk->length - from, end - at));
    if (!sink.Take(chunk->bytes.data() + from, length)) return Status::Failure(TARN_ERR_ABORTED, "stopped");
    at += length;
    if (at == chunk->start + chunk->length) PopFront();
  }
  return Status::Ok();
}

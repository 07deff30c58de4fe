/*
 * Decodes an entry's bytes out of its solid group, one checked chunk at a time. Read is the entry
 * point: while a decoding thread runs it lets ReadAhead serve the member, and otherwise, or when
 * told the member is to be read in turn, it decodes on the calling thread. There StartGroup opens
 * the group and NextChunk refills the chunk buffer until the member's range has gone to the sink.
 * Both share the input window and the chunk position, so NextChunk needs a group that StartGroup
 * opened successfully.
 */
#include "packager/solid_reader.h"

#include <algorithm>
#include <utility>

#include "archive/compression/x86_branch_filter.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_archive.h"

namespace {

using tarn::Status;

constexpr size_t kInputSize = 64 * 1024;

Status InSlot(int code, uint32_t slot, const char* what) { return FailureInSlot(code, "the solid group", slot, what); }

}  // namespace

const SolidIndex& SolidGroupsOf(const CTarnArchive& archive) {
  // Static, so the reference stays valid for a reader that keeps it when the archive has no
  // groups.
  static const SolidIndex kNone;
  const SolidIndex* groups = archive.Records().SolidGroups();
  return groups ? *groups : kNone;
}

SolidReader::SolidReader(CTarnArchive& archive, const SolidIndex& index) : m_archive(archive), m_index(index) {}
// The thread works on this object's members, so it has to end before they are destroyed.
SolidReader::~SolidReader() { StopAhead(); }

Status SolidReader::StartGroup(size_t group) {
  const SolidGroup& g = m_index.Groups()[group];
  m_group = group;
  m_broken = true;  // until started
  Status status = m_decoder.Start(g.header.abProperties, g.header.qwDecodedSize, tarn_codec::LZMA_DICTIONARY_LIMIT);
  if (!status.IsOk()) {
    // Only a decoding failure is reported as a damaged group; other codes pass through unchanged.
    if (status.Code() != TARN_ERR_DECODE) return status;
    return std::move(InSlot(TARN_ERR_BAD_BLOCK, CatalogueSlot(g.id, g.sub), ": ").Add(status.Message()));
  }
  // The stream follows the header and one 4-byte checksum per chunk: with 3 chunks it starts 12
  // bytes after the header. dataSize counts from the group's position, so it covers those too.
  m_inputAt = static_cast<uint64_t>(g.position) + SOLID_GROUP_HEADER_SIZE + g.sums.size() * 4;
  m_inputEnd = static_cast<uint64_t>(g.position) + g.dataSize;
  m_input.resize(kInputSize);
  // Set after the resize, which may move the buffer: NextChunk refills m_input but decodes through
  // this pointer.
  m_inputBytes = m_input.data();
  m_inputHead = m_inputTail = 0;
  m_chunkStart = 0;
  m_chunkLength = 0;
  m_chunkIndex = 0;
  m_broken = false;
  return Status::Ok();
}

Status SolidReader::NextChunk() {
  const SolidGroup& g = m_index.Groups()[m_group];
  const uint64_t start = m_chunkIndex * g.header.dwChunkSize;
  // The last chunk may be short: 100,000 decoded bytes in chunks of 32,768 leave 1,696 for the
  // fourth.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(g.header.dwChunkSize, g.header.qwDecodedSize - start));
  const bool last = m_chunkIndex + 1 == g.sums.size();
  const uint32_t slot = CatalogueSlot(g.id, g.sub);
  m_chunk.resize(g.header.dwChunkSize);  // handed-over chunks leave another buffer here
  size_t made = 0;
  // The last chunk goes on after its bytes are made, until the decoder reports the stream's end;
  // the check for leftover bytes below relies on that.
  while (made < length || (last && !m_decoder.Finished())) {
    if (m_inputHead == m_inputTail && m_inputAt < m_inputEnd) {
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(kInputSize, m_inputEnd - m_inputAt));
      const int read = m_archive.RawRead(static_cast<int64_t>(m_inputAt), reinterpret_cast<char*>(m_input.data()), take);
      if (read != TARN_OK) return SolidGroupReadFailure(read);
      m_inputAt += take;
      m_inputHead = 0;
      m_inputTail = take;
    }
    size_t consumed = 0, produced = 0;
    const int decoded = m_decoder.Decode(m_inputBytes + m_inputHead, m_inputTail - m_inputHead, consumed,
                                         m_chunk.data() + made, length - made, produced);
    m_inputHead += consumed;
    made += produced;
    // Without this test a truncated stream would loop forever, with no input left and no progress.
    const bool stalled = consumed == 0 && produced == 0 && m_inputHead == m_inputTail && m_inputAt == m_inputEnd;
    if (decoded != TARN_OK || stalled)
      return InSlot(TARN_ERR_BAD_BLOCK, slot, decoded != TARN_OK ? ": its stream cannot be decoded"
                                                                                    : ": its stream ends early");
  }
  if (last && (m_inputHead != m_inputTail || m_inputAt != m_inputEnd))
    return InSlot(TARN_ERR_BAD_BLOCK, slot, " holds bytes after its stream");
  // Each chunk was filtered on its own, from its offset in the stream; its
  // checksum is of the bytes before the filter.
  if (g.header.dwMethod == SOLID_METHOD_LZMA_X86)
    tarn::X86BranchDecode(m_chunk.data(), length, static_cast<uint32_t>(start));
  if (BlockChecksum(m_chunk.data(), length) != g.sums[static_cast<size_t>(m_chunkIndex)])
    return std::move(InSlot(TARN_ERR_BAD_BLOCK, slot, ": the chunk of bytes ")
                         .Add(static_cast<int64_t>(start))
                         .Add(" to ")
                         .Add(static_cast<int64_t>(start + length))
                         .Add(" fails its checksum"));
  // Set only once the checksum has passed. After a failure these still describe the previous chunk
  // although its buffer is overwritten, which is why Read then marks the group broken.
  m_chunkStart = start;
  m_chunkLength = length;
  m_chunkIndex++;
  return Status::Ok();
}

Status SolidReader::Read(const SolidMember& member, SolidSink& sink) {
  // A failure, an entry out of order or a stream too large for the thread
  // holds back only its own group: the next one is decoded ahead again.
  if (RearmsFor(member)) StartAhead();
  if (m_ahead) {
    bool inTurn = false;
    Status status = ReadAhead(member, sink, inTurn);
    if (!inTurn) {
      if (!status.IsOk()) FallBack();
      return status;
    }
    FallBack();
  }
  Status status;
  // Decoding only moves forward, so an offset before the current chunk restarts the group, while
  // one inside or after it goes on from here.
  if (m_group != member.group || m_broken || member.offset < m_chunkStart) status = StartGroup(member.group);
  uint64_t at = member.offset;
  const uint64_t end = member.offset + member.size;
  while (status.IsOk() && at < end) {
    // A chunk that ends before the member is decoded and passed over. With chunks of 65,536, a
    // member of 5,000 bytes at 130,000 takes 1,072 from the second chunk and 3,928 from the third.
    if (at >= m_chunkStart && at < m_chunkStart + m_chunkLength) {
      const size_t from = static_cast<size_t>(at - m_chunkStart);
      const size_t length = static_cast<size_t>(std::min<uint64_t>(m_chunkLength - from, end - at));
      if (!sink.Take(m_chunk.data() + from, length)) return Status::Failure(TARN_ERR_ABORTED, "stopped");
      at += length;
    } else {
      status = NextChunk();
    }
  }
  if (!status.IsOk()) m_broken = true;
  return status;
}

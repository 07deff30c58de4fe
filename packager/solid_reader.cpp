#include "packager/solid_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/format/descriptor_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_archive.h"

namespace {

using tarn::Status;

constexpr size_t kInputSize = 64 * 1024;

// "the solid group in slot N" / "the entry in slot N", then what.
Status InSlot(int code, const char* whose, uint32_t slot, const char* what) {
  return std::move(Status::Failure(code, whose).Add(" in slot ").Add(int64_t{slot}).Add(what));
}
Status GroupDamage(const SolidGroup& g, const char* what) {
  return InSlot(TARN_ERR_DAMAGED_INDEX, "the solid group", CatalogueSlot(g.id, g.sub), what);
}

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

Status ReadFailure(int result) { return Status::Failure(result, "cannot read a solid group"); }

// The group at slot's data, its header and checksums read and checked.
Status ReadGroup(CTarnArchive& archive, const DESCRIPTOR& slot, SolidGroup& group) {
  group.position = slot.llDataPosition;
  group.dataSize = slot.dwDataSize;
  if (slot.dwDataSize < SOLID_GROUP_HEADER_SIZE) return GroupDamage(group, " is too short for its header");
  int result = archive.RawRead(slot.llDataPosition, reinterpret_cast<char*>(&group.header), SOLID_GROUP_HEADER_SIZE);
  if (result != TARN_OK) return ReadFailure(result);
  const SOLID_GROUP_HEADER& h = group.header;
  if (h.dwMagic != SOLID_GROUP_MAGIC) return GroupDamage(group, " has no group header");
  if (h.dwMethod != SOLID_METHOD_LZMA) return GroupDamage(group, " names an unknown method");
  if (!IsPowerOfTwo(h.dwChunkSize) || h.dwChunkSize < SOLID_CHUNK_MIN || h.dwChunkSize > SOLID_CHUNK_MAX)
    return GroupDamage(group, " has a chunk size out of range");
  if (h.qwDecodedSize == 0) return GroupDamage(group, " decodes to nothing");
  const uint64_t chunks = SolidChunkCount(h.qwDecodedSize, h.dwChunkSize);
  if (chunks * 4 > slot.dwDataSize - SOLID_GROUP_HEADER_SIZE) return GroupDamage(group, " is too short for its checksums");
  group.sums.resize(static_cast<size_t>(chunks));
  result = archive.RawRead(slot.llDataPosition + SOLID_GROUP_HEADER_SIZE, reinterpret_cast<char*>(group.sums.data()),
                           static_cast<uint32_t>(chunks * 4));
  if (result != TARN_OK) return ReadFailure(result);
  if (SolidTableChecksum(h, group.sums.data(), group.sums.size()) != h.dwTableChecksum)
    return GroupDamage(group, ": its header or checksums are damaged");
  return Status::Ok();
}

}  // namespace

uint32_t SolidTableChecksum(const SOLID_GROUP_HEADER& header, const uint32_t* sums, size_t count) {
  constexpr size_t kCovered = SOLID_GROUP_HEADER_SIZE - sizeof(header.dwTableChecksum);
  std::vector<uint8_t> covered(kCovered + count * sizeof(uint32_t));
  std::memcpy(covered.data(), &header, kCovered);
  if (count) std::memcpy(covered.data() + kCovered, sums, count * sizeof(uint32_t));
  return BlockChecksum(covered.data(), covered.size());
}

Status CSolidIndex::Build(CTarnArchive& archive) {
  m_groups.clear();
  m_members.clear();
  m_byPosition.clear();
  struct Compact {
    uint32_t slot;
    int64_t position;
    uint32_t size;
  };
  std::vector<Compact> compact;
  DESCRIPTOR slots[DESCRIPTORS_PER_BLOCK];
  for (uint32_t b = 0; b < archive.GetBlockCount(); ++b) {
    const CDescriptorBlock& block = archive.GetBlock(b);
    const unsigned used = std::min<unsigned>(block.GetUsed(), DESCRIPTORS_PER_BLOCK);
    if (used == 0) continue;
    const int read = archive.RawRead(block.SlotPosition(0), reinterpret_cast<char*>(slots), used * DESCRIPTOR_SIZE);
    if (read != TARN_OK) return ReadFailure(read);
    for (unsigned s = 0; s < used; ++s) {
      const unsigned char sub = static_cast<unsigned char>(s);
      const uint32_t slot = CatalogueSlot(b, sub);
      if (slots[s].dwType == DESCRIPTOR_TYPE_SOLID_GROUP) {
        SolidGroup group;
        group.id = b;
        group.sub = sub;
        Status status = ReadGroup(archive, slots[s], group);
        if (!status.IsOk()) return status;
        m_byPosition.emplace_back(group.position, m_groups.size());
        m_groups.push_back(std::move(group));
      } else if (slots[s].dwType == DESCRIPTOR_TYPE_COMPACT_FILE) {
        // An entry with data of its own holds blocks (the licence, which
        // the stub reads before any group), read as in version 1.1.
        const LONG_FILE_DATA* record = archive.FindCompactRecord(b, sub);
        if (!record || record->dwFileSize == 0 || slots[s].dwDataSize != 0) continue;
        compact.push_back({slot, slots[s].llDataPosition, record->dwFileSize});
      }
    }
  }
  // Data ranges do not overlap (the archive checked them), so positions
  // are distinct.
  std::sort(m_byPosition.begin(), m_byPosition.end());
  std::vector<uint64_t> filled(m_groups.size(), 0);
  for (const Compact& c : compact) {
    const auto at = std::lower_bound(m_byPosition.begin(), m_byPosition.end(), std::make_pair(c.position, size_t{0}));
    if (at == m_byPosition.end() || at->first != c.position)
      return InSlot(TARN_ERR_DAMAGED_INDEX, "the entry", c.slot, " lies in no solid group");
    const size_t g = at->second;
    m_members.emplace_back(c.slot, SolidMember{g, filled[g], c.size});
    filled[g] += c.size;
    if (filled[g] > m_groups[g].header.qwDecodedSize)
      return InSlot(TARN_ERR_DAMAGED_INDEX, "the entry", c.slot, " ends past its solid group's bytes");
    m_groups[g].members.push_back(c.slot);
  }
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const SolidGroup& group = m_groups[g];
    if (group.members.size() != group.header.dwMemberCount || filled[g] != group.header.qwDecodedSize)
      return std::move(GroupDamage(group, " holds ")
                           .Add(static_cast<int64_t>(group.members.size()))
                           .Add(" entries of ")
                           .Add(static_cast<int64_t>(filled[g]))
                           .Add(" bytes; its header says ")
                           .Add(int64_t{group.header.dwMemberCount})
                           .Add(" of ")
                           .Add(static_cast<int64_t>(group.header.qwDecodedSize)));
  }
  return Status::Ok();
}

const SolidMember* CSolidIndex::Find(uint32_t slot) const {
  const auto at = std::lower_bound(m_members.begin(), m_members.end(), slot,
                                   [](const std::pair<uint32_t, SolidMember>& m, uint32_t s) { return m.first < s; });
  return at != m_members.end() && at->first == slot ? &at->second : nullptr;
}

CSolidReader::CSolidReader(CTarnArchive& archive, const CSolidIndex& index) : m_archive(archive), m_index(index) {}
CSolidReader::~CSolidReader() = default;

Status CSolidReader::StartGroup(size_t group) {
  const SolidGroup& g = m_index.Groups()[group];
  m_group = group;
  m_broken = true;  // until started
  Status status = m_decoder.Start(g.header.abProperties, g.header.qwDecodedSize, tarn_codec::LZMA_DICTIONARY_LIMIT);
  if (!status.IsOk()) {
    if (status.Code() != TARN_ERR_DECODE) return status;
    return std::move(InSlot(TARN_ERR_BAD_BLOCK, "the solid group", CatalogueSlot(g.id, g.sub), ": ").Add(status.Message()));
  }
  m_inputAt = static_cast<uint64_t>(g.position) + SOLID_GROUP_HEADER_SIZE + g.sums.size() * 4;
  m_inputEnd = static_cast<uint64_t>(g.position) + g.dataSize;
  m_input.resize(kInputSize);
  m_inputHead = m_inputTail = 0;
  m_chunk.resize(g.header.dwChunkSize);
  m_chunkStart = 0;
  m_chunkLength = 0;
  m_chunkIndex = 0;
  m_broken = false;
  return Status::Ok();
}

Status CSolidReader::NextChunk() {
  const SolidGroup& g = m_index.Groups()[m_group];
  const uint64_t start = m_chunkIndex * g.header.dwChunkSize;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(g.header.dwChunkSize, g.header.qwDecodedSize - start));
  const bool last = m_chunkIndex + 1 == g.sums.size();
  const uint32_t slot = CatalogueSlot(g.id, g.sub);
  size_t made = 0;
  while (made < length || (last && !m_decoder.Finished())) {
    if (m_inputHead == m_inputTail && m_inputAt < m_inputEnd) {
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(kInputSize, m_inputEnd - m_inputAt));
      const int read = m_archive.RawRead(static_cast<int64_t>(m_inputAt), reinterpret_cast<char*>(m_input.data()), take);
      if (read != TARN_OK) return ReadFailure(read);
      m_inputAt += take;
      m_inputHead = 0;
      m_inputTail = take;
    }
    size_t consumed = 0, produced = 0;
    const int decoded = m_decoder.Decode(m_input.data() + m_inputHead, m_inputTail - m_inputHead, consumed,
                                         m_chunk.data() + made, length - made, produced);
    m_inputHead += consumed;
    made += produced;
    const bool stalled = consumed == 0 && produced == 0 && m_inputHead == m_inputTail && m_inputAt == m_inputEnd;
    if (decoded != TARN_OK || stalled)
      return InSlot(TARN_ERR_BAD_BLOCK, "the solid group", slot, decoded != TARN_OK ? ": its stream cannot be decoded"
                                                                                    : ": its stream ends early");
  }
  if (last && (m_inputHead != m_inputTail || m_inputAt != m_inputEnd))
    return InSlot(TARN_ERR_BAD_BLOCK, "the solid group", slot, " holds bytes after its stream");
  if (BlockChecksum(m_chunk.data(), length) != g.sums[static_cast<size_t>(m_chunkIndex)])
    return std::move(InSlot(TARN_ERR_BAD_BLOCK, "the solid group", slot, ": the chunk of bytes ")
                         .Add(static_cast<int64_t>(start))
                         .Add(" to ")
                         .Add(static_cast<int64_t>(start + length))
                         .Add(" fails its checksum"));
  m_chunkStart = start;
  m_chunkLength = length;
  m_chunkIndex++;
  return Status::Ok();
}

Status CSolidReader::Read(const SolidMember& member, CSolidSink& sink) {
  Status status;
  if (m_group != member.group || m_broken || member.offset < m_chunkStart) status = StartGroup(member.group);
  uint64_t at = member.offset;
  const uint64_t end = member.offset + member.size;
  while (status.IsOk() && at < end) {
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

#include "packager/solid_reader.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "archive/format/descriptor_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_archive.h"

namespace {

constexpr size_t kInputSize = 64 * 1024;

std::string Number(uint64_t n) { return std::to_string(n); }

int Damage(std::string& problem, const std::string& what) {
  problem = what;
  return TARN_ERR_DAMAGED_INDEX;
}

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The group in slot at data, its header and checksums read and checked.
int ReadGroup(CTarnArchive& archive, const DESCRIPTOR& slot, uint32_t id, unsigned char sub, SolidGroup& group,
              std::string& problem) {
  const std::string where = "the solid group in slot " + Number(CatalogueSlot(id, sub));
  group.id = id;
  group.sub = sub;
  group.position = slot.llDataPosition;
  group.dataSize = slot.dwDataSize;
  if (slot.dwDataSize < SOLID_GROUP_HEADER_SIZE) return Damage(problem, where + " is too short for its header");
  int result = archive.RawRead(slot.llDataPosition, reinterpret_cast<char*>(&group.header), SOLID_GROUP_HEADER_SIZE);
  if (result != TARN_OK) return result;
  const SOLID_GROUP_HEADER& h = group.header;
  if (h.dwMagic != SOLID_GROUP_MAGIC) return Damage(problem, where + " has no group header");
  if (h.dwMethod != SOLID_METHOD_LZMA) return Damage(problem, where + " names an unknown method " + Number(h.dwMethod));
  if (!IsPowerOfTwo(h.dwChunkSize) || h.dwChunkSize < SOLID_CHUNK_MIN || h.dwChunkSize > SOLID_CHUNK_MAX)
    return Damage(problem, where + " has a chunk size of " + Number(h.dwChunkSize));
  if (h.qwDecodedSize == 0) return Damage(problem, where + " decodes to nothing");
  const uint64_t chunks = SolidChunkCount(h.qwDecodedSize, h.dwChunkSize);
  if (chunks * 4 > slot.dwDataSize - SOLID_GROUP_HEADER_SIZE)
    return Damage(problem, where + " is too short for its checksums");
  group.sums.resize(static_cast<size_t>(chunks));
  result = archive.RawRead(slot.llDataPosition + SOLID_GROUP_HEADER_SIZE, reinterpret_cast<char*>(group.sums.data()),
                           static_cast<uint32_t>(chunks * 4));
  if (result != TARN_OK) return result;
  if (SolidTableChecksum(h, group.sums.data(), group.sums.size()) != h.dwTableChecksum)
    return Damage(problem, where + ": its header or checksums are damaged");
  return TARN_OK;
}

}  // namespace

uint32_t SolidTableChecksum(const SOLID_GROUP_HEADER& header, const uint32_t* sums, size_t count) {
  std::vector<uint8_t> covered(SOLID_GROUP_HEADER_SIZE - sizeof(header.dwTableChecksum) + count * sizeof(uint32_t));
  std::memcpy(covered.data(), &header, SOLID_GROUP_HEADER_SIZE - sizeof(header.dwTableChecksum));
  if (count) std::memcpy(covered.data() + SOLID_GROUP_HEADER_SIZE - 4, sums, count * sizeof(uint32_t));
  return BlockChecksum(covered.data(), covered.size());
}

int CSolidIndex::Build(CTarnArchive& archive, std::string& problem) {
  m_groups.clear();
  m_members.clear();
  std::map<int64_t, size_t> byPosition;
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
    int result = archive.RawRead(block.SlotPosition(0), reinterpret_cast<char*>(slots), used * DESCRIPTOR_SIZE);
    if (result != TARN_OK) return result;
    for (unsigned s = 0; s < used; ++s) {
      const unsigned char sub = static_cast<unsigned char>(s);
      if (slots[s].dwType == DESCRIPTOR_TYPE_SOLID_GROUP) {
        SolidGroup group;
        result = ReadGroup(archive, slots[s], b, sub, group, problem);
        if (result != TARN_OK) return result;
        byPosition[group.position] = m_groups.size();
        m_groups.push_back(std::move(group));
      } else if (slots[s].dwType == DESCRIPTOR_TYPE_COMPACT_FILE) {
        const LONG_FILE_DATA* record = archive.FindCompactRecord(b, sub);
        if (!record || record->dwFileSize == 0) continue;
        if (slots[s].dwDataSize != 0)
          return Damage(problem, "the entry in slot " + Number(CatalogueSlot(b, sub)) +
                                     " holds blocks of its own in an archive of solid groups");
        compact.push_back({CatalogueSlot(b, sub), slots[s].llDataPosition, record->dwFileSize});
      }
    }
  }
  std::vector<uint64_t> filled(m_groups.size(), 0);
  for (const Compact& c : compact) {
    const auto found = byPosition.find(c.position);
    if (found == byPosition.end())
      return Damage(problem, "the entry in slot " + Number(c.slot) + " lies in no solid group");
    SolidGroup& group = m_groups[found->second];
    SolidMember member{found->second, filled[found->second], c.size};
    filled[found->second] += c.size;
    if (filled[found->second] > group.header.qwDecodedSize)
      return Damage(problem, "the entry in slot " + Number(c.slot) + " ends past its solid group's bytes");
    group.members.push_back(c.slot);
    m_members.emplace_back(c.slot, member);
  }
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const SolidGroup& group = m_groups[g];
    if (group.members.size() != group.header.dwMemberCount || filled[g] != group.header.qwDecodedSize)
      return Damage(problem, "the solid group in slot " + Number(CatalogueSlot(group.id, group.sub)) + " holds " +
                                 Number(group.members.size()) + " entries of " + Number(filled[g]) +
                                 " bytes, its header says " + Number(group.header.dwMemberCount) + " of " +
                                 Number(group.header.qwDecodedSize));
  }
  return TARN_OK;
}

const SolidMember* CSolidIndex::Find(uint32_t slot) const {
  const auto at = std::lower_bound(m_members.begin(), m_members.end(), slot,
                                   [](const std::pair<uint32_t, SolidMember>& m, uint32_t s) { return m.first < s; });
  return at != m_members.end() && at->first == slot ? &at->second : nullptr;
}

CSolidReader::CSolidReader(CTarnArchive& archive, const CSolidIndex& index) : m_archive(archive), m_index(index) {}
CSolidReader::~CSolidReader() = default;

int CSolidReader::StartGroup(size_t group, std::string& problem) {
  const SolidGroup& g = m_index.Groups()[group];
  m_group = group;
  m_broken = true;  // until started
  const int result = m_decoder.Start(g.header.abProperties, g.header.qwDecodedSize, tarn_codec::LZMA_DICTIONARY_LIMIT,
                                     problem);
  if (result != TARN_OK) return result == TARN_ERR_DECODE ? TARN_ERR_BAD_BLOCK : result;
  m_inputAt = static_cast<uint64_t>(g.position) + SOLID_GROUP_HEADER_SIZE + g.sums.size() * 4;
  m_inputEnd = static_cast<uint64_t>(g.position) + g.dataSize;
  m_input.resize(kInputSize);
  m_inputHead = m_inputTail = 0;
  m_chunk.resize(g.header.dwChunkSize);
  m_chunkStart = 0;
  m_chunkLength = 0;
  m_chunkIndex = 0;
  m_broken = false;
  return TARN_OK;
}

int CSolidReader::NextChunk(std::string& problem) {
  const SolidGroup& g = m_index.Groups()[m_group];
  const uint64_t start = m_chunkIndex * g.header.dwChunkSize;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(g.header.dwChunkSize, g.header.qwDecodedSize - start));
  const bool last = m_chunkIndex + 1 == g.sums.size();
  const std::string where = "chunk " + Number(m_chunkIndex) + " of the solid group in slot " +
                            Number(CatalogueSlot(g.id, g.sub));
  size_t made = 0;
  while (made < length || (last && !m_decoder.Finished())) {
    if (m_inputHead == m_inputTail && m_inputAt < m_inputEnd) {
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(kInputSize, m_inputEnd - m_inputAt));
      const int result = m_archive.RawRead(static_cast<int64_t>(m_inputAt), reinterpret_cast<char*>(m_input.data()), take);
      if (result != TARN_OK) return result;
      m_inputAt += take;
      m_inputHead = 0;
      m_inputTail = take;
    }
    size_t consumed = 0, produced = 0;
    if (m_decoder.Decode(m_input.data() + m_inputHead, m_inputTail - m_inputHead, consumed, m_chunk.data() + made,
                         length - made, produced) != TARN_OK) {
      problem = where + " cannot be decoded";
      return TARN_ERR_BAD_BLOCK;
    }
    m_inputHead += consumed;
    made += produced;
    if (consumed == 0 && produced == 0 && m_inputHead == m_inputTail && m_inputAt == m_inputEnd) {
      problem = where + ": the stream ends early";
      return TARN_ERR_BAD_BLOCK;
    }
  }
  if (last && (m_inputHead != m_inputTail || m_inputAt != m_inputEnd)) {
    problem = "the solid group in slot " + Number(CatalogueSlot(g.id, g.sub)) + " holds bytes after its stream";
    return TARN_ERR_BAD_BLOCK;
  }
  if (BlockChecksum(m_chunk.data(), length) != g.sums[static_cast<size_t>(m_chunkIndex)]) {
    problem = where + " (bytes " + Number(start) + " to " + Number(start + length) + ") fails its checksum";
    return TARN_ERR_BAD_BLOCK;
  }
  m_chunkStart = start;
  m_chunkLength = length;
  m_chunkIndex++;
  return TARN_OK;
}

int CSolidReader::Read(const SolidMember& member, CSolidSink& sink, std::string& problem) {
  int result = TARN_OK;
  if (m_group != member.group || m_broken || member.offset < m_chunkStart) result = StartGroup(member.group, problem);
  uint64_t at = member.offset;
  const uint64_t end = member.offset + member.size;
  while (result == TARN_OK && at < end) {
    if (at >= m_chunkStart && at < m_chunkStart + m_chunkLength) {
      const size_t from = static_cast<size_t>(at - m_chunkStart);
      const size_t length = static_cast<size_t>(std::min<uint64_t>(m_chunkLength - from, end - at));
      if (!sink.Take(m_chunk.data() + from, length)) return TARN_ERR_ABORTED;
      at += length;
    } else {
      result = NextChunk(problem);
    }
  }
  if (result != TARN_OK) m_broken = true;
  return result;
}

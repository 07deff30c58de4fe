/*
 * Works out where each entry of a solid archive lies in the decoded bytes of its group. Build
 * walks the descriptor slots, reads and checks the groups, and then assigns entries to the group
 * that starts at their data position. Offsets are not read from the archive: they follow from the
 * order of the slots and the sizes of the files. Find then looks an entry up by its slot number,
 * so it is of use only after a Build that returned Ok.
 */
#include "archive/structure/solid_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/format/descriptor_records.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_archive.h"

using tarn::Status;

// what follows the number directly and so brings its own space or colon, as in "the entry in slot
// 5 lies in no solid group".
Status FailureInSlot(int code, const char* whose, uint32_t slot, const char* what) {
  return std::move(Status::Failure(code, whose).Add(" in slot ").Add(int64_t{slot}).Add(what));
}

Status SolidGroupReadFailure(int result) { return Status::Failure(result, "cannot read a solid group"); }

namespace {

// Names the group by id and sub, which Build therefore sets before it calls ReadGroup.
Status GroupDamage(const SolidGroup& g, const char* what) {
  return FailureInSlot(TARN_ERR_DAMAGED_INDEX, "the solid group", CatalogueSlot(g.id, g.sub), what);
}

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 6 & 5 is 4. Zero
// would pass that test and is excluded first.
bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The group at slot's data, its header and checksums read and checked.
Status ReadGroup(CTarnArchive& archive, const DESCRIPTOR& slot, SolidGroup& group) {
  group.position = slot.llDataPosition;
  group.dataSize = slot.dwDataSize;
  // Also keeps the subtraction in the test for the checksums from wrapping below zero.
  if (slot.dwDataSize < SOLID_GROUP_HEADER_SIZE) return GroupDamage(group, " is too short for its header");
  int result = archive.RawRead(slot.llDataPosition, reinterpret_cast<char*>(&group.header), SOLID_GROUP_HEADER_SIZE);
  if (result != TARN_OK) return SolidGroupReadFailure(result);
  const SOLID_GROUP_HEADER& h = group.header;
  if (h.dwMagic != SOLID_GROUP_MAGIC) return GroupDamage(group, " has no group header");
  // Likely a later writer's method: refused as the table's faults are, but
  // with the method named, so that the words say what is missing.
  if (!IsSolidMethod(h.dwMethod))
    return std::move(GroupDamage(group, " uses unknown coding method ").Add(int64_t{h.dwMethod}));
  // Has to hold before SolidChunkCount is given the chunk size.
  if (!IsPowerOfTwo(h.dwChunkSize) || h.dwChunkSize < SOLID_CHUNK_MIN || h.dwChunkSize > SOLID_CHUNK_MAX)
    return GroupDamage(group, " has a chunk size out of range");
  if (h.qwDecodedSize == 0) return GroupDamage(group, " decodes to nothing");
  const uint64_t chunks = SolidChunkCount(h.qwDecodedSize, h.dwChunkSize);
  // Each chunk has a checksum of 4 bytes, so 3 chunks need 12 bytes after the header. Holding the
  // count to the slot's data size bounds the resize and makes the 32-bit length of the read fit.
  if (chunks * 4 > slot.dwDataSize - SOLID_GROUP_HEADER_SIZE) return GroupDamage(group, " is too short for its checksums");
  group.sums.resize(static_cast<size_t>(chunks));
  result = archive.RawRead(slot.llDataPosition + SOLID_GROUP_HEADER_SIZE, reinterpret_cast<char*>(group.sums.data()),
                           static_cast<uint32_t>(chunks * 4));
  if (result != TARN_OK) return SolidGroupReadFailure(result);
  // Can only come last, since it covers the checksums just read; the checks above bound the read
  // that fetches them.
  if (SolidTableChecksum(h, group.sums.data(), group.sums.size()) != h.dwTableChecksum)
    return GroupDamage(group, ": its header or checksums are damaged");
  return Status::Ok();
}

}  // namespace

uint32_t SolidTableChecksum(const SOLID_GROUP_HEADER& header, const uint32_t* sums, size_t count) {
  // Leaves out the table checksum, which must therefore be the header's last field.
  constexpr size_t kCovered = SOLID_GROUP_HEADER_SIZE - sizeof(header.dwTableChecksum);
  std::vector<uint8_t> covered(kCovered + count * sizeof(uint32_t));
  std::memcpy(covered.data(), &header, kCovered);
  if (count) std::memcpy(covered.data() + kCovered, sums, count * sizeof(uint32_t));
  return BlockChecksum(covered.data(), covered.size());
}

Status SolidIndex::Build(CTarnArchive& archive) {
  // Clearing lets Build run again. After a failure the tables keep what was gathered up to then.
  m_groups.clear();
  m_members.clear();
  m_byPosition.clear();
  struct Compact {
    uint32_t slot;
    int64_t position;
    uint32_t size;
  };
  // Entries wait here until all the groups are known, as a group's slot may come after those of
  // its entries.
  std::vector<Compact> compact;
  DESCRIPTOR slots[DESCRIPTORS_PER_BLOCK];
  for (uint32_t b = 0; b < archive.GetBlockCount(); ++b) {
    const CDescriptorBlock& block = archive.GetBlock(b);
    // The count comes from the archive, and slots has room for no more than DESCRIPTORS_PER_BLOCK.
    const unsigned used = std::min<unsigned>(block.GetUsed(), DESCRIPTORS_PER_BLOCK);
    if (used == 0) continue;
    const int read = archive.ReadIndex(block.SlotPosition(0), reinterpret_cast<char*>(slots), used * DESCRIPTOR_SIZE);
    if (read != TARN_OK) return SolidGroupReadFailure(read);
    for (unsigned s = 0; s < used; ++s) {
      const unsigned char sub = static_cast<unsigned char>(s);
      const uint32_t slot = CatalogueSlot(b, sub);
      if (slots[s].dwType == DESCRIPTOR_TYPE_SOLID_GROUP) {
        SolidGroup group;
        group.id = b;
        group.sub = sub;
        Status status = ReadGroup(archive, slots[s], group);
        if (!status.IsOk()) return status;
        // The size before the push_back below is the index this group will get, so the two lines
        // cannot change places.
        m_byPosition.emplace_back(group.position, m_groups.size());
        m_groups.push_back(std::move(group));
      } else if (slots[s].dwType == DESCRIPTOR_TYPE_COMPACT_FILE) {
        // An entry with data of its own holds blocks (the licence, which
        // the stub reads before any group), read as in version 1.1.
        const LONG_FILE_DATA* record = archive.FindCompactRecord(b, sub);
        // Entries skipped here, such as empty files, are no members, and the count in a group's
        // header must leave them out.
        if (!record || record->dwFileSize == 0 || slots[s].dwDataSize != 0) continue;
        compact.push_back({slot, slots[s].llDataPosition, record->dwFileSize});
      }
    }
  }
  // Data ranges do not overlap (the archive checked them), so positions
  // are distinct.
  std::sort(m_byPosition.begin(), m_byPosition.end());
  // Bytes of each group already given to entries, which is also the offset of its next entry.
  std::vector<uint64_t> filled(m_groups.size(), 0);
  for (const Compact& c : compact) {
    // Index 0 makes this the smallest pair for its position, so the search lands on a group that
    // starts there. For a position between two groups it lands on the later one, which the
    // comparison below refuses.
    const auto at = std::lower_bound(m_byPosition.begin(), m_byPosition.end(), std::make_pair(c.position, size_t{0}));
    if (at == m_byPosition.end() || at->first != c.position)
      return FailureInSlot(TARN_ERR_DAMAGED_INDEX, "the entry", c.slot, " lies in no solid group");
    const size_t g = at->second;
    // Entries of 100, 50 and 70 bytes in one group get the offsets 0, 100 and 150 and leave filled
    // at 220. They are appended in slot order, which the binary search in Find needs.
    m_members.emplace_back(c.slot, SolidMember{g, filled[g], c.size});
    filled[g] += c.size;
    // Tested after each entry, so that the message names the first one that does not fit.
    if (filled[g] > m_groups[g].header.qwDecodedSize)
      return FailureInSlot(TARN_ERR_DAMAGED_INDEX, "the entry", c.slot, " ends past its solid group's bytes");
    m_groups[g].members.push_back(c.slot);
  }
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const SolidGroup& group = m_groups[g];
    // Both must match exactly: a group whose entries end short of its decoded size is refused as
    // well.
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

// Null for a slot that is no member: a group, an empty file or an entry with data of its own. The
// pointer leads into m_members and is good only until the next Build.
const SolidMember* SolidIndex::Find(uint32_t slot) const {
  const auto at = std::lower_bound(m_members.begin(), m_members.end(), slot,
                                   [](const std::pair<uint32_t, SolidMember>& m, uint32_t s) { return m.first < s; });
  return at != m_members.end() && at->first == slot ? &at->second : nullptr;
}


#include "archive/structure/entry_catalogue.h"

#include <algorithm>
#include <cstring>

#include "archive/format/catalogue_records.h"
#include "archive/format/result_codes.h"
#include "base/status.h"

namespace {

// The fewest bytes an entry takes: four one-byte varints, the flags, a
// one-byte write time difference (both other times flagged), and the two
// one-byte name lengths.
constexpr size_t kEntryMinSize = 4 + 1 + 1 + 2;
constexpr unsigned kVarintGroupBits = 7;
constexpr uint8_t kVarintMore = 0x80;
constexpr uint8_t kVarintGroup = 0x7F;

size_t NameLength(const char* name) { return strnlen(name, ENTRY_NAME_MAX); }

// --- writing ---

void PutVarint(std::vector<uint8_t>& out, uint64_t value) {
  while (value > kVarintGroup) {
    out.push_back(static_cast<uint8_t>((value & kVarintGroup) | kVarintMore));
    value >>= kVarintGroupBits;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// Zigzag of the difference a - b taken as a signed 64-bit value (wrapping).
uint64_t ZigzagDifference(uint64_t a, uint64_t b) {
  const uint64_t difference = a - b;
  const uint64_t sign = (difference >> 63) != 0 ? ~uint64_t{0} : 0;
  return (difference << 1) ^ sign;
}

uint64_t UnZigzag(uint64_t zigzag) { return (zigzag >> 1) ^ (uint64_t{0} - (zigzag & 1)); }

size_t SharedPrefix(const char* a, size_t aLength, const char* b, size_t bLength) {
  const size_t limit = std::min(aLength, bLength);
  size_t shared = 0;
  while (shared < limit && a[shared] == b[shared]) ++shared;
  return shared;
}

// --- reading ---

enum class ReadStatus { kOk, kTruncated, kTooLong, kTooWide };

struct TableReader {
  const uint8_t* next;
  size_t left;
};

// An unsigned LEB128 value of at most `bits` bits: at most ceil(bits / 7)
// bytes, and the last possible byte holds no bit beyond the width.
ReadStatus ReadVarint(TableReader& reader, unsigned bits, uint64_t& value) {
  const unsigned maxBytes = (bits + kVarintGroupBits - 1) / kVarintGroupBits;
  value = 0;
  for (unsigned i = 0; i < maxBytes; ++i) {
    if (reader.left == 0) return ReadStatus::kTruncated;  // bound: the byte is inside the table
    const uint8_t byte = *reader.next++;
    --reader.left;
    const unsigned shift = i * kVarintGroupBits;
    const uint64_t group = byte & kVarintGroup;
    if (i + 1 == maxBytes) {
      if ((byte & kVarintMore) != 0) return ReadStatus::kTooLong;      // bound: no byte past the widest form
      if ((group >> (bits - shift)) != 0) return ReadStatus::kTooWide;  // bound: no bit past the width
    }
    value |= group << shift;
    if ((byte & kVarintMore) == 0) return ReadStatus::kOk;
  }
  return ReadStatus::kTooLong;  // not reached: the last byte returns above
}

// What DecodeEntry carries from one entry to the next.
struct DecodeState {
  uint32_t index = 0;
  uint64_t nextSlot = 0;  // previous slot + 1; 0 before the first entry
  uint64_t lastWrite = 0;
  const LONG_FILE_DATA* previous = nullptr;
  size_t previousNameLength = 0;
};

// The text of a refusal is built with the library's failure text, which
// the stub carries anyway: no formatting engine for a decoder of its own.
// Entries are counted from 0, as slots are.
tarn::Status& AtEntry(const DecodeState& state, tarn::Status& problem) {
  problem = tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "catalogue entry ");
  return problem.Add(int64_t{state.index}).Add(": ");
}

// Ends a read that failed, its text built on the way.
bool Refused(tarn::Status&) { return false; }

bool Fail(const DecodeState& state, const char* what, tarn::Status& problem) {
  return Refused(AtEntry(state, problem).Add(what));
}

bool ReadField(TableReader& reader, const DecodeState& state, const char* field, unsigned bits, uint64_t& value,
               tarn::Status& problem) {
  switch (ReadVarint(reader, bits, value)) {
    case ReadStatus::kOk:
      return true;
    case ReadStatus::kTruncated:
      return Refused(AtEntry(state, problem).Add("the table ends inside the ").Add(field));
    case ReadStatus::kTooLong:
      return Refused(AtEntry(state, problem)
                         .Add("the ")
                         .Add(field)
                         .Add(" is longer than ")
                         .Add(int64_t{(bits + kVarintGroupBits - 1) / kVarintGroupBits})
                         .Add(" bytes"));
    case ReadStatus::kTooWide:
      break;
  }
  return Refused(AtEntry(state, problem).Add("the ").Add(field).Add(" is wider than ").Add(int64_t{bits}).Add(" bits"));
}

bool Read32(TableReader& reader, const DecodeState& state, const char* field, uint32_t& value,
            tarn::Status& problem) {
  uint64_t wide = 0;
  if (!ReadField(reader, state, field, 32, wide, problem)) return false;
  value = static_cast<uint32_t>(wide);  // ReadVarint held it to 32 bits
  return true;
}

bool ReadSlot(TableReader& reader, const DecodeState& state, uint32_t slotLimit, uint32_t& slot,
              tarn::Status& problem) {
  uint32_t gap = 0;
  if (!Read32(reader, state, "slot gap", gap, problem)) return false;
  const uint64_t wide = state.nextSlot + gap;  // nextSlot <= 2^32 - 1 and gap < 2^32: no 64-bit overflow
  if (wide > UINT32_MAX) return Fail(state, "the slot passes 32 bits", problem);  // bound: slot overflow
  if (wide >= slotLimit) {                                                         // bound: slots the chain holds
    return Refused(AtEntry(state, problem)
                       .Add("slot ")
                       .Add(static_cast<int64_t>(wide))
                       .Add(" is at or past the limit ")
                       .Add(int64_t{slotLimit}));
  }
  slot = static_cast<uint32_t>(wide);
  return true;
}

bool ReadTimes(TableReader& reader, const DecodeState& state, LONG_FILE_DATA& record, tarn::Status& problem) {
  if (reader.left == 0) return Fail(state, "the table ends before the time flags", problem);  // bound: flags byte
  const uint8_t flags = *reader.next++;
  --reader.left;
  if ((flags & ~CATALOGUE_TIME_FLAGS) != 0) {  // bound: known flags only
    return Refused(AtEntry(state, problem).Add("unknown time flags ").Add(int64_t{flags}));
  }
  uint64_t zigzag = 0;
  if (!ReadField(reader, state, "last write time", 64, zigzag, problem)) return false;
  const uint64_t write = state.lastWrite + UnZigzag(zigzag);  // wrapping, as written
  uint64_t creation = write;
  uint64_t access = write;
  if ((flags & CATALOGUE_CREATION_IS_WRITE) == 0) {
    if (!ReadField(reader, state, "creation time", 64, zigzag, problem)) return false;
    creation = write + UnZigzag(zigzag);
  }
  if ((flags & CATALOGUE_ACCESS_IS_WRITE) == 0) {
    if (!ReadField(reader, state, "last access time", 64, zigzag, problem)) return false;
    access = write + UnZigzag(zigzag);
  }
  record.ftLastWriteTime = FileTimeFromTicks(write);
  record.ftCreationTime = FileTimeFromTicks(creation);
  record.ftLastAccessTime = FileTimeFromTicks(access);
  return true;
}

bool ReadName(TableReader& reader, const DecodeState& state, LONG_FILE_DATA& record, tarn::Status& problem) {
  uint32_t shared = 0;
  uint32_t following = 0;
  if (!Read32(reader, state, "shared name length", shared, problem)) return false;
  if (shared > state.previousNameLength) {  // bound: the prefix lies inside the previous name
    return Refused(AtEntry(state, problem)
                       .Add("the name shares ")
                       .Add(int64_t{shared})
                       .Add(" bytes with a previous name of ")
                       .Add(static_cast<int64_t>(state.previousNameLength)));
  }
  if (!Read32(reader, state, "name length", following, problem)) return false;
  if (following > ENTRY_NAME_MAX - shared) {  // bound: the whole name fits the field with its NUL
    return Refused(AtEntry(state, problem)
                       .Add("the name of ")
                       .Add(int64_t{shared} + following)
                       .Add(" bytes is longer than ")
                       .Add(int64_t{ENTRY_NAME_MAX}));
  }
  if (following > reader.left) return Fail(state, "the table ends inside the name", problem);  // bound: bytes held
  if (following != 0 && memchr(reader.next, 0, following) != nullptr) {
    return Fail(state, "the name holds a NUL", problem);
  }
  if (shared != 0) memcpy(record.szFileName, state.previous->szFileName, shared);
  if (following != 0) memcpy(record.szFileName + shared, reader.next, following);
  reader.next += following;
  reader.left -= following;
  return true;
}

// One entry of the table into slot and record (whose name field is zeros).
bool DecodeEntry(TableReader& reader, const DecodeState& state, uint32_t slotLimit, uint32_t& slot,
                 LONG_FILE_DATA& record, tarn::Status& problem) {
  return ReadSlot(reader, state, slotLimit, slot, problem) &&
         Read32(reader, state, "attribute word", record.dwFileAttributes, problem) &&
         Read32(reader, state, "reserved word", record.dwReserved, problem) &&
         Read32(reader, state, "file size", record.dwFileSize, problem) && ReadTimes(reader, state, record, problem) &&
         ReadName(reader, state, record, problem);
}

}  // namespace

const LONG_FILE_DATA* CEntryCatalogue::Find(uint32_t slot) const {
  const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), slot,
                                   [](const Entry& entry, uint32_t wanted) { return entry.slot < wanted; });
  return it != m_entries.end() && it->slot == slot ? &it->record : nullptr;
}

void CEntryCatalogue::Set(uint32_t slot, const LONG_FILE_DATA& record) {
  Entry entry{slot, record};
  const size_t length = NameLength(record.szFileName);
  memset(entry.record.szFileName + length, 0, ENTRY_NAME_SIZE - length);
  if (m_entries.empty() || m_entries.back().slot < slot) {
    m_entries.push_back(entry);
    return;
  }
  const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), slot,
                                   [](const Entry& held, uint32_t wanted) { return held.slot < wanted; });
  if (it->slot == slot) {
    *it = entry;
  } else {
    m_entries.insert(it, entry);
  }
}

bool CEntryCatalogue::Remove(uint32_t slot) {
  const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), slot,
                                   [](const Entry& held, uint32_t wanted) { return held.slot < wanted; });
  if (it == m_entries.end() || it->slot != slot) return false;
  m_entries.erase(it);
  return true;
}

std::vector<uint8_t> CEntryCatalogue::EncodeTable() const {
  std::vector<uint8_t> out;
  uint64_t nextSlot = 0;
  uint64_t lastWrite = 0;
  const char* previousName = "";
  size_t previousLength = 0;
  for (const Entry& entry : m_entries) {
    const LONG_FILE_DATA& record = entry.record;
    PutVarint(out, entry.slot - nextSlot);
    PutVarint(out, record.dwFileAttributes);
    PutVarint(out, record.dwReserved);
    PutVarint(out, record.dwFileSize);
    const uint64_t write = FileTimeTicks(record.ftLastWriteTime);
    const uint64_t creation = FileTimeTicks(record.ftCreationTime);
    const uint64_t access = FileTimeTicks(record.ftLastAccessTime);
    out.push_back(static_cast<uint8_t>((creation == write ? CATALOGUE_CREATION_IS_WRITE : 0) |
                                       (access == write ? CATALOGUE_ACCESS_IS_WRITE : 0)));
    PutVarint(out, ZigzagDifference(write, lastWrite));
    if (creation != write) PutVarint(out, ZigzagDifference(creation, write));
    if (access != write) PutVarint(out, ZigzagDifference(access, write));
    const size_t length = NameLength(record.szFileName);
    const size_t shared = SharedPrefix(previousName, previousLength, record.szFileName, length);
    PutVarint(out, shared);
    PutVarint(out, length - shared);
    out.insert(out.end(), record.szFileName + shared, record.szFileName + length);
    nextSlot = uint64_t{entry.slot} + 1;
    lastWrite = write;
    previousName = record.szFileName;
    previousLength = length;
  }
  return out;
}

bool CEntryCatalogue::Refuse(const tarn::Status& failure, std::string& problem) {
  problem = failure.Message();
  m_entries.clear();
  return false;
}

bool CEntryCatalogue::DecodeTable(const uint8_t* table, size_t size, uint32_t count, uint32_t slotLimit,
                                  std::string& problem) {
  m_entries.clear();
  // count is outside data: reserve no more entries than size bytes can hold.
  m_entries.reserve(std::min<size_t>(count, size / kEntryMinSize));
  TableReader reader{table, size};
  DecodeState state;
  tarn::Status failure;
  for (; state.index < count; ++state.index) {
    if (reader.left == 0) {  // bound: count promises more entries than the table holds
      failure = tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "catalogue: the table ends after ");
      failure.Add(int64_t{state.index}).Add(" of ").Add(int64_t{count}).Add(" entries");
      return Refuse(failure, problem);
    }
    Entry entry{};
    if (!DecodeEntry(reader, state, slotLimit, entry.slot, entry.record, failure)) return Refuse(failure, problem);
    m_entries.push_back(entry);
    state.nextSlot = uint64_t{entry.slot} + 1;
    state.lastWrite = FileTimeTicks(entry.record.ftLastWriteTime);
    state.previous = &m_entries.back().record;
    state.previousNameLength = NameLength(state.previous->szFileName);
  }
  if (reader.left != 0) {  // bound: nothing after the last entry
    failure = tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "catalogue: ");
    failure.Add(static_cast<int64_t>(reader.left)).Add(" bytes follow the last of ").Add(int64_t{count}).Add(" entries");
    return Refuse(failure, problem);
  }
  return true;
}

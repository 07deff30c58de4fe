// The entry catalogue in memory: records kept in slot order, names taken as
// the field holds them, the table's encoding pinned byte for byte, tables
// read back as written, and damaged tables refused with a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/format/catalogue_records.h"
#include "archive/structure/entry_catalogue.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a record from plain tick counts; the times come in the order write, creation, access.
// Tests drop trailing arguments to get zeros in those fields.
LONG_FILE_DATA Record(const std::string& name, uint32_t size = 0, uint64_t write = 0, uint64_t creation = 0,
                      uint64_t access = 0, uint32_t attributes = 0, uint32_t reserved = 0) {
  LONG_FILE_DATA record;
  // Zeroing covers the tail of the name field and any padding. SameRecord compares those bytes
  // too, so two records built from the same arguments come out equal, and a name shorter than the
  // field gets its NUL from here.
  memset(&record, 0, sizeof record);
  record.dwFileAttributes = attributes;
  record.dwReserved = reserved;
  record.ftCreationTime = FileTimeFromTicks(creation);
  record.ftLastAccessTime = FileTimeFromTicks(access);
  record.ftLastWriteTime = FileTimeFromTicks(write);
  record.dwFileSize = size;
  // The copy is cut at the field size, so a name that fills the field ends up without a
  // terminator.
  memcpy(record.szFileName, name.data(), name.size() < ENTRY_NAME_SIZE ? name.size() : ENTRY_NAME_SIZE);
  return record;
}

// Compares whole structs, so bytes behind the name's NUL count as well. A catalogue that kept
// stray bytes there would fail although the names read alike.
bool SameRecord(const LONG_FILE_DATA& a, const LONG_FILE_DATA& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The slot sits beside the record because Set and Find take it as a separate key.
struct SlotRecord {
  uint32_t slot;
  LONG_FILE_DATA record;
};

// Every record of the list found in the catalogue, and nothing else.
void ExpectHolds(const CEntryCatalogue& catalogue, const std::vector<SlotRecord>& expected) {
  // Equal counts plus a hit for each listed slot rule out extra records, provided the list names
  // no slot twice. A failed ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_EQ(catalogue.Count(), expected.size());
  for (const SlotRecord& e : expected) {
    const LONG_FILE_DATA* found = catalogue.Find(e.slot);
    // The pointer is dereferenced on the next line, so a null has to end the helper here and not
    // merely be noted.
    ASSERT_NE(found, nullptr) << "slot " << e.slot;
    EXPECT_TRUE(SameRecord(*found, e.record)) << "slot " << e.slot << " name " << e.record.szFileName;
  }
}

TEST(EntryCatalogue, TableReadsBackEveryRecordAsWritten) {
  // From a write time of 0 to the maximum the 64-bit difference wraps to -1, which zigzag turns
  // into 1; from the maximum back to 0 it is +1, zigzag 2. Decoding has to undo both exactly.
  const uint64_t kMax = UINT64_MAX;
  // Three entries in a row use the longest allowed name. The second ends in "y" instead of "x", so
  // it shares 254 bytes with the name before it, and the third again shares 254 with the second.
  const std::string longName(ENTRY_NAME_MAX, 'x');
  // Slots ascend, and neighbours such as 0 and 1 or 127 and 128 give a gap of 0. The empty name
  // after "dir" tests an entry that shares nothing and adds nothing.
  const std::vector<SlotRecord> records = {
      {0, Record("dir\\a.txt", 0, 0, 0, 0)},
      {1, Record("dir\\b.txt", UINT32_MAX, kMax, 0, kMax, UINT32_MAX, UINT32_MAX)},  // write 0 -> max wraps
      {5, Record("dir\\sub\\c", 7, 0, kMax, 1, 0x20)},                               // and back again
      {127, Record("dir", 1, 132000000000000000u, 132000000000000000u, 131999999999999999u)},
      {128, Record("", 2, 131000000000000000u, 133000000000000000u, 131000000000000000u)},
      {CatalogueSlot(7, 3), Record(longName, 3, 5, 5, 5)},
      {CatalogueSlot(7, 4), Record(longName.substr(0, 254) + "y", 4, 5, 6, 4)},
      {CatalogueSlot(7, 5), Record(longName, 5, kMax, kMax, kMax)},
      {CatalogueSlot(70000, 127), Record("x", 6)},
      {UINT32_MAX - 1, Record("last", 8, 1, 1, 1)},
  };
  CEntryCatalogue written;
  for (const SlotRecord& r : records) written.Set(r.slot, r.record);
  const Bytes table = written.EncodeTable();

  CEntryCatalogue read;
  std::string problem;
  // The table does not carry its entry count, so the caller has to supply it. The limit is
  // exclusive: slot UINT32_MAX - 1 passes under UINT32_MAX.
  ASSERT_TRUE(read.DecodeTable(table.data(), table.size(), written.Count(), UINT32_MAX, problem)) << problem;
  ExpectHolds(read, records);
  // Encoding the decoded records again must give the same bytes, which ties the order in memory to
  // the order in the table.
  EXPECT_EQ(read.EncodeTable(), table);
  // Slot 2 falls between the entries 1 and 5 and UINT32_MAX lies behind the last one, so a lookup
  // must not settle for the nearest entry.
  EXPECT_EQ(read.Find(2), nullptr);
  EXPECT_EQ(read.Find(UINT32_MAX), nullptr);
  // The last slot must lie below the limit.
  EXPECT_FALSE(read.DecodeTable(table.data(), table.size(), written.Count(), UINT32_MAX - 1, problem));
  // Ten records were held before the refused call. A failed decode leaves the catalogue empty,
  // with neither the old records nor those read before the fault.
  EXPECT_EQ(read.Count(), 0u);
}

TEST(EntryCatalogue, EmptyTableIsNoEntries) {
  CEntryCatalogue catalogue;
  EXPECT_TRUE(catalogue.EncodeTable().empty());
  // A record is put in first so that the decode below is seen to replace the contents and not to
  // add to them.
  catalogue.Set(3, Record("a"));
  std::string problem;
  // With a size and count of zero a null table pointer is accepted, and a slot limit of 0 does no
  // harm because no slot is checked against it.
  EXPECT_TRUE(catalogue.DecodeTable(nullptr, 0, 0, 0, problem)) << problem;
  EXPECT_EQ(catalogue.Count(), 0u);
}

// Pins the format itself, which a round trip cannot do: an encoder and decoder changed in step
// would still agree with each other but no longer read tables written earlier.
TEST(EntryCatalogue, EncodingOfTwoRecordsByteForByte) {
  CEntryCatalogue catalogue;
  // Slot 130, creation time equal to the write time, access 10 ticks before.
  catalogue.Set(CatalogueSlot(1, 2), Record("ab", 300, 1000, 1000, 990, 0x20));
  // The next slot, written 10 ticks earlier, created 5 after that, accessed then.
  catalogue.Set(CatalogueSlot(1, 3), Record("ac", 0, 990, 995, 990));
  // Numbers go out seven bits at a time, low bits first: 300 is 0x2C with the continuation bit,
  // then 2. The gap counts the slots skipped, so the slot right after 130 has gap 0. The write
  // time is relative to the previous entry's, while creation and access are relative to the
  // entry's own write time and left out when flagged as equal.
  const Bytes expected = {
      0x82, 0x01,  // slot gap 130
      0x20,        // attributes
      0x00,        // reserved
      0xAC, 0x02,  // size 300
      0x01,        // creation is the write time
      0xD0, 0x0F,  // write 1000 - 0: zigzag 2000
      0x13,        // access -10: zigzag 19
      0x00, 0x02, 'a', 'b',
      0x00,        // slot gap 0
      0x00, 0x00, 0x00,
      0x02,        // access is the write time
      0x13,        // write 990 - 1000: zigzag 19
      0x0A,        // creation +5: zigzag 10
      0x01, 0x01, 'c',  // shares "a", then "c"
  };
  EXPECT_EQ(catalogue.EncodeTable(), expected);
}

// The calls cover an append, an insert at the front, one in the middle, a replacement and another
// front insert, in that mix.
TEST(EntryCatalogue, SetKeepsSlotOrderAndReplaces) {
  CEntryCatalogue catalogue;
  catalogue.Set(5, Record("five"));
  catalogue.Set(1, Record("one"));
  catalogue.Set(3, Record("three"));
  catalogue.Set(9, Record("nine"));
  // Setting an occupied slot swaps the record, so the count stays at four until slot 0 is added.
  catalogue.Set(1, Record("one again", 11));
  catalogue.Set(0, Record("zero"));
  const std::vector<SlotRecord> expected = {{0, Record("zero")},  {1, Record("one again", 11)}, {3, Record("three")},
                                            {5, Record("five")}, {9, Record("nine")}};
  ExpectHolds(catalogue, expected);
  EXPECT_EQ(catalogue.Find(2), nullptr);
  EXPECT_EQ(catalogue.Find(10), nullptr);
  // Out of order in memory would show as a refused (or wrong) table.
  const Bytes table = catalogue.EncodeTable();
  CEntryCatalogue read;
  std::string problem;
  // Limit 10 is the smallest that admits slot 9.
  ASSERT_TRUE(read.DecodeTable(table.data(), table.size(), 5, 10, problem)) << problem;
  ExpectHolds(read, expected);
}

TEST(EntryCatalogue, SetTakesTheNameUpToItsNulAndAtMostTheLimit) {
  CEntryCatalogue catalogue;
  LONG_FILE_DATA record = Record("short");
  // "short" has its NUL at index 5, so the filler starts at 6. Set has to clear these bytes, since
  // the expected record has zeros there.
  memset(record.szFileName + 6, 'z', ENTRY_NAME_SIZE - 6);  // bytes after the NUL
  catalogue.Set(0, record);
  LONG_FILE_DATA full = Record("");
  memset(full.szFileName, 'q', ENTRY_NAME_SIZE);  // no NUL in the field at all
  catalogue.Set(1, full);
  // A field full of "q" comes back as ENTRY_NAME_MAX characters with the last byte turned into the
  // NUL.
  ExpectHolds(catalogue, {{0, Record("short")}, {1, Record(std::string(ENTRY_NAME_MAX, 'q'))}});
}

TEST(EntryCatalogue, RemoveTakesOnlyTheEntryOfItsSlot) {
  CEntryCatalogue catalogue;
  for (uint32_t slot : {2u, 4u, 6u}) catalogue.Set(slot, Record("n" + std::to_string(slot)));
  // Slot 3 lies between two entries and slot 7 behind the last; a search that stops at the next
  // higher slot without comparing it would remove 4 here.
  EXPECT_FALSE(catalogue.Remove(3));
  EXPECT_FALSE(catalogue.Remove(7));
  EXPECT_TRUE(catalogue.Remove(4));
  EXPECT_FALSE(catalogue.Remove(4));
  ExpectHolds(catalogue, {{2, Record("n2")}, {6, Record("n6")}});
  EXPECT_TRUE(catalogue.Remove(6));
  // Slot 5 is set right after the last entry was removed, so it must land behind 2 with no trace
  // of the old 6.
  catalogue.Set(5, Record("n5"));
  ExpectHolds(catalogue, {{2, Record("n2")}, {5, Record("n5")}});
  EXPECT_TRUE(catalogue.Remove(2));
  EXPECT_TRUE(catalogue.Remove(5));
  EXPECT_EQ(catalogue.Count(), 0u);
  EXPECT_EQ(catalogue.Find(5), nullptr);
  // Removing from an emptied catalogue reports false, the same as for a slot that was not there.
  EXPECT_FALSE(catalogue.Remove(5));
}

// --- damaged tables ---

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// value in the table's varint form.
Bytes Varint(uint32_t value) {
  Bytes out;
  // Each byte but the last carries the continuation bit. A value of 0 skips the loop and still
  // yields one byte, which the decoder needs to find the field.
  for (; value > 0x7F; value >>= 7) out.push_back(static_cast<uint8_t>(0x80 | (value & 0x7F)));
  out.push_back(static_cast<uint8_t>(value));
  return out;
}

// An entry with the given slot gap and name bytes (shared count and the
// following bytes), everything else zero and both times flagged.
Bytes Entry(uint8_t gap, uint32_t shared, const std::string& name) {
  // The gap is written as a single raw byte, so it has to stay below 0x80 to be a complete varint.
  // Flagging both times leaves the write time as the one time field; an entry with a one-letter
  // name is 9 bytes long.
  return Join({{gap, 0x00, 0x00, 0x00, CATALOGUE_TIME_FLAGS, 0x00},
               Varint(shared),
               Varint(static_cast<uint32_t>(name.size())),
               Bytes(name.begin(), name.end())});
}

// Count and limit are part of a case because DecodeTable gets them from its caller; the same table
// may be fine under one pair and refused under another.
struct DamagedCase {
  const char* what;
  Bytes table;
  uint32_t count;
  uint32_t slotLimit;
  std::string problem;
};

TEST(EntryCatalogue, DamagedTablesAreRefusedWithWhatAndWhere) {
  const Bytes good = Entry(0, 0, "a");  // slot 0, name "a"
  // The number in the text is the entry's position in the table, not its slot: in "second slot at
  // limit" entry 1 is refused for slot 9.
  const std::string e0 = "catalogue entry 0: ";
  const std::string e1 = "catalogue entry 1: ";
  // Slots add up as previous + 1 + gap: after slot 0 a gap of 8 gives 9, and a gap of 0xFFFFFFFF
  // gives 2^32, which no longer fits. A fifth byte of 0x10 sets bit 32 and a tenth byte of 0x02
  // sets bit 64. Shared and new name bytes are limited together, as 200 + 56 = 256 shows. The huge
  // name length is refused for its size although the table also ends there, so that check comes
  // first.
  const DamagedCase cases[] = {
      {"inside gap", {0x80}, 1, 10, e0 + "the table ends inside the slot gap"},
      {"inside attributes", {0x00, 0x80}, 1, 10, e0 + "the table ends inside the attribute word"},
      {"inside reserved", {0x00, 0x00, 0xFF}, 1, 10, e0 + "the table ends inside the reserved word"},
      {"inside size", {0x00, 0x00, 0x00, 0xFF, 0xFF}, 1, 10, e0 + "the table ends inside the file size"},
      {"before flags", {0x00, 0x00, 0x00, 0x00}, 1, 10, e0 + "the table ends before the time flags"},
      {"inside write", {0, 0, 0, 0, 0x03, 0x80}, 1, 10, e0 + "the table ends inside the last write time"},
      {"no write", {0, 0, 0, 0, 0x03}, 1, 10, e0 + "the table ends inside the last write time"},
      {"inside creation", {0, 0, 0, 0, 0x00, 0x00, 0x80}, 1, 10, e0 + "the table ends inside the creation time"},
      {"inside access", {0, 0, 0, 0, 0x01, 0x00, 0x80}, 1, 10, e0 + "the table ends inside the last access time"},
      {"no shared", {0, 0, 0, 0, 0x03, 0x00}, 1, 10, e0 + "the table ends inside the shared name length"},
      {"no length", {0, 0, 0, 0, 0x03, 0x00, 0x00}, 1, 10, e0 + "the table ends inside the name length"},
      {"inside name", {0, 0, 0, 0, 0x03, 0x00, 0x00, 0x02, 'a'}, 1, 10, e0 + "the table ends inside the name"},
      {"second truncated", Join({good, {0x00, 0x00}}), 2, 10, e1 + "the table ends inside the reserved word"},
      {"byte left over", Join({good, {0x00}}), 1, 10, "catalogue: 1 bytes follow the last of 1 entries"},
      {"count smaller", Join({good, Entry(0, 0, "b")}), 1, 10, "catalogue: 9 bytes follow the last of 1 entries"},
      {"count zero", good, 0, 10, "catalogue: 9 bytes follow the last of 0 entries"},
      {"count larger", good, 2, 10, "catalogue: the table ends after 1 of 2 entries"},
      {"count huge", good, UINT32_MAX, 10, "catalogue: the table ends after 1 of 4294967295 entries"},
      {"32-bit overlong", {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 1, 10,
       e0 + "the attribute word is longer than 5 bytes"},
      {"64-bit overlong", {0, 0, 0, 0, 0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 1,
       10, e0 + "the last write time is longer than 10 bytes"},
      {"32-bit too wide", {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}, 1, 10,
       e0 + "the file size is wider than 32 bits"},
      {"64-bit too wide", {0, 0, 0, 0, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, 1, 10,
       e0 + "the last write time is wider than 64 bits"},
      {"slot at limit", Entry(10, 0, "a"), 1, 10, e0 + "slot 10 is at or past the limit 10"},
      {"second slot at limit", Join({good, Entry(8, 0, "b")}), 2, 9, e1 + "slot 9 is at or past the limit 9"},
      {"no slot at all", good, 1, 0, e0 + "slot 0 is at or past the limit 0"},
      {"slot overflow", Join({good, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0x03, 0, 0, 1, 'b'}}), 2, UINT32_MAX,
       e1 + "the slot passes 32 bits"},
      {"unknown flag", {0, 0, 0, 0, 0x04, 0x00, 0x00, 0x00}, 1, 10, e0 + "unknown time flags 4"},
      {"high flag", {0, 0, 0, 0, 0x83, 0x00, 0x00, 0x00}, 1, 10, e0 + "unknown time flags 131"},
      {"first shares", Entry(0, 1, "a"), 1, 10, e0 + "the name shares 1 bytes with a previous name of 0"},
      {"shares too much", Join({good, Entry(0, 2, "b")}), 2, 10,
       e1 + "the name shares 2 bytes with a previous name of 1"},
      {"name of 256", Entry(0, 0, std::string(256, 'n')), 1, 10, e0 + "the name of 256 bytes is longer than 255"},
      {"name of 256 shared", Join({Entry(0, 0, std::string(255, 'n')), Entry(0, 200, std::string(56, 'm'))}), 2, 10,
       e1 + "the name of 256 bytes is longer than 255"},
      {"huge name length", {0, 0, 0, 0, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 1, 10,
       e0 + "the name of 4294967295 bytes is longer than 255"},
      {"NUL in name", Entry(0, 0, std::string("a\0b", 3)), 1, 10, e0 + "the name holds a NUL"},
  };
  for (const DamagedCase& c : cases) {
    CEntryCatalogue catalogue;
    // Slot 0 is occupied beforehand, so the checks below show that a refusal drops old contents as
    // well as entries decoded before the fault.
    catalogue.Set(0, Record("held before"));
    std::string problem;
    EXPECT_FALSE(catalogue.DecodeTable(c.table.data(), c.table.size(), c.count, c.slotLimit, problem)) << c.what;
    // The full text is compared, so rewording a message in the decoder means changing it here too.
    EXPECT_EQ(problem, c.problem) << c.what;
    EXPECT_EQ(catalogue.Count(), 0u) << c.what;
    EXPECT_EQ(catalogue.Find(0), nullptr) << c.what;
  }
}

// The widest forms the format allows are read, not only the ones written.
TEST(EntryCatalogue, WidestVarintsAreRead) {
  // Padded numbers such as 0x81 0x00 for 1 are accepted as long as they stay within 5 bytes for 32
  // bits and 10 bytes for 64. A decoder that insisted on the shortest form would fail here.
  const Bytes table = {0xFE, 0xFF, 0xFF, 0xFF, 0x0F,  // slot UINT32_MAX - 1
                       0xFF, 0xFF, 0xFF, 0xFF, 0x0F,  // attributes UINT32_MAX
                       0x80, 0x80, 0x80, 0x80, 0x00,  // reserved 0, padded to five bytes
                       0x81, 0x00,                    // size 1, padded
                       0x03,
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,  // zigzag 2^64 - 1: write max
                       0x00, 0x01, 'z'};
  CEntryCatalogue catalogue;
  std::string problem;
  ASSERT_TRUE(catalogue.DecodeTable(table.data(), table.size(), 1, UINT32_MAX, problem)) << problem;
  // zigzag 2^64 - 1 is -2^63: the write time is 0 - 2^63 = 2^63.
  const uint64_t write = uint64_t{1} << 63;
  // Flags 0x03 make creation and access copies of the write time, hence the same value three
  // times.
  ExpectHolds(catalogue, {{UINT32_MAX - 1, Record("z", 1, write, write, write, UINT32_MAX, 0)}});
}

}  // namespace

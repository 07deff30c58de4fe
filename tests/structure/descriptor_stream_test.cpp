// Descriptor streams: data pointer and size, write-back on close, delete,
// and the refusals of closed and doubly opened objects.
#include "tests/structure/structure_fixture.h"

namespace structure_test {
namespace {

// Exercises a CTarnDescriptor stream from two sides: through its own calls, and through the slot
// record stored in the archive. Tests build a zeroed record, pass it to Create, then move data
// with Write, Read and SetDataPointer. After Close or Delete they fetch the slot straight from the
// archive, so a value cached in the stream object cannot satisfy the check.
class DescriptorStreamTest : public TempArchiveTest {
 protected:
  static DESCRIPTOR Record(uint32_t type = DESCRIPTOR_TYPE_FILE) {
    DESCRIPTOR record;
    std::memset(&record, 0, sizeof(record));
    record.dwType = type;
    return record;
  }
  // Uses EXPECT rather than ASSERT because the fatal macros can only be used in functions
  // returning void. A failed lookup is therefore reported, but the test carries on.
  static DESCRIPTOR ReadSlot(CTarnArchive& archive, uint32_t id, unsigned char sub) {
    int64_t position = 0;
    EXPECT_EQ(archive.GetDescriptorOffset(id, sub, position), TARN_OK);
    DESCRIPTOR slot;
    EXPECT_EQ(archive.RawRead(position, reinterpret_cast<char*>(&slot), sizeof(slot)), TARN_OK);
    return slot;
  }
};

TEST_F(DescriptorStreamTest, SizeFollowsHighestWriteAndIsWrittenOnClose) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("s.tarn"));
  CTarnDescriptor d(&archive);
  DESCRIPTOR record = Record();
  record.dwDataSize = 777;  // ignored: a new stream starts empty
  // A marker byte in a field the stream does not manage, checked after Close to show that writing
  // back the size keeps the rest of the caller's record.
  record.abReserved[3] = 0x5A;
  ASSERT_EQ(d.Create(&record), TARN_OK);
  EXPECT_EQ(d.GetDataSize(), 0u);
  std::vector<char> bytes(392, 'q');
  ASSERT_EQ(d.Write(bytes.data(), 292), TARN_OK);
  // Continues where the first write ended: 292 + 100 = 392.
  ASSERT_EQ(d.Write(bytes.data(), 100), TARN_OK);
  EXPECT_EQ(d.GetDataSize(), 392u);
  ASSERT_EQ(d.SetDataPointer(0), TARN_OK);
  // Overwrites bytes 0 to 4, so the pointer ends at 5 while the size stays at the highest position
  // written, 392.
  ASSERT_EQ(d.Write("hello", 5), TARN_OK);
  EXPECT_EQ(d.GetDataSize(), 392u);
  int64_t pointer = 0;
  ASSERT_EQ(d.GetDataPointer(pointer), TARN_OK);
  EXPECT_EQ(pointer, 5);
  // On disk the slot still carries the caller's size until the stream closes.
  EXPECT_EQ(ReadSlot(archive, 0, 0).dwDataSize, 777u);
  ASSERT_EQ(d.Close(), TARN_OK);
  DESCRIPTOR slot = ReadSlot(archive, 0, 0);
  // Unary plus yields a temporary copy, so the macro's reference parameter does not bind to the
  // struct field itself.
  EXPECT_EQ(+slot.dwDataSize, 392u);
  EXPECT_EQ(slot.abReserved[3], 0x5A);

  ASSERT_EQ(d.Open(0, 0), TARN_OK);
  char back[5];
  ASSERT_EQ(d.Read(back, 5), TARN_OK);
  EXPECT_EQ(std::memcmp(back, "hello", 5), 0);
  // The refused Open must leave the current entry attached, hence the id check after it. The
  // refused Create must not take a second slot, so the used count stays 1.
  EXPECT_EQ(d.Open(0, 0), TARN_ERR_DESCRIPTOR_OPEN);
  EXPECT_EQ(d.GetId(), 0u);
  EXPECT_EQ(d.Create(&record), TARN_ERR_DESCRIPTOR_OPEN);
  EXPECT_EQ(archive.GetBlock(0).GetUsed(), 1u);
}

TEST_F(DescriptorStreamTest, EmptyDescriptorKeepsZeroSize) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("e.tarn"));
  CTarnDescriptor d(&archive);
  DESCRIPTOR record = Record();
  ASSERT_EQ(d.Create(&record), TARN_OK);
  ASSERT_EQ(d.Close(), TARN_OK);
  EXPECT_EQ(ReadSlot(archive, 0, 0).dwDataSize, 0u);
}

TEST_F(DescriptorStreamTest, ReadOnlyArchiveIsLeftUnchanged) {
  const std::string path = PathOf("ro.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    CTarnDescriptor d(&archive);
    DESCRIPTOR record = Record();
    ASSERT_EQ(d.Create(&record), TARN_OK);
    ASSERT_EQ(d.Write("abcdef", 6), TARN_OK);
    ASSERT_EQ(d.Close(), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  // Taken after the writing archive has closed, so it is the baseline for the read-only session.
  const auto before = std::filesystem::file_size(path);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CTarnDescriptor d(&archive);
  ASSERT_EQ(d.Open(0, 0), TARN_OK);
  ASSERT_EQ(d.SetDataPointer(3), TARN_OK);
  // A refused write moves nothing: the pointer stays at 3 and the size at 6.
  EXPECT_EQ(d.Write("zz", 2), TARN_ERR_READ_ONLY);
  int64_t pointer = 0;
  ASSERT_EQ(d.GetDataPointer(pointer), TARN_OK);
  EXPECT_EQ(pointer, 3);
  EXPECT_EQ(d.GetDataSize(), 6u);
  EXPECT_EQ(d.Close(), TARN_OK);
  ASSERT_EQ(d.Open(0, 0), TARN_OK);
  // Delete reports success here although nothing reaches the file. An equal file size would not
  // reveal a type changed in place, so the slot is also read after reopening.
  EXPECT_EQ(d.Delete(), TARN_OK);
  ASSERT_EQ(archive.Close(), TARN_OK);
  EXPECT_EQ(std::filesystem::file_size(path), before);
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  EXPECT_EQ(ReadSlot(archive, 0, 0).dwType, DESCRIPTOR_TYPE_FILE);
}

TEST_F(DescriptorStreamTest, DeleteKeepsSlotTakenAndStillResolves) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("d.tarn"));
  CTarnDescriptor d(&archive);
  DESCRIPTOR record = Record();
  ASSERT_EQ(d.Create(&record), TARN_OK);
  ASSERT_EQ(d.Write("abc", 3), TARN_OK);
  // Called on a stream that is still open: the slot gets the deleted type and also the written
  // size, 3, where the record passed to Create held 0.
  ASSERT_EQ(d.Delete(), TARN_OK);
  EXPECT_EQ(archive.GetBlock(0).GetUsed(), 1u);
  DESCRIPTOR slot = ReadSlot(archive, 0, 0);
  EXPECT_EQ(+slot.dwType, DESCRIPTOR_TYPE_DELETED);
  EXPECT_EQ(+slot.dwDataSize, 3u);
  // Success also shows that Delete ended the stream, since Open on an object still holding an
  // entry returns TARN_ERR_DESCRIPTOR_OPEN.
  EXPECT_EQ(d.Open(0, 0), TARN_OK);
}

TEST_F(DescriptorStreamTest, ClosedAndUnattachedObjectsAreRefused) {
  CTarnDescriptor loose;
  DESCRIPTOR record = Record();
  EXPECT_EQ(loose.Open(0, 0), TARN_ERR_OPEN);
  EXPECT_EQ(loose.Create(&record), TARN_ERR_OPEN);
  EXPECT_EQ(loose.SetArchive(nullptr), TARN_ERR_OPEN);

  CTarnArchive archive;
  // Attached to an archive that is not open yet, which gives a different error from having no
  // archive at all.
  CTarnDescriptor d(&archive);
  EXPECT_EQ(d.Open(0, 0), TARN_ERR_NOT_OPEN);
  EXPECT_EQ(d.Create(&record), TARN_ERR_NOT_OPEN);
  char buffer[4];
  int64_t pointer = 0;
  EXPECT_EQ(d.Read(buffer, 4), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(d.Write(buffer, 4), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(d.SetDataPointer(1), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(d.GetDataPointer(pointer), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(d.Close(), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(d.Delete(), TARN_ERR_NOT_OPEN_ENTRY);

  // The same object becomes usable once its archive exists, with no new attachment.
  CreatePlain(archive, PathOf("c.tarn"));
  EXPECT_EQ(d.Create(nullptr), TARN_ERR_NULL_POINTER);
  // The null Create took no slot, so entry 0 is still absent.
  EXPECT_EQ(d.Open(0, 0), TARN_ERR_NO_DESCRIPTOR);
}

}  // namespace
}  // namespace structure_test

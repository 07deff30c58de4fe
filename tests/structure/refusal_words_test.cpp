// The descriptor classes' refusals: each returns its code and keeps it, with
// words that say what was refused and, for an open descriptor, which one.
#include "tests/structure/structure_fixture.h"

namespace structure_test {
namespace {

// What a case acts on: a closed descriptor of an archive holding the entry
// "kept", that entry open (named by its id in the words), or a descriptor
// of no archive.
enum class Subject { kClosed, kOpenEntry, kNoArchive };

struct RefusalCase {
  const char* name;
  int (*act)(CLongFileDescriptor& subject);
  Subject subject;
  int code;
  // "#" stands for the open entry's "id.sub".
  const char* words;
};

const RefusalCase kRefusals[] = {
    {"ReadWhileClosed",
     [](CLongFileDescriptor& d) {
       char byte;
       return d.Read(&byte, 1);
     },
     Subject::kClosed, TARN_ERR_NOT_OPEN_ENTRY, "descriptor: not open"},
    {"BlockReadWhileClosed",
     [](CLongFileDescriptor& d) {
       char buffer[16];
       uint32_t length = 0;
       return d.ReadCompressedBlock(buffer, sizeof(buffer), length);
     },
     Subject::kClosed, TARN_ERR_NOT_OPEN_ENTRY, "descriptor: not open"},
    {"CloseWhileClosed", [](CLongFileDescriptor& d) { return d.Close(); }, Subject::kClosed, TARN_ERR_NOT_OPEN_ENTRY,
     "descriptor: not open"},
    {"NoArchiveGiven", [](CLongFileDescriptor& d) { return d.SetArchive(nullptr); }, Subject::kClosed, TARN_ERR_OPEN,
     "descriptor: no archive"},
    {"NoArchiveSet", [](CLongFileDescriptor& d) { return d.Open(0, 0); }, Subject::kNoArchive, TARN_ERR_OPEN,
     "descriptor: no archive"},
    {"NoArchiveToCreateIn", [](CLongFileDescriptor& d) { return d.Create("new"); }, Subject::kNoArchive,
     TARN_ERR_OPEN, "descriptor: no archive"},
    {"ArchiveClosed",
     [](CLongFileDescriptor& d) {
       CTarnArchive closed;
       d.SetArchive(&closed);
       return d.Open(0, 0);
     },
     Subject::kNoArchive, TARN_ERR_NOT_OPEN, "descriptor: archive not open"},
    {"NullName", [](CLongFileDescriptor& d) { return d.Create(nullptr); }, Subject::kClosed, TARN_ERR_NULL_POINTER,
     "descriptor: null argument"},
    {"NullInfo", [](CLongFileDescriptor& d) { return d.GetFileInfo(nullptr); }, Subject::kOpenEntry,
     TARN_ERR_NULL_POINTER, "descriptor #: null argument"},
    {"NullBlock", [](CLongFileDescriptor& d) { return d.WriteCompressedBlock(nullptr, 4); }, Subject::kOpenEntry,
     TARN_ERR_NULL_POINTER, "descriptor #: null argument"},
    {"OpenByNameWhileOpen", [](CLongFileDescriptor& d) { return d.Open("kept"); }, Subject::kOpenEntry,
     TARN_ERR_ALREADY_OPEN, "descriptor #: already open"},
    {"OpenByIdWhileOpen", [](CLongFileDescriptor& d) { return d.Open(0, 0); }, Subject::kOpenEntry,
     TARN_ERR_DESCRIPTOR_OPEN, "descriptor #: already open"},
};

class RefusalWordsTest : public TempArchiveTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalWordsTest, ReturnsKeepsAndWordsTheRefusal) {
  const RefusalCase& c = GetParam();
  CTarnArchive archive;
  CreatePlain(archive, PathOf("refusals.tarn"));
  AddEntry(archive, "kept", TextBytes(10));
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open("kept"), TARN_OK);
  CLongFileDescriptor closed(&archive);
  CLongFileDescriptor orphan;
  CLongFileDescriptor& subject =
      c.subject == Subject::kOpenEntry ? entry : c.subject == Subject::kClosed ? closed : orphan;

  EXPECT_EQ(c.act(subject), c.code);
  EXPECT_EQ(subject.LastStatus().Code(), c.code);
  std::string words = c.words;
  const size_t mark = words.find('#');
  if (mark != std::string::npos)
    words.replace(mark, 1, std::to_string(entry.GetId()) + "." + std::to_string(entry.GetSubIndex()));
  EXPECT_EQ(subject.GetErrorText(), words);
  // A refused call changes nothing: the open entry still reads.
  std::vector<uint8_t> data;
  EXPECT_EQ(ReadAll(entry, data), TARN_OK);
  EXPECT_EQ(data, TextBytes(10));
}

INSTANTIATE_TEST_SUITE_P(Guards, RefusalWordsTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace structure_test

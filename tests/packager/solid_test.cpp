// Solid groups through the packager: how files are cut into groups and
// which groups take the x86 branch filter, round trips of every shape of
// group with and without the filter, the same archive for any number of
// jobs, and the readers' verdicts on damaged groups, unknown methods,
// oversized dictionaries and readers that do not take the version.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/format/solid_group_records.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/tarn_find_file.h"
#include "packager/write/solid_groups.h"
#include "packager/solid_reader.h"
#include "packager/write/solid_writer.h"
#include "packager/write/x86_content.h"
#include "solid_fixture.h"
#include "tests/common/archive_patch.h"

namespace packager_test {
namespace {

// x86-64 code as far as the filter and the writer's rule see it: an ELF
// header of machine 62, then calls and jumps with near displacements among
// other bytes, so that converted operands sit at every distance from a
// chunk's edge.
std::vector<uint8_t> X86Code(size_t length, uint32_t seed) {
  std::vector<uint8_t> code = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 62, 0};
  const std::vector<uint8_t> noise = RandomBytes(length, seed);
  for (size_t i = 0; code.size() < length; ++i) {
    const uint8_t r = noise[i % noise.size()];
    if (r % 3 == 0) {
      code.insert(code.end(), {static_cast<uint8_t>(r & 1 ? 0xE8 : 0xE9), r, static_cast<uint8_t>(r >> 2),
                               static_cast<uint8_t>(r & 4 ? 0xFF : 0x00), static_cast<uint8_t>(r & 4 ? 0xFF : 0x00)});
    } else {
      code.push_back(r & 8 ? 0xE8 : r);  // an opcode that stays one now and then
    }
  }
  code.resize(length);
  return code;
}

TEST(SolidX86Content, ExecutablesAreKnownByTheirHeaders) {
  auto pe = [](uint16_t machine, uint32_t at) {
    std::vector<uint8_t> b(512, 0);
    b[0] = 'M';
    b[1] = 'Z';
    std::memcpy(&b[0x3C], &at, 4);
    if (at + 6 <= b.size()) {
      std::memcpy(&b[at], "PE\0\0", 4);
      std::memcpy(&b[at + 4], &machine, 2);
    }
    return b;
  };
  auto elf = [](uint8_t data, uint16_t machine) {
    std::vector<uint8_t> b = {0x7F, 'E', 'L', 'F', 2, data, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    std::memcpy(&b[18], &machine, 2);
    return b;
  };
  const std::vector<uint8_t> text = TextBytes(512);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool x86;
  };
  const Case cases[] = {
      {"PE, i386", pe(0x14C, 0x80), true},
      {"PE, x86-64", pe(0x8664, 0x80), true},
      {"PE, ARM64", pe(0xAA64, 0x80), false},
      {"PE signature pointer past the end", pe(0x14C, 510), false},
      {"PE signature pointer far out", pe(0x14C, 0xFFFFFFF0u), false},
      {"ELF, i386", elf(1, 3), true},
      {"ELF, x86-64", elf(1, 62), true},
      {"ELF, ARM", elf(1, 40), false},
      {"ELF, big-endian", elf(2, 62 << 8), false},
      {"ELF cut before its machine", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 62}, false},
      {"text", text, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsX86Executable(c.bytes.data(), c.bytes.size()), c.x86) << c.what;
}

TEST(SolidPlan, FilesGoIntoGroupsInOrderUpToTheGroupSize) {
  struct Case {
    const char* what;
    std::vector<uint64_t> sizes;
    uint64_t groupSize;
    std::vector<std::pair<size_t, size_t>> groups;  // first, count
  };
  const Case cases[] = {
      {"all fit one group", {10, 20, 30}, 100, {{0, 3}}},
      {"exactly full, then the next", {50, 50, 1}, 100, {{0, 2}, {2, 1}}},
      {"a file larger than a group is one of its own", {10, 500, 10}, 100, {{0, 1}, {1, 1}, {2, 1}}},
      {"size 0: every file its own group", {1, 2, 3}, 0, {{0, 1}, {1, 1}, {2, 1}}},
      {"empty files ride along where they stand", {0, 0, 60, 0, 60, 0}, 100, {{0, 4}, {4, 2}}},
      {"only empty files: one group of no bytes", {0, 0}, 100, {{0, 2}}},
      {"no files", {}, 100, {}},
  };
  for (const Case& c : cases) {
    const std::vector<SolidGroupPlan> plan = PlanSolidGroups(c.sizes, c.groupSize);
    std::vector<std::pair<size_t, size_t>> got;
    for (const SolidGroupPlan& g : plan) got.emplace_back(g.first, g.count);
    EXPECT_EQ(got, c.groups) << c.what;
  }
}

class SolidTest : public SolidSourceTest {
 protected:
  // Builds without the encoder (Windows) still read the stored fixture.
  void SetUp() override {
    SolidSourceTest::SetUp();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!tarn_codec::LzmaEncoderAvailable() && test != "TheFirstArchiveOfTheFormatStillReads" &&
        test != "TheFirstFilteredArchiveStillReads" &&
        test != "AReaderThatDoesNotTakeSolidGroupsRefusesTheArchiveAtOpen")
      GTEST_SKIP() << "no LZMA encoder in this build";
  }

  static int Pack(const std::string& path, const std::vector<SolidFile>& files, uint64_t groupSize, int jobs,
                  uint32_t chunkSize = 0, SolidX86Filter filter = SolidX86Filter::kByContent) {
    CTarnArchive archive;
    archive.SetCompactRecords(true);
    archive.SetSolidGroups(true);
    ARCHIVE_HEADER header = PlainHeader();
    int result = archive.CreateArchive(path.c_str(), &header);
    if (result != TARN_OK) return result;
    SolidWriteSettings settings;
    settings.groupSize = groupSize;
    settings.jobs = jobs;
    settings.encoding.lzma.preset = 1;
    settings.encoding.lzma.extreme = false;
    settings.encoding.chunkSize = chunkSize;
    settings.encoding.x86Filter = filter;
    SolidWriter writer(archive, settings);
    result = writer.Write(files, nullptr);
    const int closed = archive.Close();
    return result != TARN_OK ? result : closed;
  }

  // Opens path as tarnpack does and extracts every entry into folder,
  // decoding ahead on a second thread as the stub does when asked; results
  // by entry name.
  static std::vector<std::pair<std::string, int>> ExtractAll(const std::string& path, const std::string& folder,
                                                             std::string* errors = nullptr, bool ahead = false) {
    std::vector<std::pair<std::string, int>> results;
    CTarnArchive archive;
    archive.AcceptSolidGroups(true);
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    const SolidIndex& index = SolidGroupsOf(archive);
    SolidReader reader(archive, index);
    if (ahead) {
      EXPECT_TRUE(reader.StartAhead());
    }
    CFilePackager packager(&archive);
    packager.SetSolidReader(&reader);
    std::vector<std::pair<uint32_t, unsigned char>> ids;
    std::vector<std::string> names;
    CTarnFindFile find(&archive);
    for (int r = find.FindFirstFileA(nullptr); r == TARN_OK; r = find.FindNextFileA()) {
      ids.emplace_back(find.m_dwFoundId, find.m_bFoundSub);
      names.push_back(find.m_szFoundName);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      const int result = packager.ExtractFileFromArchive(ids[i].first, ids[i].second, folder.c_str());
      if (result != TARN_OK && errors) *errors += packager.GetErrorText() + "\n";
      results.emplace_back(names[i], result);
    }
    archive.Close();
    return results;
  }

  std::vector<Source> Mixed() {
    return {{"empty", {}},
            {"tiny", TextBytes(5)},
            {"text", TextBytes(70000)},
            {"noise", RandomBytes(50000, 3)},
            {"empty2", {}},
            {"big", TextBytes(300000)},
            {"last", TextBytes(1000)}};
  }
};

TEST_F(SolidTest, EveryShapeOfGroupRoundTrips) {
  const std::vector<Source> sources = Mixed();
  const std::vector<SolidFile> files = Files(sources);
  // One group for all; groups smaller than some files (a file larger than
  // its group); every file its own group; and small chunks, so that entries
  // start and end inside chunks and cross them.
  struct Case {
    uint64_t groupSize;
    uint32_t chunk;
  };
  for (const Case c : {Case{1u << 26, 0}, Case{100000, 4096}, Case{0, 0}, Case{1u << 20, 4096}}) {
    const std::string path = PathOf("a" + std::to_string(c.groupSize) + ".tar");
    ASSERT_EQ(Pack(path, files, c.groupSize, 3, c.chunk), TARN_OK);
    for (const bool ahead : {false, true}) {
      const std::string out = PathOf("out" + std::to_string(c.groupSize) + "-" + std::to_string(c.chunk) +
                                     (ahead ? "-ahead" : ""));
      for (const auto& [name, result] : ExtractAll(path, out, nullptr, ahead)) EXPECT_EQ(result, TARN_OK) << name;
      for (const Source& s : sources)
        EXPECT_EQ(ReadFile(out + "/" + s.name), s.data) << s.name << " " << c.groupSize << " ahead " << ahead;
    }
  }
}

// The method of every group of the archive at path, in order.
std::vector<uint32_t> GroupMethods(const std::string& path) {
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  std::vector<uint32_t> methods;
  for (const SolidGroup& g : SolidGroupsOf(archive).Groups()) methods.push_back(g.header.dwMethod);
  archive.Close();
  return methods;
}

// Each group's literal context bits (lc), from its property byte.
std::vector<unsigned> GroupLiteralContexts(const std::string& path) {
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  std::vector<unsigned> bits;
  for (const SolidGroup& g : SolidGroupsOf(archive).Groups()) bits.push_back(g.header.abProperties[0] % 9);
  archive.Close();
  return bits;
}

TEST_F(SolidTest, FilteredGroupsRoundTripOverChunkEdges) {
  // Code that the filter changes throughout, members that start, end and
  // cross inside chunks of 4 KiB, and groups shorter than one operand
  // (the filter leaves them as they are).
  const std::vector<Source> sources = {{"code", X86Code(30001, 4)},  {"three", {0xE8, 0x00, 0x00}},
                                       {"text", TextBytes(9000)},   {"code2", X86Code(12288, 5)},
                                       {"four", {0xE9, 1, 2, 0xFF}}, {"five", {0xE8, 1, 2, 3, 0}}};
  const std::vector<SolidFile> files = Files(sources);
  struct Case {
    const char* what;
    uint64_t groupSize;
    size_t groups;
  };
  for (const Case c : {Case{"one group", 1u << 20, 1}, Case{"a group per file", 0, sources.size()}}) {
    const std::string path = PathOf(std::string(c.what) + ".tar");
    ASSERT_EQ(Pack(path, files, c.groupSize, 2, 4096, SolidX86Filter::kAlways), TARN_OK);
    EXPECT_EQ(GroupMethods(path), std::vector<uint32_t>(c.groups, SOLID_METHOD_LZMA_X86)) << c.what;
    for (const bool ahead : {false, true}) {
      const std::string out = PathOf(std::string(c.what) + (ahead ? "-ahead" : "-in-turn"));
      for (const auto& [name, result] : ExtractAll(path, out, nullptr, ahead)) EXPECT_EQ(result, TARN_OK) << name;
      for (const Source& s : sources) EXPECT_EQ(ReadFile(out + "/" + s.name), s.data) << s.name << " " << c.what;
    }
  }
}

TEST_F(SolidTest, GroupsMostlyOfExecutablesTakeTheFilter) {
  // Groups of 40,000 bytes: code alone; text alone; text with code below a
  // sixteenth of the group; text with code above it. Only the group that is
  // mostly code keeps 3 literal context bits; the others take 4.
  const std::vector<Source> sources = {{"code", X86Code(40000, 6)},  {"text", TextBytes(40000)},
                                       {"text2", TextBytes(38000)},  {"little-code", X86Code(2000, 7)},
                                       {"text3", TextBytes(35000)},  {"more-code", X86Code(5000, 8)}};
  const std::string path = PathOf("rule.tar");
  ASSERT_EQ(Pack(path, Files(sources), 40000, 2), TARN_OK);
  EXPECT_EQ(GroupMethods(path), (std::vector<uint32_t>{SOLID_METHOD_LZMA_X86, SOLID_METHOD_LZMA, SOLID_METHOD_LZMA,
                                                       SOLID_METHOD_LZMA_X86}));
  EXPECT_EQ(GroupLiteralContexts(path), (std::vector<unsigned>{3, 4, 4, 4}));
  const std::string out = PathOf("rule-out");
  for (const auto& [name, result] : ExtractAll(path, out)) EXPECT_EQ(result, TARN_OK) << name;
  for (const Source& s : sources) EXPECT_EQ(ReadFile(out + "/" + s.name), s.data) << s.name;
}

TEST_F(SolidTest, ManyTinyFilesShareOneGroupAndExtractInAnyOrder) {
  std::vector<Source> sources;
  for (int i = 0; i < 300; ++i) sources.push_back({"f" + std::to_string(i), TextBytes(static_cast<size_t>(i % 17))});
  const std::string path = PathOf("tiny.tar");
  ASSERT_EQ(Pack(path, Files(sources), 1u << 20, 2, 4096), TARN_OK);
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  const SolidIndex& index = SolidGroupsOf(archive);
  ASSERT_EQ(index.Groups().size(), 1u);
  EXPECT_EQ(index.Groups()[0].members.size(), 282u);  // the 18 empty files belong to no group
  // Backwards: every entry restarts the group, and still comes out whole;
  // a reader told to decode ahead leaves that to its own thread at the
  // first entry out of order.
  CFilePackager packager(&archive);
  SolidReader reader(archive, index);
  ASSERT_TRUE(reader.StartAhead());
  packager.SetSolidReader(&reader);
  const std::string out = PathOf("tiny-out");
  for (int i = 299; i >= 0; --i) {
    const std::string name = "f" + std::to_string(i);
    ASSERT_EQ(packager.ExtractFileFromArchive(name.c_str(), out.c_str()), TARN_OK) << packager.GetErrorText();
    EXPECT_EQ(ReadFile(out + "/" + name), sources[static_cast<size_t>(i)].data) << name;
  }
}

TEST_F(SolidTest, TheArchiveIsTheSameForAnyNumberOfJobs) {
  // With code among the files, so that some groups are filtered.
  std::vector<Source> sources = Mixed();
  sources.insert(sources.begin() + 3, {"code", X86Code(50000, 9)});
  const std::vector<SolidFile> files = Files(sources);
  // The same name in two folders: a plain archive records its own name.
  std::filesystem::create_directories(PathOf("one"));
  std::filesystem::create_directories(PathOf("many"));
  const std::string one = PathOf("one/a.tar"), many = PathOf("many/a.tar");
  ASSERT_EQ(Pack(one, files, 60000, 1), TARN_OK);
  ASSERT_EQ(Pack(many, files, 60000, 8), TARN_OK);
  EXPECT_EQ(ReadFile(one), ReadFile(many));
  const std::vector<uint32_t> methods = GroupMethods(one);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), SOLID_METHOD_LZMA_X86), 1) << methods.size() << " groups";
}

// Where in the archive a group's stream, checksums and header lie.
struct GroupPlace {
  int64_t position;
  SOLID_GROUP_HEADER header;
  std::vector<uint32_t> sums;
};

GroupPlace FirstGroup(const std::string& path) {
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  const SolidGroup& g = SolidGroupsOf(archive).Groups().at(0);
  GroupPlace place{g.position, g.header, g.sums};
  archive.Close();
  return place;
}

using tarn_test::Patch;

TEST_F(SolidTest, ADamagedChunkRefusesTheEntriesOverItAndWritesNoneOfTheirBytes) {
  // Two groups; in the first, damage past its first chunk: the entry that
  // lies wholly before the damage comes out, those over or after it do not
  // (nothing under their names), and the second group is untouched.
  // Noise codes to about its own length, so a stream offset is close to
  // the decoded offset: the damage lies in chunk 1, inside "middle". The
  // same with the filter: the chunk is refused on its own bytes, unfiltered.
  const std::vector<Source> sources = {{"early", RandomBytes(3000, 1)},
                                       {"middle", RandomBytes(8000, 2)},
                                       {"after", TextBytes(20000)},
                                       {"other", TextBytes(90000)}};
  const std::vector<SolidFile> files = Files(sources);
  for (const int run : {0, 1, 2, 3}) {
    const bool filtered = run >= 2, ahead = run % 2 == 1;
    const std::string how = std::string(filtered ? "filtered" : "plain") + (ahead ? ", decoding ahead" : ", in turn");
    SCOPED_TRACE(how);
    const std::string path = PathOf("damaged " + how + ".tar");
    ASSERT_EQ(Pack(path, files, 40000, 2, 4096, filtered ? SolidX86Filter::kAlways : SolidX86Filter::kNever),
              TARN_OK);
    const GroupPlace g = FirstGroup(path);
    ASSERT_EQ(g.header.dwMethod, filtered ? SOLID_METHOD_LZMA_X86 : SOLID_METHOD_LZMA);
    const int64_t stream = g.position + SOLID_GROUP_HEADER_SIZE + static_cast<int64_t>(g.sums.size()) * 4;
    const uint8_t junk[8] = {0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5};
    Patch(path, stream + 6000, junk, sizeof junk);
    const std::string out = PathOf("damaged-out " + how);
    std::string errors;
    const auto results = ExtractAll(path, out, &errors, ahead);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].second, TARN_OK);
    EXPECT_EQ(results[1].second, TARN_ERR_BAD_BLOCK);
    EXPECT_EQ(results[2].second, TARN_ERR_BAD_BLOCK);
    EXPECT_EQ(results[3].second, TARN_OK);
    EXPECT_EQ(ReadFile(out + "/early"), sources[0].data);
    EXPECT_FALSE(Exists(out + "/middle"));
    EXPECT_FALSE(Exists(out + "/after"));
    EXPECT_NE(errors.find("middle"), std::string::npos) << errors;
    EXPECT_NE(errors.find("solid group is damaged"), std::string::npos) << errors;
    // Nothing but the finished files is left in the folder.
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) count += e.is_regular_file();
    EXPECT_EQ(count, 2u);
  }
}

// Takes bytes until its limit, then stops the read as a failed write does.
struct StoppingSink : SolidSink {
  explicit StoppingSink(size_t limit) : limit(limit) {}
  bool Take(const uint8_t* bytes, size_t length) override {
    if (taken.size() + length > limit) return false;
    taken.insert(taken.end(), bytes, bytes + length);
    return true;
  }
  size_t limit;
  std::vector<uint8_t> taken;
};

TEST_F(SolidTest, AGroupReadInTurnHoldsBackOnlyItselfFromTheDecodingThread) {
  // Three groups of one file each. An entry out of order ends the thread;
  // the group after the one read in turn has it back, and every file comes
  // out whole either way.
  const std::vector<Source> sources = {{"a", TextBytes(6000)}, {"b", RandomBytes(6000, 4)}, {"c", TextBytes(5000)}};
  const std::string path = PathOf("rearm.tar");
  ASSERT_EQ(Pack(path, Files(sources), 6000, 2), TARN_OK);
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  const SolidIndex& index = SolidGroupsOf(archive);
  ASSERT_EQ(index.Groups().size(), 3u);
  SolidReader reader(archive, index);
  ASSERT_TRUE(reader.StartAhead());
  const auto read = [&](size_t group) {
    StoppingSink sink(SIZE_MAX);
    EXPECT_TRUE(reader.Read(*index.Find(index.Groups()[group].members[0]), sink).IsOk()) << group;
    EXPECT_EQ(sink.taken, sources[group].data) << group;
  };
  read(1);
  EXPECT_TRUE(reader.DecodesAhead());
  read(0);  // behind the thread: read in turn
  EXPECT_FALSE(reader.DecodesAhead());
  read(2);
  EXPECT_TRUE(reader.DecodesAhead());
  // Told to stop, it stays in turn.
  reader.StopAhead();
  read(0);
  read(2);
  EXPECT_FALSE(reader.DecodesAhead());
  archive.Close();
}

TEST_F(SolidTest, AStopFlagEndsTheReadOfAGroupsStreamBeforeAByteIsHandedOut) {
  // The stream of a group is read whole before the thread decodes it; a
  // job's abort must not wait for that read to end.
  const std::vector<Source> sources = {{"a", TextBytes(6000)}};
  const std::string path = PathOf("stop-flag.tar");
  ASSERT_EQ(Pack(path, Files(sources), 1u << 20, 1), TARN_OK);
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  const SolidIndex& index = SolidGroupsOf(archive);
  SolidReader reader(archive, index);
  std::atomic<int> stop{1};
  reader.SetStopFlag(&stop);
  ASSERT_TRUE(reader.StartAhead());
  StoppingSink sink(SIZE_MAX);
  EXPECT_EQ(reader.Read(*index.Find(index.Groups()[0].members[0]), sink).Code(), TARN_ERR_ABORTED);
  EXPECT_TRUE(sink.taken.empty());
  // Cleared, the next read comes out whole.
  stop = 0;
  StoppingSink again(SIZE_MAX);
  ASSERT_TRUE(reader.Read(*index.Find(index.Groups()[0].members[0]), again).IsOk());
  EXPECT_EQ(again.taken, sources[0].data);
  archive.Close();
}

TEST_F(SolidTest, AWriterThatStopsMidGroupEndsTheDecodingThreadAndTheReaderGoesOn) {
  // Small chunks and a group much larger than the ring: the decoding thread
  // is waiting for room when the writer gives up inside "big".
  const std::vector<Source> sources = Mixed();
  const std::string path = PathOf("stop.tar");
  ASSERT_EQ(Pack(path, Files(sources), 1u << 26, 2, 4096), TARN_OK);
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  const SolidIndex& index = SolidGroupsOf(archive);
  ASSERT_EQ(index.Groups().size(), 1u);
  const std::vector<uint32_t>& slots = index.Groups()[0].members;
  ASSERT_EQ(slots.size(), 5u);  // tiny, text, noise, big, last
  SolidReader reader(archive, index);
  ASSERT_TRUE(reader.StartAhead());
  StoppingSink text(SIZE_MAX);
  ASSERT_TRUE(reader.Read(*index.Find(slots[1]), text).IsOk());
  EXPECT_EQ(text.taken, sources[2].data);
  EXPECT_TRUE(reader.DecodesAhead());
  StoppingSink big(100000);
  EXPECT_EQ(reader.Read(*index.Find(slots[3]), big).Code(), TARN_ERR_ABORTED);
  EXPECT_FALSE(reader.DecodesAhead());  // joined before Read returned
  // The bytes it took are the file's own, and the rest still reads, in turn.
  EXPECT_TRUE(std::equal(big.taken.begin(), big.taken.end(), sources[5].data.begin()));
  StoppingSink last(SIZE_MAX);
  ASSERT_TRUE(reader.Read(*index.Find(slots[4]), last).IsOk());
  EXPECT_EQ(last.taken, sources[6].data);
  archive.Close();
}

TEST_F(SolidTest, ChangedHeadersAndChecksumsKeepTheArchiveFromOpening) {
  const std::string path = PathOf("header.tar");
  ASSERT_EQ(Pack(path, Files({{"a", TextBytes(5000)}, {"b", TextBytes(5000)}}), 1u << 20, 1), TARN_OK);
  const GroupPlace g = FirstGroup(path);
  struct Case {
    const char* what;
    int64_t offset;  // from the group's data
    uint8_t value;
    const char* found;
  };
  const Case cases[] = {
      {"member count", 28, 3, "damaged"},
      {"decoded size", 16, 1, "damaged"},
      {"a chunk checksum", SOLID_GROUP_HEADER_SIZE, 0x77, "damaged"},
      {"the magic", 0, 0, "no group header"},
  };
  for (const Case& c : cases) {
    const std::string copy = PathOf(std::string("copy-") + std::to_string(c.offset));
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    Patch(copy, g.position + c.offset, &c.value, 1);
    CTarnArchive archive;
    archive.AcceptSolidGroups(true);
    EXPECT_EQ(archive.OpenArchiveFile(copy.c_str(), 1), TARN_ERR_DAMAGED_INDEX) << c.what;
    EXPECT_NE(archive.GetDamage().find(c.found), std::string::npos) << c.what << ": " << archive.GetDamage();
    EXPECT_EQ(archive.IsOpen(), 0) << c.what;
  }
}

TEST_F(SolidTest, AGroupOfAnUnknownMethodKeepsTheArchiveFromOpeningAndSaysSo) {
  const std::string path = PathOf("method.tar");
  ASSERT_EQ(Pack(path, Files({{"a", TextBytes(5000)}}), 1u << 20, 1), TARN_OK);
  GroupPlace g = FirstGroup(path);
  // A later writer's method, the checksums restamped: not damage.
  g.header.dwMethod = 7;
  g.header.dwTableChecksum = SolidTableChecksum(g.header, g.sums.data(), g.sums.size());
  Patch(path, g.position, &g.header, sizeof g.header);
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
  EXPECT_NE(archive.GetDamage().find("uses unknown coding method 7"), std::string::npos) << archive.GetDamage();
  EXPECT_EQ(archive.IsOpen(), 0);
}

TEST_F(SolidTest, ADictionaryOverTheLimitIsRefusedBeforeDecoding) {
  const std::string path = PathOf("dictionary.tar");
  const std::vector<Source> sources = {{"a", TextBytes(5000)}};
  ASSERT_EQ(Pack(path, Files(sources), 1u << 20, 1), TARN_OK);
  GroupPlace g = FirstGroup(path);
  // A group that declares 1 GiB, its checksums restamped so that only the
  // declaration is wrong.
  const uint32_t huge = 1u << 30;
  std::memcpy(g.header.abProperties + 1, &huge, 4);
  g.header.dwTableChecksum = SolidTableChecksum(g.header, g.sums.data(), g.sums.size());
  Patch(path, g.position, &g.header, sizeof g.header);
  std::string errors;
  const auto results = ExtractAll(path, PathOf("dictionary-out"), &errors);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].second, TARN_ERR_BAD_BLOCK);
  EXPECT_NE(errors.find("above the limit"), std::string::npos) << errors;
  EXPECT_FALSE(Exists(PathOf("dictionary-out/a")));
}

TEST_F(SolidTest, AReaderThatDoesNotTakeSolidGroupsRefusesTheArchiveAtOpen) {
  const std::string path = std::string(TARN_TEST_DATA_DIR) + "/solid/solid-1.2.tarn";
  CTarnArchive archive;  // as a reader opens it that decodes no groups
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_HEADER_VERSION);
  EXPECT_NE(archive.GetErrorText().find("version 1.2"), std::string::npos) << archive.GetErrorText();
  EXPECT_EQ(archive.IsOpen(), 0);
}

}  // namespace
}  // namespace packager_test

namespace packager_test {
namespace {

// An archive of version 1.2 written when the format was introduced (three
// files, --solid-size 0): today's readers must still read it byte for byte,
// and readers of 1.1 refused it ("a version this tarnpack cannot read").
TEST_F(SolidTest, TheFirstArchiveOfTheFormatStillReads) {
  const std::string fixture = std::string(TARN_TEST_DATA_DIR) + "/solid/solid-1.2.tarn";
  const std::string out = PathOf("fixture-out");
  std::string errors;
  for (const auto& [name, result] : ExtractAll(fixture, out, &errors)) EXPECT_EQ(result, TARN_OK) << name << errors;
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + " of the fixture\n";
  EXPECT_EQ(ReadFile(out + "/src/a.txt"), std::vector<uint8_t>({'f', 'i', 'r', 's', 't', ' ', 'f', 'i', 'l', 'e', '\n'}));
  EXPECT_EQ(ReadFile(out + "/src/sub/b.txt"), std::vector<uint8_t>(lines.begin(), lines.end()));
  EXPECT_TRUE(ReadFile(out + "/src/empty").empty());
  EXPECT_TRUE(Exists(out + "/src/empty"));
}

// A group of the x86 filter as tarnpack first wrote it: code with calls and
// jumps every few bytes (code.elf beside it), then text. Readers on every
// host must unfilter it as it was filtered then.
TEST_F(SolidTest, TheFirstFilteredArchiveStillReads) {
  const std::string data = std::string(TARN_TEST_DATA_DIR) + "/solid/";
  ASSERT_EQ(GroupMethods(data + "solid-x86.tarn"), std::vector<uint32_t>{SOLID_METHOD_LZMA_X86});
  const std::string out = PathOf("filtered-out");
  std::string errors;
  for (const auto& [name, result] : ExtractAll(data + "solid-x86.tarn", out, &errors))
    EXPECT_EQ(result, TARN_OK) << name << errors;
  std::string notes;
  for (int i = 0; i < 100; ++i) notes += "note " + std::to_string(i) + " on the filtered group\n";
  EXPECT_EQ(ReadFile(out + "/src/code.elf"), ReadFile(data + "code.elf"));
  EXPECT_EQ(ReadFile(out + "/src/notes.txt"), std::vector<uint8_t>(notes.begin(), notes.end()));
}

}  // namespace
}  // namespace packager_test

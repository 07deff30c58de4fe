// Archives whose blocks come from the other writers: the same bytes
// whatever the number of jobs, and archives that mix entries of every
// method extract (through the packager) and list, test, extract and show
// their methods (through tarnpack, where it is built for this host).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/compression/write/block_writers.h"
#include "archive/compression/compressor.h"
#include "archive/structure/block_checksum.h"
#include "packager/block_pipeline.h"
#include "packager_fixture.h"

namespace packager_test {
namespace {

using tarn_codec::BlockLevel;
using tarn_codec::BlockMethod;

class MethodsTest : public PackagerTest {
 protected:
  // Adds files (named by their last path part) through a pipeline of
  // writer, or without a pipeline when jobs is 0.
  static void Add(CTarnArchive& archive, const std::vector<std::string>& paths, tarn_codec::BlockWriter writer,
                  int jobs) {
    CFilePackager packager(&archive);
    std::unique_ptr<CBlockPipeline> pipeline;
    if (jobs > 0) {
      pipeline = std::make_unique<CBlockPipeline>(jobs, 3, writer);
      pipeline->Start(paths);
      packager.SetBlockPipeline(pipeline.get());
    }
    for (const std::string& p : paths) {
      const std::string name = std::filesystem::path(p).filename().string();
      ASSERT_EQ(packager.WriteFileToArchive(p.c_str(), name.c_str()), TARN_OK) << p;
    }
    packager.SetBlockPipeline(nullptr);
  }

  // Decoded lengths of the blocks of entry name.
  static std::vector<uint32_t> BlockLengths(CTarnArchive& archive, const char* name) {
    std::vector<uint32_t> lengths;
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Open(name), TARN_OK);
    uint32_t size = 0;
    entry.GetFileDataSize(size);
    std::vector<uint8_t> buffer(PACKAGER_BLOCK_ROOM);
    for (uint32_t pointer = 0; entry.GetFilePointer(pointer) == TARN_OK && pointer < size;) {
      uint32_t n = 0;
      if (entry.ReadCompressedBlock(buffer.data(), PACKAGER_BLOCK_LIMITS, n) != TARN_OK) break;
      lengths.push_back(n);
    }
    entry.Close();
    return lengths;
  }

  std::vector<std::string> Sources(const std::string& folder, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const std::string p = PathOf(folder + "/f" + std::to_string(i));
      const size_t n = static_cast<size_t>(i * 15013) % 90000;
      WriteFile(p, i % 3 == 0 ? RandomBytes(n, static_cast<uint32_t>(i)) : TextBytes(n));
      paths.push_back(p);
    }
    return paths;
  }
};

// Blocks of the best writer are 32 KiB; deflate blocks the format's longest,
// 65,535 bytes, except that one which does not compress is stored in frames
// of at most 32 KiB (what a reader takes of a stored block).
TEST_F(MethodsTest, SameArchiveWhateverTheJobsInEachWritersBlocks) {
  const std::vector<std::string> paths = Sources("src", 10);
  const std::string big = PathOf("src/big"), noise = PathOf("src/noise");
  WriteFile(big, TextBytes(70000));
  WriteFile(noise, RandomBytes(70000, 7));
  std::vector<std::string> all = paths;
  all.push_back(big);
  all.push_back(noise);
  struct Case {
    BlockMethod method;
    std::vector<uint32_t> big, noise;
  };
  const Case cases[] = {
      {BlockMethod::Tarn, {32768, 32768, 4464}, {32768, 32768, 4464}},
      {BlockMethod::Deflate, {65535, 4465}, {32768, 32767, 4465}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method == BlockMethod::Tarn ? "best" : "deflate");
    const tarn_codec::BlockWriter writer = tarn_codec::ChooseBlockWriter(c.method, BlockLevel::Best);
    std::vector<std::vector<uint8_t>> images;
    for (int jobs : {1, 1, 4}) {
      // Same archive name (the header records it) in folders of their own.
      const std::string folder = PathOf("j" + std::to_string(images.size()) + (c.method == BlockMethod::Tarn ? "t" : "d"));
      std::filesystem::create_directories(folder);
      const std::string path = folder + "/a.tarn";
      CTarnArchive archive;
      ARCHIVE_HEADER header = PlainHeader();
      ASSERT_EQ(archive.CreateArchive(path.c_str(), &header), TARN_OK);
      Add(archive, all, writer, jobs);
      ASSERT_EQ(archive.Close(), TARN_OK);
      ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
      EXPECT_EQ(BlockLengths(archive, "big"), c.big);
      EXPECT_EQ(BlockLengths(archive, "noise"), c.noise);
      archive.Close();
      images.push_back(ReadFile(path));
    }
    // The first build settles the sources' access times; then one job and
    // four give the same bytes past the volume header's set identifier.
    constexpr size_t kVolumeHeader = 12;
    ASSERT_EQ(images[1].size(), images[2].size());
    EXPECT_TRUE(std::equal(images[1].begin() + kVolumeHeader, images[1].end(), images[2].begin() + kVolumeHeader));
  }
}

#ifdef TARN_TEST_TARNPACK
// Output of a tarnpack command line, and its exit status.
std::string RunTarnpack(const std::string& arguments, int* status) {
  const std::string command = std::string(TARN_TEST_TARNPACK) + " " + arguments + " 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}
#endif

TEST_F(MethodsTest, MixedArchiveListsTestsAndExtractsEveryEntry) {
  const std::vector<std::string> standard = Sources("standard", 3);
  const std::vector<std::string> deflate = Sources("deflate", 4);
  const std::vector<std::string> best = Sources("best", 4);
  const std::string path = PathOf("mixed.tarn");
  {
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(path.c_str(), &header), TARN_OK);
    // Entry names must differ: each group adds a prefix through its folder.
    std::vector<std::string> s, d, b;
    for (const auto& p : standard) s.push_back(p);
    Add(archive, s, {}, 0);
    for (size_t i = 0; i < deflate.size(); ++i) {
      const std::string renamed = PathOf("deflate/d" + std::to_string(i));
      std::filesystem::rename(deflate[i], renamed);
      d.push_back(renamed);
    }
    Add(archive, d, tarn_codec::ChooseBlockWriter(BlockMethod::Deflate, BlockLevel::Standard), 2);
    for (size_t i = 0; i < best.size(); ++i) {
      const std::string renamed = PathOf("best/b" + std::to_string(i));
      std::filesystem::rename(best[i], renamed);
      b.push_back(renamed);
    }
    Add(archive, b, tarn_codec::ChooseBlockWriter(BlockMethod::Tarn, BlockLevel::Best), 2);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  std::vector<std::pair<std::string, std::string>> entries;  // name, source
  for (size_t i = 0; i < standard.size(); ++i) entries.push_back({"f" + std::to_string(i), standard[i]});
  for (size_t i = 0; i < deflate.size(); ++i) entries.push_back({"d" + std::to_string(i), PathOf("deflate/d" + std::to_string(i))});
  for (size_t i = 0; i < best.size(); ++i) entries.push_back({"b" + std::to_string(i), PathOf("best/b" + std::to_string(i))});

  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  const std::string out = PathOf("out");
  std::filesystem::create_directories(out);
  for (const auto& [name, source] : entries) {
    ASSERT_EQ(packager.ExtractFileFromArchive(name.c_str(), out.c_str()), TARN_OK) << name;
    EXPECT_EQ(ReadFile(out + "/" + name), ReadFile(source)) << name;
  }
  archive.Close();

#ifdef TARN_TEST_TARNPACK
  int status = -1;
  std::string text = RunTarnpack("test '" + path + "'", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find(std::to_string(entries.size()) + " entries tested, " + std::to_string(entries.size()) + " sound"),
            std::string::npos)
      << text;
  text = RunTarnpack("list '" + path + "'", &status);
  EXPECT_EQ(status, 0) << text;
  for (const auto& entry : entries) EXPECT_NE(text.find(entry.first), std::string::npos) << entry.first;
  const std::string tool = PathOf("tool");
  text = RunTarnpack("extract '" + path + "' '" + tool + "'", &status);
  EXPECT_EQ(status, 0) << text;
  for (const auto& [name, source] : entries) EXPECT_EQ(ReadFile(tool + "/" + name), ReadFile(source)) << name;
  text = RunTarnpack("info --json '" + path + "'", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("\"methods\":[\"tarn\",\"deflate\",\"stored\"]"), std::string::npos) << text;
#endif
}

// One entry of hand-made frames per case: each kind of block is read, by
// extraction and by `tarnpack test` alike, up to its own limit: a deflate
// block up to 65,535 bytes, a stored block and a block of the format's
// coder up to the 32 KiB they always had.
TEST_F(MethodsTest, EachKindOfBlockIsReadUpToItsOwnLimit) {
  enum class Kind { Stored, Tarn, Deflate, DeflateUnderstated };
  struct Case {
    const char* name;
    Kind kind;
    uint32_t length;
    bool readable;
  };
  const Case cases[] = {
      {"deflate 65535", Kind::Deflate, 65535, true},
      {"deflate 32769", Kind::Deflate, 32769, true},
      {"tarn 32768", Kind::Tarn, 32768, true},
      {"tarn 32769", Kind::Tarn, 32769, false},
      {"tarn 65535", Kind::Tarn, 65535, false},
      {"stored 32768", Kind::Stored, 32768, true},
      {"stored 32769", Kind::Stored, 32769, false},
      // Declares 32768 and decodes to 65535: refused, nothing past the
      // declared length written.
      {"deflate past its declared length", Kind::DeflateUnderstated, 65535, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = TextBytes(c.length);
    std::vector<uint8_t> block(c.length + 4096);
    uint32_t size = static_cast<uint32_t>(block.size());
    uint32_t compressed = 1;
    if (c.kind == Kind::Tarn) {
      ASSERT_EQ(CCompressor::CompressBlock(data.data(), c.length, block.data(), size), TARN_OK);
    } else if (c.kind == Kind::Stored) {
      block = data;
      size = c.length;
      compressed = 0;
    } else {
      ASSERT_EQ(tarn_codec::CompressBlockDeflate(data.data(), c.length, block.data(), size, 6), TARN_OK);
      if (c.kind == Kind::DeflateUnderstated) {
        const uint32_t declared = 32768;
        std::memcpy(block.data() + 4, &declared, 4);
      }
    }
    // The writers keep only a block shorter than its source.
    if (compressed) {
      ASSERT_LT(size, c.length);
    }
    const std::string path = PathOf(std::string("limits-") + std::to_string(&c - cases) + ".tarn");
    {
      CTarnArchive archive;
      ARCHIVE_HEADER header = PlainHeader();
      ASSERT_EQ(archive.CreateArchive(path.c_str(), &header), TARN_OK);
      CLongFileDescriptor entry(&archive);
      ASSERT_EQ(entry.Create("entry"), TARN_OK);
      ASSERT_EQ(entry.WritePreparedBlock(compressed, block.data(), size, BlockChecksum(data.data(), c.length)),
                TARN_OK);
      LONG_FILE_DATA info;
      ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
      info.dwFileSize = c.length;
      ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
      ASSERT_EQ(entry.Close(), TARN_OK);
      ASSERT_EQ(archive.Close(), TARN_OK);
    }
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    const std::string out = PathOf("out-" + std::to_string(&c - cases));
    std::filesystem::create_directories(out);
    EXPECT_EQ(packager.ExtractFileFromArchive("entry", out.c_str()), c.readable ? TARN_OK : TARN_ERR_BAD_BLOCK);
    if (c.readable) EXPECT_EQ(ReadFile(out + "/entry"), data);
    else EXPECT_FALSE(Exists(out + "/entry"));
    // The library's plain reader keeps the capacity its caller gives.
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open("entry"), TARN_OK);
    std::vector<uint8_t> buffer(65535);
    uint32_t n = 0;
    EXPECT_EQ(entry.ReadCompressedBlock(buffer.data(), 65535, n),
              c.kind == Kind::DeflateUnderstated ? TARN_ERR_BAD_BLOCK : TARN_OK);
    entry.Close();
    archive.Close();
#ifdef TARN_TEST_TARNPACK
    int status = -1;
    const std::string text = RunTarnpack("test '" + path + "'", &status);
    EXPECT_EQ(status, c.readable ? 0 : 1) << text;
    EXPECT_NE(text.find(c.readable ? "1 sound, 0 damaged" : "0 sound, 1 damaged"), std::string::npos) << text;
#endif
  }
}

}  // namespace
}  // namespace packager_test

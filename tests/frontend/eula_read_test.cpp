// Reading the licence text out of a package's archive, block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "packager/entry_list.h"
#include "sfx/frontend/eula_check.h"
#include "tests/common/test_files.h"

namespace {

class EulaReadTest : public ::testing::Test {
 protected:
  void TearDown() override { m_archive.Close(); }

  // Writes an archive whose entries hold the given blocks, then opens it
  // read-only as start-up does.
  struct Entry {
    std::string name;
    std::vector<std::string> blocks;
    int64_t recordedSize = -1;  // -1: the blocks' total
  };
  void Build(const std::vector<Entry>& entries) {
    {
      CTarnArchive writer;
      ARCHIVE_HEADER header;
      std::memset(&header, 0, sizeof(header));
      ASSERT_EQ(writer.CreateArchive(m_path.c_str(), &header), TARN_OK);
      for (const auto& e : entries) {
        CLongFileDescriptor entry(&writer);
        ASSERT_EQ(entry.Create(e.name.c_str()), TARN_OK);
        uint32_t size = 0;
        for (const auto& b : e.blocks) {
          ASSERT_EQ(entry.WriteCompressedBlock(b.data(), static_cast<uint32_t>(b.size())), TARN_OK);
          size += static_cast<uint32_t>(b.size());
        }
        LONG_FILE_DATA info;
        ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
        info.dwFileSize = e.recordedSize < 0 ? size : static_cast<uint32_t>(e.recordedSize);
        ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
        ASSERT_EQ(entry.Close(), TARN_OK);
      }
      ASSERT_EQ(writer.Close(), TARN_OK);
    }
    ASSERT_EQ(m_archive.OpenArchiveFile(m_path.c_str(), 1), TARN_OK);
  }

  // The licence text as start-up reads it: found among the entries its one
  // walk listed.
  EulaRead Read(std::string& text) {
    EntryList entries;
    EXPECT_EQ(entries.Collect(m_archive), TARN_OK);
    return ReadEulaText(m_archive, entries, text);
  }

  static std::string Text(std::size_t n, char seed) {
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
  }

  tarn_test::TempFolder m_folder{"eula"};
  std::string m_path = m_folder.PathOf("licence.tarn");
  CTarnArchive m_archive;
};

}  // namespace

TEST_F(EulaReadTest, NoLicenceEntry) {
  Build({{"readme.txt", {"hello"}}});
  std::string text = "stale";
  EXPECT_EQ(Read(text), EulaRead::kNoEntry);
  EXPECT_EQ(text, "");
  EntryList entries;
  ASSERT_EQ(entries.Collect(m_archive), TARN_OK);
  EXPECT_EQ(CheckEulaAgreement(m_archive, entries), 1);  // goes on without a dialog
}

TEST_F(EulaReadTest, BlocksAreJoinedInOrder) {
  const std::vector<std::string> blocks = {Text(16384, 1), Text(16384, 2), Text(7000, 3)};
  Build({{"setup.exe", {"MZ"}}, {kEulaEntryName, blocks}});
  std::string text;
  ASSERT_EQ(Read(text), EulaRead::kRead);
  EXPECT_EQ(text, blocks[0] + blocks[1] + blocks[2]);
}

TEST_F(EulaReadTest, ZeroByteEndsOnlyItsOwnBlock) {
  std::string first = "{\\rtf1 first part";
  first += '\0';
  first += "hidden rest";
  Build({{"KORVANE_EULA.RTF", {first, " second part}"}}});  // names match without regard to case
  std::string text;
  ASSERT_EQ(Read(text), EulaRead::kRead);
  EXPECT_EQ(text, "{\\rtf1 first part second part}");
}

TEST_F(EulaReadTest, EmptyLicenceReadsAsEmptyText) {
  Build({{kEulaEntryName, {}}});
  std::string text = "stale";
  EXPECT_EQ(Read(text), EulaRead::kRead);
  EXPECT_EQ(text, "");
}

// A licence in a deflate package comes in blocks of up to 65,535 bytes;
// each kind of block is read up to the limit extraction applies to it, so a
// block of the format's coder past 32 KiB is still refused.
TEST_F(EulaReadTest, EachKindOfBlockUpToItsExtractionLimit) {
  // A deflate block holding one stored deflate block: any inflater reads it.
  auto deflateBlock = [](const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::vector<unsigned char> b;
    auto put = [&b](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    put(tarn_codec::DEFLATE_BLOCK_TAG, 4);
    put(n, 4);              // the decoded length
    b.push_back(0x01);      // the final deflate block, stored
    put(n, 2);
    put(~n & 0xFFFFu, 2);
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  const std::string longText = Text(65535, 4), tail = Text(100, 5);
  {
    CTarnArchive writer;
    ARCHIVE_HEADER header;
    std::memset(&header, 0, sizeof(header));
    ASSERT_EQ(writer.CreateArchive(m_path.c_str(), &header), TARN_OK);
    CLongFileDescriptor entry(&writer);
    ASSERT_EQ(entry.Create(kEulaEntryName), TARN_OK);
    for (const std::string& part : {longText, tail}) {
      const std::vector<unsigned char> block = deflateBlock(part);
      ASSERT_EQ(entry.WritePreparedBlock(1, block.data(), static_cast<uint32_t>(block.size()),
                                         BlockChecksum(part.data(), static_cast<uint32_t>(part.size()))),
                TARN_OK);
    }
    LONG_FILE_DATA info;
    ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
    info.dwFileSize = static_cast<uint32_t>(longText.size() + tail.size());
    ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
    ASSERT_EQ(entry.Close(), TARN_OK);
    ASSERT_EQ(writer.Close(), TARN_OK);
  }
  ASSERT_EQ(m_archive.OpenArchiveFile(m_path.c_str(), 1), TARN_OK);
  std::string text;
  ASSERT_EQ(Read(text), EulaRead::kRead);
  EXPECT_EQ(text, longText + tail);
  m_archive.Close();

  std::filesystem::remove(m_path);
  Build({{kEulaEntryName, {Text(32768, 6), Text(32769, 7)}}});
  EXPECT_EQ(Read(text), EulaRead::kReadFailed);
}

// A recorded size that ends before the data does was damaged: the licence is
// refused, as extraction refuses such an entry, rather than shown cut short.
TEST_F(EulaReadTest, DataPastTheRecordedSizeIsRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> blocks;
    int64_t recordedSize;
    EulaRead expected;
  };
  const Case cases[] = {
      {"a whole block after the size", {"first ", "second"}, 6, EulaRead::kReadFailed},
      {"a block that ends past the size", {"first second"}, 6, EulaRead::kReadFailed},
      {"the size where the data ends", {"first ", "second"}, 12, EulaRead::kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(m_path);
    Build({{kEulaEntryName, c.blocks, c.recordedSize}});
    std::string text = "stale";
    EXPECT_EQ(Read(text), c.expected);
    if (c.expected == EulaRead::kReadFailed) {
      EXPECT_EQ(text, "");
    }
    m_archive.Close();
  }
}

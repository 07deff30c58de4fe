// Reading the licence text out of a package's archive, block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "sfx/frontend/eula_check.h"

namespace {

class EulaReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = (std::filesystem::temp_directory_path() /
              ("tarn-eula-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               ".tarn"))
                 .string();
    std::filesystem::remove(m_path);
  }
  void TearDown() override {
    m_archive.Close();
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }

  // Writes an archive whose entries hold the given blocks, then opens it
  // read-only as start-up does.
  struct Entry {
    std::string name;
    std::vector<std::string> blocks;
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
        info.dwFileSize = size;
        ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
        ASSERT_EQ(entry.Close(), TARN_OK);
      }
      ASSERT_EQ(writer.Close(), TARN_OK);
    }
    ASSERT_EQ(m_archive.OpenArchiveFile(m_path.c_str(), 1), TARN_OK);
  }

  static std::string Text(std::size_t n, char seed) {
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
  }

  std::string m_path;
  CTarnArchive m_archive;
};

}  // namespace

TEST_F(EulaReadTest, NoLicenceEntry) {
  Build({{"readme.txt", {"hello"}}});
  std::string text = "stale";
  EXPECT_EQ(ReadEulaText(m_archive, text), EulaRead::kNoEntry);
  EXPECT_EQ(text, "");
  EXPECT_EQ(CheckEulaAgreement(m_archive), 1);  // goes on without a dialog
}

TEST_F(EulaReadTest, BlocksAreJoinedInOrder) {
  const std::vector<std::string> blocks = {Text(16384, 1), Text(16384, 2), Text(7000, 3)};
  Build({{"setup.exe", {"MZ"}}, {kEulaEntryName, blocks}});
  std::string text;
  ASSERT_EQ(ReadEulaText(m_archive, text), EulaRead::kRead);
  EXPECT_EQ(text, blocks[0] + blocks[1] + blocks[2]);
}

TEST_F(EulaReadTest, ZeroByteEndsOnlyItsOwnBlock) {
  std::string first = "{\\rtf1 first part";
  first += '\0';
  first += "hidden rest";
  Build({{"KORVANE_EULA.RTF", {first, " second part}"}}});  // names match without regard to case
  std::string text;
  ASSERT_EQ(ReadEulaText(m_archive, text), EulaRead::kRead);
  EXPECT_EQ(text, "{\\rtf1 first part second part}");
}

TEST_F(EulaReadTest, EmptyLicenceReadsAsEmptyText) {
  Build({{kEulaEntryName, {}}});
  std::string text = "stale";
  EXPECT_EQ(ReadEulaText(m_archive, text), EulaRead::kRead);
  EXPECT_EQ(text, "");
}

#pragma once
// A private temporary folder per test (tests/common), source files written
// in code, and archives built with the packager itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "packager/file_packager.h"
#include "tests/common/fault_injection.h"
#include "tests/common/test_files.h"

namespace packager_test {

using tarn_test::RandomBytes;
using tarn_test::TextBytes;

class PackagerTest : public ::testing::Test {
 protected:
  void SetUp() override { tarn::platform::ClearFaults(); }
  void TearDown() override { tarn::platform::ClearFaults(); }

  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(tarn_test::WriteFileBytes(path, data)) << path;
  }
  static std::vector<uint8_t> ReadFile(const std::string& path) { return tarn_test::ReadFileBytes(path); }
  static bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }

  static ARCHIVE_HEADER PlainHeader() {
    ARCHIVE_HEADER header;
    std::memset(&header, 0, sizeof(header));
    return header;
  }

  // Creates an archive with one entry per (file path, entry name), added by
  // the packager.
  void BuildArchive(const std::string& archivePath,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
    CFilePackager packager(&archive);
    for (const auto& [path, name] : files)
      ASSERT_EQ(packager.WriteFileToArchive(path.c_str(), name.c_str()), TARN_OK) << path;
    ASSERT_EQ(archive.Close(), TARN_OK);
  }

  // Creates an archive whose single entry has the given name and holds data
  // (recorded length: recordedSize, or data's own when negative).
  static void BuildRawEntry(const std::string& archivePath, const std::string& name,
                            const std::vector<uint8_t>& data, int64_t recordedSize = -1,
                            uint32_t attributes = 0x80) {
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Create(name.c_str()), TARN_OK);
    // 40000 bytes go out as blocks of 16384, 16384 and 7232; empty data writes no block at all.
    for (size_t done = 0; done < data.size(); done += 16384) {
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(16384, data.size() - done));
      ASSERT_EQ(entry.WriteCompressedBlock(data.data() + done, n), TARN_OK);
    }
    LONG_FILE_DATA info;
    // The record is read first so that the fields not set below keep the values the descriptor
    // gave them.
    ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
    info.dwFileAttributes = attributes;
    // Only a negative value selects the real length; 0 is recorded as 0.
    info.dwFileSize = static_cast<uint32_t>(recordedSize < 0 ? static_cast<int64_t>(data.size()) : recordedSize);
    info.ftLastWriteTime = {0x2A3B4C50u, 0x01D9A000u};
    info.ftLastAccessTime = {0x2A3B4C50u, 0x01D9A000u};
    ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
    ASSERT_EQ(entry.Close(), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }

  tarn_test::TempFolder folder_{"packager"};
};

// Counts notification steps that fire; optionally runs an action at the
// nth one.
struct NotifyCounter {
  int count = 0;
  int actAt = -1;
  std::function<void()> action;
  static void Step(void* context) {
    auto* self = static_cast<NotifyCounter*>(context);
    ++self->count;
    // The count is raised before the test, so actAt is 1-based and the default of -1 never
    // matches.
    if (self->count == self->actAt && self->action) self->action();
  }
};

}  // namespace packager_test

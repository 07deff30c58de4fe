/*
 * Gives each packager test a fresh folder and the means to fill it with source files and archives.
 * SetUp picks and empties the folder and TearDown removes it, so a derived fixture must call the
 * base SetUp before it uses PathOf. BuildArchive goes through CFilePackager, while BuildRawEntry
 * writes blocks and the record straight to a descriptor, which lets a test store a length that
 * disagrees with the data. A failed assertion inside a helper leaves only that helper, not the
 * test that called it.
 */
#pragma once
// A private temporary folder per test, source files written in code, and
// archives built with the packager itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "packager/file_packager.h"
#include "platform/fault_injection.h"

namespace packager_test {

class PackagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds a slash, as in "AccessTimeIsTheModificationTime/Plain", so
    // the path can gain a level. The counter restarts at 0 in each process, so an earlier run may
    // have used the same folder, which is why it is emptied first.
    dir_ = std::filesystem::temp_directory_path() /
           ("tarn-packager-" + std::string(info->name()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    tarn::platform::ClearFaults();
  }
  void TearDown() override {
    tarn::platform::ClearFaults();
    std::error_code ignored;
    // Read-only files inside must not keep the folder alive.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ignored))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).make_preferred().string(); }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  // A file that cannot be opened gives an empty vector, the same result as an empty file.
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Looks at a link itself and not its target, so a dangling link counts as existing.
  static bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }

  static std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }
  static std::vector<uint8_t> TextBytes(size_t n) {
    static const char kWords[] = "a tarn is a small mountain lake; packages travel light. ";
    std::vector<uint8_t> v(n);
    // The text has 56 characters without its terminator, and 11 bytes further on the index has
    // grown by 55 + 1 = 56, so the output repeats every 11 bytes and compresses well.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(kWords[(i * 5 + i / 11) % (sizeof(kWords) - 1)]);
    return v;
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

  std::filesystem::path dir_;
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

#pragma once
// Shared helpers: a private temporary folder per test, archives made with
// the library, and byte patches at archive positions of a plain archive file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"

namespace structure_test {

// A plain archive file starts with the 12-byte volume header; archive
// position p lies at file offset 12 + p.
constexpr int64_t kVolumeHeader = 12;

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}
inline std::vector<uint8_t> TextBytes(size_t n) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog; tarn packs files. ";
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(kWords[(i * 7 + i / 13) % (sizeof(kWords) - 1)]);
  return v;
}


class TempArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("tarn-structure-" + std::string(info->name()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  static ARCHIVE_HEADER PlainHeader() {
    ARCHIVE_HEADER header;
    std::memset(&header, 0, sizeof(header));
    return header;
  }

  // Creates an archive at path; leaves it open in archive.
  static void CreatePlain(CTarnArchive& archive, const std::string& path) {
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(path.c_str(), &header), TARN_OK);
  }

  // Adds one entry holding data, cut into blocks of blockSize.
  static void AddEntry(CTarnArchive& archive, const std::string& name, const std::vector<uint8_t>& data,
                       uint32_t blockSize = 16384) {
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Create(name.c_str()), TARN_OK);
    for (size_t done = 0; done < data.size(); done += blockSize) {
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, data.size() - done));
      ASSERT_EQ(entry.WriteCompressedBlock(data.data() + done, n), TARN_OK);
    }
    LONG_FILE_DATA info;
    ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
    info.dwFileAttributes = 0x80;
    info.dwFileSize = static_cast<uint32_t>(data.size());
    info.ftLastWriteTime = {0x11223344u, 0x01D00000u};
    ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
    ASSERT_EQ(entry.Close(), TARN_OK);
  }

  // Reads every block of an open entry back into one buffer.
  static int ReadAll(CLongFileDescriptor& entry, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t dataSize = 0;
    int result = entry.GetFileDataSize(dataSize);
    if (result != TARN_OK) return result;
    std::vector<uint8_t> block(65536);
    for (;;) {
      uint32_t pointer = 0;
      entry.GetFilePointer(pointer);
      if (pointer >= dataSize) return TARN_OK;
      uint32_t length = 0;
      result = entry.ReadCompressedBlock(block.data(), static_cast<uint32_t>(block.size()), length);
      if (result != TARN_OK) return result;
      out.insert(out.end(), block.begin(), block.begin() + length);
    }
  }

  // Overwrites bytes of a closed plain archive file at an archive position.
  static void Patch(const std::string& path, int64_t position, const void* bytes, size_t length) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    file.seekp(kVolumeHeader + position);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    ASSERT_TRUE(file.good());
  }
  template <typename T>
  static void PatchValue(const std::string& path, int64_t position, T value) {
    Patch(path, position, &value, sizeof(value));
  }

  std::filesystem::path dir_;
};

}  // namespace structure_test

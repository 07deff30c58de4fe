#pragma once
// Shared helpers: a private temporary folder per test (tests/common),
// archives made with the library, and byte patches at archive positions of a plain archive file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "tests/common/archive_patch.h"
#include "tests/common/test_files.h"

namespace structure_test {

using tarn_test::kVolumeHeader;
using tarn_test::Patch;
using tarn_test::PatchValue;
using tarn_test::RandomBytes;
using tarn_test::TextBytes;

class TempArchiveTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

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

  tarn_test::TempFolder folder_{"structure"};
};

}  // namespace structure_test

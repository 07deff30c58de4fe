#pragma once
// Byte patches of a closed plain archive file (one volume) at archive
// positions, for tests that damage one field and look at the refusal.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace tarn_test {

// A plain archive file starts with the 12-byte volume header; archive
// position p lies at file offset 12 + p.
constexpr int64_t kVolumeHeader = 12;

// Overwrites length bytes at an archive position of the file at path.
inline void Patch(const std::string& path, int64_t position, const void* bytes, size_t length) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.good()) << path;
  file.seekp(kVolumeHeader + position);
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  ASSERT_TRUE(file.good()) << path;
}

template <typename T>
void PatchValue(const std::string& path, int64_t position, T value) {
  Patch(path, position, &value, sizeof(value));
}

}  // namespace tarn_test

#pragma once
// Shared helpers for the media tests: a private folder per test and
// whole-file reads and writes (tests/common), little-endian peeks, a
// scripted prompt, and hand-built packages (MZ stub + container + payload).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/format/archive_header.h"
#include "archive/media/rda_container.h"
#include "platform/prompt.h"
#include "tests/common/fault_injection.h"
#include "tests/common/test_files.h"

namespace media_test {

using tarn_test::Bytes;
using tarn_test::Pattern;

inline Bytes ReadAll(const std::string& path) { return tarn_test::ReadFileBytes(path); }
inline void WriteAll(const std::string& path, const Bytes& bytes) { tarn_test::WriteFileBytes(path, bytes); }

inline uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
inline uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// An executable-looking stub: "MZ", zeros, the locator word left 0.
inline Bytes FakeStub(size_t n) {
  Bytes b = Pattern(n, 7);
  b[0] = 'M';
  b[1] = 'Z';
  Put16(b, RDA_LOCATOR_OFFSET, 0);
  return b;
}

inline ARCHIVE_HEADER ValidHeader(uint32_t flags = 0) {
  ARCHIVE_HEADER h;
  std::memset(&h, 0, sizeof(h));
  h.dwSignature = ARCHIVE_SIGNATURE;
  h.dwFlags = flags;
  h.dwVersionMajor = ARCHIVE_VERSION_MAJOR;
  h.dwVersionMinor = ARCHIVE_VERSION_MINOR;
  std::strcpy(h.szAppName, "setup.exe");
  return h;
}

inline Bytes HeaderBytes(const ARCHIVE_HEADER& h) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
  return Bytes(p, p + sizeof(h));
}

// A plain archive file as the writer lays it out: volume header, then the
// archive bytes.
inline Bytes PlainArchive(const Bytes& archive, uint32_t setId = 77, uint32_t volumeSize = 0) {
  Bytes b(12);
  Put16(b, 0, 0x00F1);
  Put32(b, 2, setId);
  Put16(b, 6, 0);
  Put32(b, 8, volumeSize);
  b.insert(b.end(), archive.begin(), archive.end());
  return b;
}

// Answers the volume prompts from a script and records what was asked:
// "locate" with the missing volume's path, "refuse" with the refused file's
// path and "not-the-volume" or "other-set".
class ScriptedPrompt : public tarn::platform::Prompt {
 public:
  struct Call {
    std::string kind, path, why;
  };
  std::vector<Call> calls;
  std::vector<std::string> files;   // LocateVolume picks, in order (default: declined)

  size_t Count(const std::string& kind) const {
    size_t n = 0;
    for (const Call& c : calls) n += c.kind == kind;
    return n;
  }

  bool LocateVolume(const std::string& expectedPath, std::string& chosen) override {
    calls.push_back({"locate", expectedPath, ""});
    if (located_ >= files.size()) return false;
    chosen = files[located_++];
    return true;
  }
  void RefuseVolume(tarn::platform::VolumeRefusal why, const std::string& path) override {
    calls.push_back({"refuse", path, why == tarn::platform::VolumeRefusal::kOtherSet ? "other-set" : "not-the-volume"});
  }

 private:
  size_t located_ = 0;
};

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override { tarn::platform::ClearFaults(); }
  void TearDown() override { tarn::platform::ClearFaults(); }
  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

  tarn_test::TempFolder folder_{"media"};
};

}  // namespace media_test

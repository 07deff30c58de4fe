/*
 * Checks that a path names a regular file and reads it whole into memory. ReadInputFile asks
 * InputFileProblem first, so nothing but a regular file gets opened, and tests the size before it
 * allocates. On failure the buffer is left empty and the reason is set.
 */
#include "tools/tarnpack/input_file.h"

#include <algorithm>

#include "platform/file_handle.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

namespace tarnpack {

std::string InputFileProblem(const std::string& path) {
  const uint32_t attributes = fs::GetPathAttributes(path.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES) return "no such file";
  if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) return "is a folder";
  if (!fs::IsExistingFile(path.c_str())) return "is not a regular file (a pipe, socket or device)";
  return {};
}

bool ReadInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& why) {
  bytes.clear();
  why = InputFileProblem(path);
  if (!why.empty()) return false;
  fs::FileHandle file =
      fs::OpenFileHandle(path.c_str(), fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting, fs::FILE_SHARE_READ_ACCESS);
  uint64_t size = 0;
  if (file == fs::kInvalidFile || !fs::GetHandleSize(file, size)) {
    if (file != fs::kInvalidFile) fs::CloseFileHandle(file);
    why = "cannot be read";
    return false;
  }
  if (size > maxBytes) {
    fs::CloseFileHandle(file);
    why = "is " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) + " it may have";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  size_t at = 0;
  bool ok = true;
  while (ok && at < bytes.size()) {
    // Reads at most 1 MiB at a time, so the count fits 32 bits: 2.5 MiB takes at least three
    // reads.
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, 1u << 20));
    uint32_t done = 0;
    // A read of zero bytes counts as failure; otherwise a file that shrank after its size was
    // taken would keep the loop running forever.
    ok = fs::ReadFileHandle(file, bytes.data() + at, want, &done) && done > 0;
    at += done;
  }
  fs::CloseFileHandle(file);
  if (!ok) {
    bytes.clear();
    why = "cannot be read";
  }
  return ok;
}

}  // namespace tarnpack

#pragma once
// Whole-file reads and replacing writes for the image editor. Plain C++
// streams: the same on every host.
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::pe {
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);
// Writes `bytes` to a sibling temporary file and renames it over `path`, so
// that a failed write never leaves a half-written image behind.
bool ReplaceWholeFile(const char* path, const std::vector<uint8_t>& bytes);
}  // namespace tarn::pe

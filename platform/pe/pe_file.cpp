/*
 * Loads a whole file into a byte vector, and writes one by filling a temporary beside the target
 * and renaming it over, so a failed write leaves the target's old contents in place.
 */
#include "platform/pe/pe_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tarn::pe {

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  // Opening at the end lets tellg give the size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 0 || size > 0x7FFFFFFF) return false;
  bytes->resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size != 0 && !in.read(reinterpret_cast<char*>(bytes->data()), size)) return false;
  return true;
}

bool ReplaceWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::string temp = std::string(path) + ".tkrs~";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the stream test that follows also catches an error in
    // the last write.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tarn::pe

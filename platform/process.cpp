/*
 * Assembles a launch command line in a local string and hands it to out only once its length is
 * accepted.
 */
#include "platform/process.h"

#include <cstring>

namespace tarn::platform {

bool BuildCommandLine(const char* path, const char* params, std::string& out) {
  std::string line;
  if (path != nullptr) {
    line += '"';
    line += path;
    line += '"';
  }
  if (params != nullptr) {
    if (path != nullptr) line += ' ';
    line += params;
  }
  // Quotes and blank count too: a 3-character path with 2-character parameters makes 8.
  if (line.size() > kMaxCommandLineChars) {
    out.clear();
    return false;
  }
  out = std::move(line);
  return true;
}

}  // namespace tarn::platform

/*
 * Copies a name byte by byte and writes control bytes as text: a newline becomes \x0A, while UTF-8
 * bytes pass unchanged.
 */
#include "tools/tarnpack/display_name.h"

#include <cstdio>

namespace tarnpack {

std::string DisplayName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tarnpack

#pragma once
// Minimal JSON text helpers for the listing commands.
#include <cstdio>
#include <string>

namespace tarnpack {

// s as a JSON string literal. Archive names are 8-bit text in an unknown
// code page: bytes above 0x7F become \u00XX so the output stays valid JSON.
inline std::string JsonQuote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace tarnpack

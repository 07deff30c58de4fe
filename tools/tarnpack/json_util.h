#pragma once
// Minimal JSON text helpers for the listing commands.
#include <cstdio>
#include <string>

#include "platform/text_codepage.h"

namespace tarnpack {

// s as a JSON string literal. Texts are UTF-8 (tarnpack reads names in the
// package's code page); a byte that is not part of UTF-8 becomes \u00XX so
// the output stays valid JSON.
inline std::string JsonQuote(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0x80 ? tarn::platform::Utf8SequenceLength(s, i) : 0;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (n != 0) {
      out.append(s, i, n);
      i += n - 1;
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

/*
 * Decodes 8-bit text to UTF-16, reading it as UTF-8 and falling back to Latin-1 for a byte whose
 * sequence fails the checks, so decoding never reports an error. Argument text is passed on as it
 * is.
 */
#include "platform/ansi_text.h"

#include <cstdint>
#include <cstring>

namespace tarn::platform {

namespace {
void PushCodePoint(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    // Example: U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}
}  // namespace

bool Utf8ToArgumentText(const std::string& utf8, std::string& text) {
  text = utf8;
  return true;
}

std::u16string AnsiToUtf16(const char* text) {
  std::u16string out;
  if (text == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    size_t extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    uint32_t cp = c;
    bool valid = c < 0x80 || extra != 0;
    if (extra != 0) {
      // Keeps the lead byte's payload bits: for C3 A9, 0x03 shifted by six and joined with 0x29
      // gives U+00E9.
      cp = c & (0x3F >> extra);
      for (size_t k = 1; valid && k <= extra; ++k) {
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80) valid = false;
        else cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      if (valid && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    }
    if (!valid) {
      out.push_back(static_cast<char16_t>(c));  // Latin-1
      // Only one byte is consumed, so the next is tried as a start of its own: C3 41 gives U+00C3,
      // then A.
      ++i;
      continue;
    }
    PushCodePoint(out, cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace tarn::platform

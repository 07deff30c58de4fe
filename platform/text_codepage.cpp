/*
 * Validates UTF-8 and holds checks the code-page conversions share. Utf8SequenceLength judges one
 * sequence, and two functions walk a string by the lengths it returns: IsWellFormedUtf8 stops at
 * the first 0, while RepairUtf8 replaces one byte and goes on.
 */
#include "platform/text_codepage.h"
#include "platform/text_codepage_rules.h"

namespace tarn::platform {

bool IsPackageCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || (codePage >= 1250 && codePage <= 1258) ||
         codePage == kCodePageUtf8;
}

size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they get 0,
  // as do stray continuation bytes.
  const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(at + 1);
  // The second byte settles what the lead leaves open: E0 80 80 is overlong, ED A0 80 is surrogate
  // U+D800, F4 90 80 80 is U+110000.
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
      (c == 0xF4 && second >= 0x90))
    return 0;
  return n;
}

bool IsWellFormedUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool RepairUtf8(const std::string& text, std::string* out) {
  out->clear();
  bool sound = true;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      out->append("\xEF\xBF\xBD");
      sound = false;
      // Skips one byte only, so a character right behind it survives: E2 41 gives U+FFFD and then
      // "A".
      ++i;
    } else {
      out->append(text, i, n);
      i += n;
    }
  }
  return sound;
}

bool KeepsOneByteEach(const std::string& utf8, const std::string& stored, unsigned codePage) {
  if (codePage < 1250 || codePage > 1258) return true;
  size_t characters = 0;
  // Counts the bytes that start a character: C3 A9 adds 1, so stored must hold one byte for it.
  for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
  return stored.size() == characters;
}

}  // namespace tarn::platform

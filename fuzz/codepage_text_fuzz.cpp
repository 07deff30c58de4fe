// Stored names are outside bytes: reading them in any package code page must
// give valid UTF-8, and a text that converts must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text_codepage.h"

namespace {
constexpr unsigned kCodePages[] = {932, 936, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001};

bool IsUtf8(const std::string& s) {
  std::string stored;
  return tarn::platform::Utf8ToCodePage(s, 65001, &stored) == tarn::platform::TextConversion::Ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned codePage = kCodePages[data[0] % (sizeof(kCodePages) / sizeof(kCodePages[0]))];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string utf8;
  tarn::platform::CodePageToUtf8(text, codePage, &utf8);
  if (!IsUtf8(utf8)) std::abort();
  std::string stored, back;
  if (tarn::platform::Utf8ToCodePage(text, codePage, &stored) == tarn::platform::TextConversion::Ok) {
    if (tarn::platform::CodePageToUtf8(stored, codePage, &back) != tarn::platform::TextConversion::Ok ||
        back != text)
      std::abort();
  }
  return 0;
}

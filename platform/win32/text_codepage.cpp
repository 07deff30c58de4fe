// Code-page conversion through the system's tables. No best fit and no
// default character: a character without an exact form fails the conversion.
#include "platform/text_codepage.h"
#include "platform/text_codepage_rules.h"

#include <windows.h>

namespace tarn::platform {
namespace {

bool ToWide(const std::string& text, unsigned codePage, DWORD flags, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(codePage, flags, text.data(), length, wide->data(), n) == n;
}

// The UTF-8 and UTF-7 tables take neither flags nor a default-character report.
bool FromWide(const std::wstring& wide, unsigned codePage, bool exact, std::string* out) {
  out->clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = exact && !utf8 ? WC_NO_BEST_FIT_CHARS : 0;
  BOOL usedDefault = FALSE;
  BOOL* report = exact && !utf8 ? &usedDefault : nullptr;
  const int n = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, report);
  if (n <= 0 || usedDefault) return false;
  out->resize(static_cast<size_t>(n));
  return WideCharToMultiByte(codePage, flags, wide.data(), length, out->data(), n, nullptr, report) == n &&
         !usedDefault;
}

}  // namespace

TextConversion Utf8ToCodePage(const std::string& utf8, unsigned codePage, std::string* out) {
  if (!IsPackageCodePage(codePage)) return TextConversion::Unsupported;
  if (!IsValidCodePage(codePage)) return TextConversion::Unsupported;
  std::wstring wide;
  if (!ToWide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, &wide)) return TextConversion::InvalidInput;
  std::string text;
  if (!FromWide(wide, codePage, true, &text)) return TextConversion::Unrepresentable;
  // A mapping that does not come back unchanged is a best fit in disguise.
  std::wstring back;
  if (!ToWide(text, codePage, MB_ERR_INVALID_CHARS, &back) || back != wide) return TextConversion::Unrepresentable;
  if (!KeepsOneByteEach(utf8, text, codePage)) return TextConversion::Unrepresentable;
  *out = text;
  return TextConversion::Ok;
}

TextConversion CodePageToUtf8(const std::string& text, unsigned codePage, std::string* out) {
  out->clear();
  if (!IsPackageCodePage(codePage) || !IsValidCodePage(codePage)) return TextConversion::Unsupported;
  std::wstring wide;
  TextConversion result = TextConversion::Ok;
  if (!ToWide(text, codePage, MB_ERR_INVALID_CHARS, &wide)) {
    result = TextConversion::InvalidInput;
    ToWide(text, codePage, 0, &wide);
  }
  FromWide(wide, CP_UTF8, false, out);
  return result;
}

}  // namespace tarn::platform

/*
 * Converts argument text between UTF-8 or an ANSI code page and UTF-16, with HostTextIsUtf8
 * deciding which narrow encoding applies. Each system conversion is called twice, first for the
 * size and then to fill a buffer of that size.
 */
#include "platform/ansi_text.h"

#include <windows.h>

#include "platform/host_text.h"

namespace tarn::platform {

std::u16string AnsiToUtf16(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  const UINT codePage = HostTextIsUtf8() ? CP_UTF8 : CP_THREAD_ACP;
  int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  // Given -1 as input length, the call counts the terminating NUL: "ab" gives 3, empty text 1 and
  // a failure 0. The resize below drops that NUL.
  if (length <= 1) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  // wchar_t is 16 bits on Windows, so the units copy over one to one.
  return std::u16string(wide.begin(), wide.end());
}

bool Utf8ToArgumentText(const std::string& utf8, std::string& text) {
  text.clear();
  if (utf8.empty()) return true;
  // A program that reads its arguments as UTF-8 (tarnpack) takes them as they are.
  if (HostTextIsUtf8()) {
    text = utf8;
    return true;
  }
  const int size = static_cast<int>(utf8.size());
  // The flag makes malformed UTF-8 fail with 0. With an explicit size no NUL is counted, so none
  // has to be cut off.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  // The CRT builds argv in the ANSI code page; no best-fit look-alikes.
  BOOL lost = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lost);
  // lost is set when a character has no form in the code page; text is still empty then.
  if (bytes <= 0 || lost) return false;
  text.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(), bytes, nullptr, nullptr);
  return true;
}

}  // namespace tarn::platform

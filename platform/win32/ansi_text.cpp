#include "platform/ansi_text.h"

#include <windows.h>

#include "platform/host_text.h"

namespace tarn::platform {

std::u16string AnsiToUtf16(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  const UINT codePage = HostTextIsUtf8() ? CP_UTF8 : CP_THREAD_ACP;
  int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace tarn::platform

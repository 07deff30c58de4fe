#include "platform/ansi_text.h"

#include <windows.h>

namespace tarn::platform {

std::u16string AnsiToUtf16(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace tarn::platform

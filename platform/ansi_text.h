#pragma once
// 8-bit host text (host_text.h) to UTF-16. On Windows that is the
// thread's ANSI code page or UTF-8; elsewhere UTF-8, and bytes that
// do not form UTF-8 are taken as Latin-1 so that nothing is dropped.
#include <string>

namespace tarn::platform {
std::u16string AnsiToUtf16(const char* text);
}  // namespace tarn::platform

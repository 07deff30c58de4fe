#pragma once
// 8-bit host text (host_text.h) to UTF-16. On Windows that is the
// thread's ANSI code page or UTF-8; elsewhere UTF-8, and bytes that
// do not form UTF-8 are taken as Latin-1 so that nothing is dropped.
#include <string>

namespace tarn::platform {
std::u16string AnsiToUtf16(const char* text);

// UTF-8 text (from a file) as the host's command-line arguments are
// written: unchanged where those are UTF-8 (POSIX, and a Windows program
// that reads its arguments as UTF-8); otherwise in the ANSI code page. False for bytes that are no UTF-8 or a character that code page
// cannot write.
bool Utf8ToArgumentText(const std::string& utf8, std::string& text);
}  // namespace tarn::platform

#pragma once
// Internal to the Windows platform layer: host text to and from the wide
// form the system calls take.
#include <string>

#include "platform/win32/wide_text.h"

namespace tarn::platform {

// CP_UTF8 or the ANSI code page, as the program chose (host_text.h).
unsigned HostCodePage();

// Case-blind comparison of host paths as the file system compares names.
bool SameWideText(const std::wstring& a, const std::wstring& b);

}  // namespace tarn::platform

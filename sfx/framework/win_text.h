#pragma once
// Text conversions for the stub's user interface. Strings are kept as 8-bit
// text in the ANSI code page; the windows are driven through the wide API so
// that every language of the string tables shows whatever that code page is.
#include <windows.h>

#include <string>

namespace sfxfw {

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

// A string-table entry of `hModule` (null: the program), empty when missing.
// `wLanguage` 0 lets the resource loader pick the language.
std::wstring LoadResString(UINT nId, HMODULE hModule = nullptr, LANGID wLanguage = 0);
std::string LoadResStringA(UINT nId, HMODULE hModule = nullptr, LANGID wLanguage = 0);

// Full path of the program's own file ("" on failure).
std::string GetModuleFilePath(HMODULE hModule = nullptr);
// The system temporary folder, ending in a backslash ("" on failure).
std::string GetSystemTempFolder();

}  // namespace sfxfw

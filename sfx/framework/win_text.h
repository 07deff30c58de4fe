#pragma once
// Text conversions for the stub's user interface. Strings are kept as the
// process's 8-bit host text (platform/host_text.h: UTF-8 in the stub); the
// windows are driven through the wide API, so that every language of the
// string tables and every package's names show whatever the system's code
// page is.
#include <windows.h>

#include <string>

namespace sfxfw {

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

// A string-table entry of `hModule` (null: the program), empty when missing.
// `wLanguage` 0 lets the resource loader pick the language. The tables are
// resources IDR_TEXTS, one per language, deflated (resources/make_texts.py).
std::wstring LoadResString(UINT nId, HMODULE hModule = nullptr, LANGID wLanguage = 0);
std::string LoadResStringA(UINT nId, HMODULE hModule = nullptr, LANGID wLanguage = 0);

// Dialog template `nId` of `hModule` (null: the program) in `wLanguage` (0:
// the loader's choice), inflated into `bytes` (a DLGTEMPLATE(EX)); false when
// missing or damaged. The templates are resources RT_PACKED_DIALOG, deflated
// (resources/make_dialogs.py).
bool LoadDialogTemplate(UINT nId, HMODULE hModule, LANGID wLanguage, std::string& bytes);

// A caption: the package's `title`, or string `nFallbackId` of the program
// without one.
std::wstring TitleOrString(const std::u16string& title, UINT nFallbackId);

// Sets the texts of dialog `nTemplateId`'s window from the string table of
// `hModule` in `wLanguage` (0: the loader's choice): string nTemplateId * 16
// is the caption, nTemplateId * 16 + 1 + i the text of the i-th control in
// template order. Missing entries leave the template's text. One layout
// then serves every language.
void SetDialogTexts(HWND hDialog, UINT nTemplateId, HMODULE hModule = nullptr, LANGID wLanguage = 0);

// Full path of the program's own file ("" on failure).
std::string GetModuleFilePath(HMODULE hModule = nullptr);
// The system temporary folder, ending in a backslash ("" on failure).
std::string GetSystemTempFolder();

}  // namespace sfxfw

#pragma once
// Reads extended dialog templates (DLGTEMPLATEEX) out of a module's
// resources, so that tests can check each language's templates.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarntest {

struct DialogItem {
  DWORD dwStyle = 0;
  DWORD dwExStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD dwId = 0;
  std::wstring strClass;  // class name, or "#<n>" for a predefined class
  std::wstring strTitle;  // text, or "#<n>" for a resource ordinal
};

struct DialogTemplate {
  DWORD dwStyle = 0;
  DWORD dwExStyle = 0;
  short cx = 0, cy = 0;
  std::wstring strCaption;
  WORD wPointSize = 0;
  std::wstring strFont;
  std::vector<DialogItem> items;

  const DialogItem* Find(DWORD id) const {
    for (const auto& item : items)
      if (item.dwId == id) return &item;
    return nullptr;
  }
};

// Parses the template `nId` in language `wLang`; false when it is missing
// or not an extended template.
bool LoadDialogTemplate(UINT nId, LANGID wLang, DialogTemplate& out);

// The language of the template `nId` that a user of `wLang` gets: `wLang`
// when the template exists in it, else the neutral one the loader falls
// back to.
LANGID TemplateLanguageFor(UINT nId, LANGID wLang);

// String-table entry `nId` of the texts in exactly language `wLang`; false
// when missing or empty.
bool LoadStringExact(UINT nId, LANGID wLang, std::wstring& out);

// The raw bytes of a resource in exactly language `wLang`.
bool LoadResourceBytes(LPCWSTR type, LPCWSTR name, LANGID wLang, std::string& out);

std::wstring Utf8ToWide(const char* text);

}  // namespace tarntest

// Modal message boxes and the open-file dialog, owned by the window the user
// is working with (none when the process has no window).
#include "platform/prompt.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace tarn::platform {
namespace {

constexpr size_t kLongPathChars = 32768;

class WindowsPrompt : public Prompt {
 public:
  void ShowMessage(const char* text, const char* caption) override {
    MessageBoxW(GetActiveWindow(), WideFromHost(text).c_str(), WideFromHost(caption).c_str(), MB_OK);
  }

  bool AskYesNo(const char* text, const char* caption) override {
    return MessageBoxW(GetActiveWindow(), WideFromHost(text).c_str(), WideFromHost(caption).c_str(), MB_YESNO) ==
           IDYES;
  }

  bool BrowseForFile(const char* filter, std::string& path) override {
    // "Text|pattern||" becomes the dialog's NUL-separated, double-NUL-ended list.
    std::wstring filters = WideFromHost(filter);
    for (wchar_t& c : filters)
      if (c == L'|') c = L'\0';
    filters.push_back(L'\0');
    // The dialog's own limit on a chosen name, far past MAX_PATH.
    std::wstring file(kLongPathChars, L'\0');
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filters.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn)) return false;
    path = HostFromWide(file.c_str());
    return true;
  }
};

}  // namespace

Prompt& HostPrompt() {
  static WindowsPrompt prompt;
  return prompt;
}

}  // namespace tarn::platform

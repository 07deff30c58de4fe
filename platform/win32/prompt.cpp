// Modal message boxes and the open-file dialog, owned by the window the user
// is working with (none when the process has no window).
#include "platform/prompt.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

namespace tarn::platform {
namespace {

class WindowsPrompt : public Prompt {
 public:
  void ShowMessage(const char* text, const char* caption) override {
    MessageBoxA(GetActiveWindow(), text, caption, MB_OK);
  }

  bool AskYesNo(const char* text, const char* caption) override {
    return MessageBoxA(GetActiveWindow(), text, caption, MB_YESNO) == IDYES;
  }

  bool BrowseForFile(const char* filter, std::string& path) override {
    // "Text|pattern||" becomes the dialog's NUL-separated, double-NUL-ended list.
    std::vector<char> filters(filter, filter + lstrlenA(filter) + 1);
    for (char& c : filters)
      if (c == '|') c = '\0';
    filters.push_back('\0');
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filters.data();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    if (!GetOpenFileNameA(&ofn)) return false;
    path = file;
    return true;
  }
};

}  // namespace

Prompt& HostPrompt() {
  static WindowsPrompt prompt;
  return prompt;
}

}  // namespace tarn::platform

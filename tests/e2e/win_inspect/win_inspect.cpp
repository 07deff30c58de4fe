// Reads the state of the windows on the desktop for the GUI end-to-end
// tests, which drive the dialogs with keystrokes but cannot see whether a
// control is enabled, checked or what it says.
//   win_inspect list           every visible top-level window's title
//   win_inspect dump TITLE     each visible top-level window titled exactly
//                              TITLE, then one line per control:
//                              id enabled visible checked class text
//   win_inspect keys TITLE [ID]  keyboard state of the such window that
//                              holds the focus (else the first; with ID, the
//                              one that has a control ID, as when a modal
//                              prompt of the same title holds the focus):
//                              "focus ID", "defid ID" (what Enter presses),
//                              then "default ID" for each button drawn as
//                              the default one
//   win_inspect rules PATH     the access list of a file or folder, as
//                              descriptor text (what Windows, or Wine from
//                              the mode bits, reports)
// Output is UTF-8, tab-separated. Exit status 1 when no such window exists
// (or the access list cannot be read).
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  // One control per line: line breaks inside a text become "\n".
  std::string flat;
  for (char c : out) {
    if (c == '\r') continue;
    if (c == '\n') flat += "\\n";
    else flat += c;
  }
  return flat;
}

std::wstring TextOf(HWND hWnd) {
  // Sent with a limit so that a hung window cannot stop the test.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return std::wstring();
  std::vector<wchar_t> buffer(length + 2, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hWnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                      2000, &got);
  return std::wstring(buffer.data());
}

std::wstring ClassOf(HWND hWnd) {
  wchar_t name[128] = {};
  GetClassNameW(hWnd, name, 127);
  return name;
}

std::vector<HWND> g_windows;

BOOL CALLBACK CollectTopLevel(HWND hWnd, LPARAM) {
  if (IsWindowVisible(hWnd)) g_windows.push_back(hWnd);
  return TRUE;
}

BOOL CALLBACK PrintChild(HWND hWnd, LPARAM) {
  DWORD_PTR checked = 0;
  const std::wstring cls = ClassOf(hWnd);
  if (_wcsicmp(cls.c_str(), L"Button") == 0)
    SendMessageTimeoutW(hWnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &checked);
  std::printf("%d\t%d\t%d\t%d\t%s\t%s\n", GetDlgCtrlID(hWnd), IsWindowEnabled(hWnd) ? 1 : 0,
              IsWindowVisible(hWnd) ? 1 : 0, static_cast<int>(checked), Utf8(cls).c_str(), Utf8(TextOf(hWnd)).c_str());
  return TRUE;
}

BOOL CALLBACK PrintDefaultButton(HWND hWnd, LPARAM) {
  if (_wcsicmp(ClassOf(hWnd).c_str(), L"Button") != 0) return TRUE;
  const LONG type = GetWindowLongW(hWnd, GWL_STYLE) & BS_TYPEMASK;
  if (type == BS_DEFPUSHBUTTON) std::printf("default\t%d\n", GetDlgCtrlID(hWnd));
  return TRUE;
}

// The focus lives in the dialog's thread; another process reads it from the
// thread's GUI state.
int PrintKeys(HWND hDialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(hDialog, nullptr), &info);
  std::printf("focus\t%d\n", info.hwndFocus != nullptr ? GetDlgCtrlID(info.hwndFocus) : 0);
  DWORD_PTR defId = 0;
  SendMessageTimeoutW(hDialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &defId);
  std::printf("defid\t%d\n", HIWORD(defId) == DC_HASDEFID ? static_cast<int>(LOWORD(defId)) : 0);
  EnumChildWindows(hDialog, PrintDefaultButton, 0);
  std::fflush(stdout);
  return 0;
}

int PrintRules(const wchar_t* path) {
  DWORD needed = 0;
  GetFileSecurityW(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> buffer(needed);
  wchar_t* text = nullptr;
  if (needed == 0 || !GetFileSecurityW(path, DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                            &text, nullptr))
    return 1;
  std::printf("%s\n", Utf8(text).c_str());
  LocalFree(text);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    std::fprintf(stderr, "usage: win_inspect list | dump TITLE\n");
    return 2;
  }
  const std::wstring command = argv[1];
  if (command == L"rules" && argc >= 3) return PrintRules(argv[2]);
  EnumWindows(CollectTopLevel, 0);
  if (command == L"list") {
    for (HWND h : g_windows) std::printf("%s\n", Utf8(TextOf(h)).c_str());
    return 0;
  }
  if ((command != L"dump" && command != L"keys") || argc < 3) {
    std::fprintf(stderr, "usage: win_inspect list | dump TITLE | keys TITLE\n");
    return 2;
  }
  if (command == L"keys") {
    // Of several windows with the title, the one holding its thread's focus
    // (or the one that has the control asked for).
    const int control = argc > 3 ? _wtoi(argv[3]) : 0;
    HWND chosen = nullptr;
    for (HWND h : g_windows) {
      if (TextOf(h) != argv[2]) continue;
      if (control != 0) {
        if (GetDlgItem(h, control) != nullptr) chosen = h;
        continue;
      }
      GUITHREADINFO info = {};
      info.cbSize = sizeof(info);
      GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info);
      if (chosen == nullptr || (info.hwndFocus != nullptr && IsChild(h, info.hwndFocus))) chosen = h;
    }
    return chosen != nullptr ? PrintKeys(chosen) : 1;
  }
  int found = 0;
  for (HWND h : g_windows) {
    if (TextOf(h) != argv[2]) continue;
    ++found;
    RECT rc = {};
    GetWindowRect(h, &rc);
    std::printf("window\t%ld\t%ld\t%ld\t%ld\t%s\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                Utf8(TextOf(h)).c_str());
    EnumChildWindows(h, PrintChild, 0);
  }
  std::fflush(stdout);
  return found > 0 ? 0 : 1;
}

#pragma once
// A thin wrapper around one window handle; dialogs and controls build on it.
#include <windows.h>

#include <string>

namespace sfxfw {

class CWindowBase {
 public:
  CWindowBase() = default;
  virtual ~CWindowBase() = default;
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  void Attach(HWND hWnd) { m_hWnd = hWnd; }
  HWND Detach() { HWND h = m_hWnd; m_hWnd = nullptr; return h; }

  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  HWND GetDlgItem(int nId) const { return ::GetDlgItem(m_hWnd, nId); }
  LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, nMsg, wParam, lParam);
  }
  BOOL PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageW(m_hWnd, nMsg, wParam, lParam);
  }

  // Window text, converted between the ANSI code page and the wide API.
  void SetWindowText(const std::string& text);
  void SetWindowTextW(const std::wstring& text);
  std::string GetWindowText() const;

  HWND m_hWnd = nullptr;
};

}  // namespace sfxfw

/*
 * Carries the program from start-up to its exit code: RunApplication stores the start parameters,
 * derives the title, then runs InitInstance, the message loop and ExitInstance. The blocking loop
 * and PumpWaitingMessages both offer messages to PreTranslateMessage before dispatching them. The
 * most recently constructed object is the current one until it is destroyed.
 */
#include "sfx/framework/app_base.h"

#include "sfx/framework/win_text.h"

namespace sfxfw {

CAppBase* CAppBase::s_pCurrent = nullptr;

CAppBase::CAppBase() { s_pCurrent = this; }

CAppBase::~CAppBase() {
  if (s_pCurrent == this) s_pCurrent = nullptr;
}

BOOL CAppBase::PreTranslateMessage(MSG* pMsg) {
  // Keyboard navigation (Tab, Escape, Enter) of a modeless main dialog.
  HWND hMain = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (hMain && (pMsg->hwnd == hMain || ::IsChild(hMain, pMsg->hwnd))) return ::IsDialogMessageW(hMain, pMsg);
  return FALSE;
}

int CAppBase::Run() {
  MSG msg;
  for (;;) {
    BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    // GetMessage returns -1 on error, which a plain nonzero test would take for a message.
    if (r == 0 || r == -1) break;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

BOOL CAppBase::PumpWaitingMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message has already left the queue, so the caller must act on FALSE; a later Run
    // would not receive it.
    if (msg.message == WM_QUIT) return FALSE;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  return TRUE;
}

int CAppBase::AppMessageBox(const std::wstring& text, UINT nType, HWND hOwner) {
  if (!(nType & MB_ICONMASK)) {
    UINT buttons = nType & MB_TYPEMASK;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL || buttons == MB_OKCANCEL)
      nType |= MB_ICONQUESTION;
    else if (buttons == MB_OK)
      nType |= MB_ICONEXCLAMATION;
  }
  return ::MessageBoxW(hOwner, text.c_str(), m_strAppTitle.c_str(), nType);
}

int CAppBase::RunApplication(HINSTANCE hInstance, const char* pszCmdLine, int nCmdShow) {
  m_hInstance = hInstance;
  m_nCmdShow = nCmdShow;
  if (pszCmdLine) m_strCmdLineText = pszCmdLine;
  // Title: the program's file name without its folder and extension.
  std::wstring path = AnsiToWide(GetModuleFilePath(hInstance));
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(L'.');
  // Only the last dot counts: C:\dir\setup.v2.exe gives the title setup.v2.
  m_strAppTitle = dot == std::wstring::npos ? name : name.substr(0, dot);

  if (InitInstance()) Run();
  return ExitInstance();
}

}  // namespace sfxfw

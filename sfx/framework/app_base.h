#pragma once
// The application object: command line, main window, message loop. There is
// one per process; WinMain hands control to RunApplication.
#include <windows.h>

#include <string>

#include "sfx/framework/window_base.h"

namespace sfxfw {

class CAppBase {
 public:
  CAppBase();
  virtual ~CAppBase();
  CAppBase(const CAppBase&) = delete;
  CAppBase& operator=(const CAppBase&) = delete;

  // Start-up; FALSE ends the program (ExitInstance still runs).
  virtual BOOL InitInstance() { return TRUE; }
  // Exit processing; its result is the process exit code.
  virtual int ExitInstance() { return 0; }
  // The main thread's message loop until the quit message.
  virtual int Run();
  // Offered every message before it is dispatched; TRUE when it was handled
  // (dialog keyboard navigation for the main window).
  virtual BOOL PreTranslateMessage(MSG* pMsg);

  // Handles what is queued on the calling thread without waiting; FALSE
  // when a quit message was taken.
  BOOL PumpWaitingMessages();

  // Message box with the application title as caption. Yes/No boxes without
  // an icon get the question icon, OK boxes without one the warning icon.
  int AppMessageBox(const std::wstring& text, UINT nType = MB_OK, HWND hOwner = nullptr);

  // Sets the instance, the command-line text (after the program name) and
  // the title, then runs InitInstance, Run and ExitInstance.
  int RunApplication(HINSTANCE hInstance, const char* pszCmdLine, int nCmdShow);
  // For tests and start-up: the text after the program name.
  void SetCommandLineText(const std::string& text) { m_strCmdLineText = text; }

  static CAppBase* Current() { return s_pCurrent; }

  HINSTANCE m_hInstance = nullptr;
  std::string m_strCmdLineText;
  // The program's file name without folder and extension.
  std::wstring m_strAppTitle;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWindowBase* m_pMainWnd = nullptr;

 private:
  static CAppBase* s_pCurrent;
};

}  // namespace sfxfw

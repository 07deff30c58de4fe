#include "sfx/frontend/silent_run_window.h"

#include "sfx/framework/app_base.h"
#include "sfx/protocol/prompt_request.h"
#include "sfx/protocol/sfx_execute.h"
#include "sfx/protocol/sfx_messages.h"

namespace {
constexpr wchar_t kClassName[] = L"TarnSfxSilentRun";

CSilentRunWindow* FromHwnd(HWND hWnd) {
  return reinterpret_cast<CSilentRunWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}
}  // namespace

CSilentRunWindow::~CSilentRunWindow() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CSilentRunWindow::Create(CSfxWorkerControl* pWorker) {
  HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &CSilentRunWindow::WindowProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = kClassName;
  // A second registration (a second run in the same process, as in tests)
  // finds the class already there.
  if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
  // Message-only windows need no display driver: with no desktop at all
  // every other window fails to be created.
  HWND hWnd = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, hInstance, nullptr);
  if (hWnd == nullptr) return FALSE;
  m_hWnd = hWnd;
  m_pWorker = pWorker;
  ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (m_pWorker != nullptr) m_pWorker->PostStart();
  return TRUE;
}

LRESULT CALLBACK CSilentRunWindow::WindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CSilentRunWindow* pThis = FromHwnd(hWnd);
  switch (nMsg) {
    case WM_SFX_FINISHED:
      // The exit code is read from the worker, which kept the result.
      ::DestroyWindow(hWnd);
      ::PostQuitMessage(0);
      return 0;
    case WM_SFX_EXECUTE:
      RunSfxExecute(reinterpret_cast<CSfxExecute*>(lParam));
      return 0;
    case WM_SFX_PROMPT:
      // Silent runs overwrite without asking; a question that comes anyway
      // keeps the existing file rather than waiting for an answer.
      if (PromptRequestPtr request = TakePromptRequest(lParam)) AnswerPromptRequest(*request, SFX_PROMPT_NO);
      return 0;
    case WM_SFX_PROGRESS:
    case WM_SFX_HIDE:
      return 0;
    case WM_NCDESTROY:
      if (pThis != nullptr) pThis->OnNcDestroy();
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
}

void CSilentRunWindow::OnNcDestroy() {
  sfxfw::CAppBase* pApp = sfxfw::CAppBase::Current();
  if (pApp != nullptr && pApp->m_pMainWnd == this) pApp->m_pMainWnd = nullptr;
  m_hWnd = nullptr;
}

/*
 * Receives the worker's messages on the test's own thread and turns them into recorded fields,
 * scripted answers and a real launch. Messages are handled only while that thread pumps, so a test
 * has to call WaitFinished or PumpFor for anything to arrive. WindowProc finds the object through
 * the window's user data and passes the worker's message range to Handle. The callbacks run inside
 * Handle, and therefore on the test's thread as well.
 */
#include "test_dialog_window.h"

#include "sfx/protocol/sfx_messages.h"

namespace {

const char kClassName[] = "TarnWorkerTestWindow";

// A class name can be registered only once per process, while every test creates a window of its
// own, so the flag lets them share one registration.
void RegisterOnce() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
  registered = true;
}

}  // namespace

TestDialogWindow::TestDialogWindow() {
  RegisterOnce();
  // A message-only window: it is never shown and gets no broadcasts, so the desktop cannot disturb
  // a test.
  m_hwnd = CreateWindowExA(0, kClassName, "worker test", WS_OVERLAPPED, 0, 0, 10, 10, HWND_MESSAGE,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  // The object pointer goes in before the window procedure, so that WindowProc finds it from its
  // first message on.
  SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestDialogWindow::WindowProc));
}

TestDialogWindow::~TestDialogWindow() {
  // Prompts still in flight are answered so that nobody waits for them.
  for (auto& request : deferred) AnswerPromptRequest(*request, SFX_PROMPT_NO);
  if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
  // Drain what was posted to the window, releasing prompt references.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_SFX_PROMPT, WM_SFX_PROMPT, PM_REMOVE)) {
    TakePromptRequest(msg.lParam);
  }
}

LRESULT CALLBACK TestDialogWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TestDialogWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self != nullptr && message >= WM_APP && message <= WM_SFX_PROMPT) {
    return self->Handle(message, wParam, lParam);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT TestDialogWindow::Handle(UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_SFX_FINISHED:
      finished = true;
      result = static_cast<int>(lParam);
      return 0;
    case WM_SFX_PROGRESS:
      // The counter is raised before the callback runs, so progress that arrives while the
      // callback pumps messages does not start it a second time.
      if (progressCount++ == 0 && onFirstProgress) onFirstProgress();
      return 0;
    case WM_SFX_HIDE:
      ++hideCount;
      return 0;
    case WM_SFX_EXECUTE: {
      auto* request = reinterpret_cast<CSfxExecute*>(lParam);
      launchRequested = true;
      // Copied before the launch runs, so the test sees the request as the worker made it. The
      // process handle is left out and stays with the request.
      launch.m_strAppPath = request->m_strAppPath;
      launch.m_strWorkingDir = request->m_strWorkingDir;
      launch.m_strParameters = request->m_strParameters;
      launch.m_strPassThrough = request->m_strPassThrough;
      launch.m_bShellOpen = request->m_bShellOpen;
      if (beforeLaunch) beforeLaunch();
      RunSfxExecute(request);  // the launch the worker put in
      // A handle in the request is the sign that a process was started.
      launchStartedProcess = request->m_hProcess != nullptr;
      return 0;
    }
    case WM_SFX_PROMPT: {
      PromptRequestPtr request = TakePromptRequest(lParam);
      if (!request) return 0;
      promptTexts.push_back(request->strText);
      if (onPrompt) onPrompt();
      if (deferPrompts) {
        // Keeping the reference leaves the prompt open until the test answers it, or the
        // destructor does so with No.
        deferred.push_back(request);
        return 0;
      }
      int answer = SFX_PROMPT_NO;
      if (!promptAnswers.empty()) {
        answer = promptAnswers.front();
        promptAnswers.pop_front();
      }
      AnswerPromptRequest(*request, answer);
      return 0;
    }
    default:
      return 0;
  }
}

bool TestDialogWindow::WaitFinished(DWORD limitMs) {
  const DWORD start = GetTickCount();
  // The unsigned difference stays right even when the tick counter wraps around to zero.
  while (!finished && GetTickCount() - start < limitMs) {
    // Wakes for a new message, or after 50 ms at the latest so that the time limit is checked
    // again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  return finished;
}

void TestDialogWindow::PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

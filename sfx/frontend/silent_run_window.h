#pragma once
// The window a silent run's worker talks to: a message-only window, so the
// run needs no desktop (a build machine or container without a display) and
// shows nothing. It starts the job, launches the application on the main
// thread, declines any question (nobody is there to answer it) and ends the
// message loop when the result arrives.
#include <windows.h>

#include "sfx/framework/window_base.h"
#include "sfx/protocol/sfx_dialog_link.h"
#include "sfx/protocol/worker_control.h"

class CSilentRunWindow : public sfxfw::CWindowBase, public CSfxDialogLink {
 public:
  CSilentRunWindow() = default;
  ~CSilentRunWindow() override;

  // Creates the window and posts the start to `pWorker`; FALSE when the
  // window cannot be made (the job then never starts).
  BOOL Create(CSfxWorkerControl* pWorker);

  HWND GetLinkWindow() const override { return m_hWnd; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
  void OnNcDestroy();

  CSfxWorkerControl* m_pWorker = nullptr;  // not owned
};

#pragma once
// What the worker needs of the progress dialog: the window that receives the
// job's messages, and the overwrite question. CTarnSfxDlg and a silent run's
// window implement it; the worker's tests use a window of their own.
#include <windows.h>

#include "sfx/protocol/prompt_request.h"

class CSfxDialogLink {
 public:
  virtual ~CSfxDialogLink() = default;

  // The dialog's window; null while it has none.
  virtual HWND GetLinkWindow() const = 0;

  // Hands the question to the dialog's thread: posts WM_SFX_PROMPT with a
  // reference to the request (see prompt_request.h). Called on the worker.
  virtual void RequestPrompt(const PromptRequestPtr& request) {
    if (request) PostPromptRequest(GetLinkWindow(), request);
  }
};

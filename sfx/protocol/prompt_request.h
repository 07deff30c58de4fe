#pragma once
// The overwrite question that the worker hands to the progress dialog.
//
// The request is shared: the worker and the message in flight each hold a
// reference, so the request stays valid until the dialog has answered it,
// even when the worker stopped waiting early (cancel, stop request) or the
// job is already over.
//
// Dialog side, on WM_SFX_PROMPT:
//     PromptRequestPtr request = TakePromptRequest(lParam);
//     if (request) AnswerPromptRequest(*request, CPromptDialog(...).DoModal());
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

struct PROMPT_REQUEST {
  std::string strText;             // the question, already formatted
  std::atomic<int> nResult{0};     // SfxPromptAnswer; 0 until answered
  HANDLE hAnswered = nullptr;      // manual-reset event, signalled after nResult is stored

  PROMPT_REQUEST();
  ~PROMPT_REQUEST();
  PROMPT_REQUEST(const PROMPT_REQUEST&) = delete;
  PROMPT_REQUEST& operator=(const PROMPT_REQUEST&) = delete;
};

using PromptRequestPtr = std::shared_ptr<PROMPT_REQUEST>;

// Posts WM_SFX_PROMPT to the window with a reference to the request. When the
// post fails the reference is released again and FALSE comes back.
BOOL PostPromptRequest(HWND window, const PromptRequestPtr& request);

// Takes over the reference that a WM_SFX_PROMPT message carries; null for a
// null lParam. Call exactly once per message.
PromptRequestPtr TakePromptRequest(LPARAM lParam);

// Stores the answer and signals the event; the last use of the request.
void AnswerPromptRequest(PROMPT_REQUEST& request, int answer);

/*
 * Passes a question to a window's thread through a heap-allocated shared_ptr that the posted
 * message owns.
 */
#include "sfx/protocol/prompt_request.h"

#include "sfx/protocol/sfx_messages.h"

PROMPT_REQUEST::PROMPT_REQUEST() : hAnswered(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

PROMPT_REQUEST::~PROMPT_REQUEST() {
  if (hAnswered != nullptr) CloseHandle(hAnswered);
}

BOOL PostPromptRequest(HWND window, const PromptRequestPtr& request) {
  if (window == nullptr || !request) return FALSE;
  auto* ref = new PromptRequestPtr(request);
  // After a successful post the receiver owns ref and may already have deleted it.
  if (!PostMessageA(window, WM_SFX_PROMPT, 0, reinterpret_cast<LPARAM>(ref))) {
    delete ref;
    return FALSE;
  }
  return TRUE;
}

PromptRequestPtr TakePromptRequest(LPARAM lParam) {
  auto* ref = reinterpret_cast<PromptRequestPtr*>(lParam);
  if (ref == nullptr) return nullptr;
  PromptRequestPtr request = std::move(*ref);
  delete ref;
  return request;
}

void AnswerPromptRequest(PROMPT_REQUEST& request, int answer) {
  // Stored before the event is set, so a waiter it wakes does not read the initial 0.
  request.nResult.store(answer);
  if (request.hAnswered != nullptr) SetEvent(request.hAnswered);
}

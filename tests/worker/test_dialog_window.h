#pragma once
// The tests' stand-in for the progress dialog: a hidden window on the test's
// thread that runs the launch for WM_SFX_EXECUTE, answers WM_SFX_PROMPT from
// a script, and records progress, hide and finish messages.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sfx/protocol/prompt_request.h"
#include "sfx/protocol/sfx_dialog_link.h"
#include "sfx/protocol/sfx_execute.h"

class TestDialogWindow : public CSfxDialogLink {
 public:
  TestDialogWindow();
  ~TestDialogWindow() override;

  HWND GetLinkWindow() const override { return m_hwnd; }

  // Pumps the test thread's messages until WM_SFX_FINISHED or the time limit.
  bool WaitFinished(DWORD limitMs);
  // Pumps for a while, whatever arrives.
  void PumpFor(DWORD ms);

  // The script. Prompts take the next answer (No when the list is empty);
  // with deferPrompts they are kept unanswered in `deferred`.
  std::deque<int> promptAnswers;
  bool deferPrompts = false;
  std::vector<PromptRequestPtr> deferred;
  std::function<void()> onPrompt;         // before a prompt is answered
  std::function<void()> onFirstProgress;  // at the first WM_SFX_PROGRESS
  std::function<void()> beforeLaunch;     // before the launch is run

  // What arrived.
  std::vector<std::string> promptTexts;
  int progressCount = 0;
  int hideCount = 0;
  bool finished = false;
  int result = -1;
  bool launchRequested = false;
  bool launchStartedProcess = false;
  CSfxExecute launch;  // a copy of the request as it arrived (no handle)

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hwnd = nullptr;
};

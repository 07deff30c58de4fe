#pragma once
// Messages between the worker thread and the progress dialog, and the job's
// result codes. WM_APP (0x8000) is the first application message number.
#include <windows.h>

// To the worker thread (a thread message): run the job.
constexpr UINT WM_SFX_START = WM_APP + 1;     // 0x8001, wParam 0, lParam 0
// To the progress dialog window.
constexpr UINT WM_SFX_FINISHED = WM_APP + 2;  // 0x8002, posted, lParam = job result
constexpr UINT WM_SFX_PROGRESS = WM_APP + 4;  // 0x8004, posted, wParam 0, lParam 0
constexpr UINT WM_SFX_HIDE = WM_APP + 5;      // 0x8005, posted
constexpr UINT WM_SFX_EXECUTE = WM_APP + 7;   // 0x8007, sent, lParam = CSfxExecute*
constexpr UINT WM_SFX_PROMPT = WM_APP + 8;    // 0x8008, posted, lParam: see prompt_request.h

static_assert(WM_SFX_START == 0x8001 && WM_SFX_FINISHED == 0x8002 && WM_SFX_PROGRESS == 0x8004 &&
              WM_SFX_HIDE == 0x8005 && WM_SFX_EXECUTE == 0x8007 && WM_SFX_PROMPT == 0x8008);

// Results of the extraction job, carried by WM_SFX_FINISHED.
enum SfxJobResult : int {
  SFX_JOB_OK = 0,              // ran to its end, with or without an application
  SFX_JOB_OPEN_FAILED = 1,     // the archive in the program's own file cannot be opened
  SFX_JOB_READ_FAILED = 2,     // total size, header read, or extraction failed otherwise
  SFX_JOB_OUTPUT_FAILED = 3,   // an output file cannot be created
  SFX_JOB_ENTRY_FAILED = 4,    // a file entry cannot be opened
  SFX_JOB_LAUNCH_FAILED = 5,   // the application cannot be started while clean-up is asked for
  SFX_JOB_ABANDONED = 6,       // declined question, cancel, or an aborted total-size pass
};

// Answers of the overwrite prompt (PROMPT_REQUEST::nResult).
enum SfxPromptAnswer : int {
  SFX_PROMPT_NONE = 0,  // no answer: the wait ended early
  SFX_PROMPT_YES = 1,
  SFX_PROMPT_YES_TO_ALL = 2,
  SFX_PROMPT_NO = 3,
  SFX_PROMPT_NO_TO_ALL = 4,
  SFX_PROMPT_CANCEL = 5,
};

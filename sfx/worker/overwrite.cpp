#include "resources/resource_ids.h"
#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_files.h"
#include "sfx/worker/worker_texts.h"

namespace {

constexpr int kAnswerAsk = 0;
constexpr int kAnswerOverwriteAll = 1;
constexpr int kAnswerSkipAll = 2;
// The prompt's answer is awaited in steps of this length, between which the
// worker handles its own messages and looks at the abort flag.
constexpr DWORD kPromptWaitStepMs = 100;

}  // namespace

// A file to be written over is not deleted first: the packager renames the
// new file over it when complete, so a failed extraction keeps the old one.
BOOL CSfxWorkThread::DecideOverwrite(const std::string& targetPath, int& ordinaryAnswer,
                                     int& readOnlyAnswer, bool& existed) {
  using sfx_worker_files::PathKind;
  const PathKind kind = sfx_worker_files::KindOf(targetPath);
  existed = false;
  if (kind == PathKind::Missing || kind == PathKind::Folder) return TRUE;
  // A file this run wrote already (a name the package holds twice) is
  // still this run's.
  existed = !IsRecordedFile(targetPath);

  const bool readOnly = kind == PathKind::ReadOnlyFile;
  int& answer = readOnly ? readOnlyAnswer : ordinaryAnswer;
  if (answer == kAnswerOverwriteAll) return TRUE;
  if (answer == kAnswerSkipAll) return FALSE;

  // Without a window to ask through, or in a silent run (nobody to answer),
  // the file is written over as it is.
  if (m_pDialog == nullptr || DialogWindow() == nullptr || m_settings.silent) return TRUE;

  switch (AskOverwrite(targetPath, readOnly)) {
    case SFX_PROMPT_YES:
      return TRUE;
    case SFX_PROMPT_YES_TO_ALL:
      answer = kAnswerOverwriteAll;
      return TRUE;
    case SFX_PROMPT_NO:
      return FALSE;
    case SFX_PROMPT_NO_TO_ALL:
      answer = kAnswerSkipAll;
      return FALSE;
    case SFX_PROMPT_CANCEL:
      AbortJob();
      return FALSE;
    default:
      return FALSE;
  }
}

int CSfxWorkThread::AskOverwrite(const std::string& targetPath, bool readOnly) {
  auto request = std::make_shared<PROMPT_REQUEST>();
  request->strText = FormatWorkerText(readOnly ? IDS_ASK_OVERWRITE_READONLY : IDS_ASK_OVERWRITE, targetPath);
  m_pDialog->RequestPrompt(request);

  // The dialog holds its own reference to the request, so stopping early
  // here never leaves it answering into freed memory.
  while (WaitForSingleObject(request->hAnswered, kPromptWaitStepMs) == WAIT_TIMEOUT) {
    if (!PumpPendingMessages()) break;
    if (m_bAbort) break;
  }
  return request->nResult.load();
}

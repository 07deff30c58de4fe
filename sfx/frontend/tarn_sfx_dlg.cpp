#include "sfx/frontend/tarn_sfx_dlg.h"

#include "sfx/framework/win_text.h"
#include "sfx/frontend/prompt_dialog.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/frontend/ui_text.h"
#include "sfx/protocol/prompt_request.h"
#include "sfx/protocol/sfx_execute.h"
#include "sfx/protocol/sfx_messages.h"

namespace {
// Posted progress is shown at most this often: many small files post faster
// than the window can redraw, and posted messages come before keyboard
// input, so the Cancel button would not be heard until the end.
constexpr DWORD kProgressIntervalMs = 50;
constexpr UINT_PTR kProgressTimerId = 1;
}  // namespace

CTarnSfxDlg::CTarnSfxDlg(sfxfw::CWindowBase* pParent)
    : sfxfw::CDialogBase(IDD_TARNSFX_PROGRESS, pParent),
      m_bFinished(0),
      m_bCancelling(0),
      m_bRangePending(0),
      m_pWorker(nullptr),
      m_hIcon(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TARNSFX))),
      m_bAskingCancel(0),
      m_dwLastProgress(0),
      m_bProgressDeferred(0) {}

// Icons loaded with LoadIcon are shared and never destroyed.
CTarnSfxDlg::~CTarnSfxDlg() = default;

void CTarnSfxDlg::DoDataExchange(sfxfw::CDataExchange& dx) {
  sfxfw::CDialogBase::DoDataExchange(dx);
  sfxfw::DdxControl(dx, IDC_PROGRESS_PROCESSING, m_staticProcessing);
  sfxfw::DdxControl(dx, IDC_PROGRESS_BAR, m_progress);
  sfxfw::DdxControl(dx, IDC_PROGRESS_FILE, m_staticFile);
  sfxfw::DdxText(dx, IDC_PROGRESS_FILE, m_strFile);
}

BOOL CTarnSfxDlg::IsSilent() const { return GetTarnSfxApp().m_cmdLine.m_bSilent != 0; }

BOOL CTarnSfxDlg::OnInitDialog() {
  sfxfw::CDialogBase::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  ApplyPackageBrand();
  m_staticProcessing.ShowWindow(SW_HIDE);
  m_bRangePending = 1;
  // Cancel is the one button: Enter asks whether to abort, as the button does.
  SetDefaultButton(IDCANCEL);
  if (m_pWorker) m_pWorker->PostStart();
  return FALSE;
}

void CTarnSfxDlg::ApplyPackageBrand() {
  const CTarnSfxApp& app = GetTarnSfxApp();
  app.ApplyPackageTitle(m_hWnd);
  const std::u16string& title = app.m_packageSettings.title;
  if (title.empty()) return;
  const std::wstring wait =
      FillPlaceholder(sfxfw::LoadResString(IDS_PROGRESS_WAIT_TITLE), std::wstring(title.begin(), title.end()));
  ::SetDlgItemTextW(m_hWnd, IDC_PROGRESS_WAIT, wait.c_str());
}

LRESULT CTarnSfxDlg::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  switch (nMsg) {
    case WM_SFX_FINISHED:
      OnFinished(static_cast<int>(lParam));
      return 0;
    case WM_SFX_PROGRESS:
      OnProgressMessage();
      break;
    case WM_TIMER:
      if (wParam == kProgressTimerId) {
        ::KillTimer(m_hWnd, kProgressTimerId);
        // The timer serves one deferred update; the next message that comes too early sets it
        // again.
        m_bProgressDeferred = 0;
        m_dwLastProgress = ::GetTickCount();
        OnProgress();
        return 0;
      }
      break;
    case WM_SFX_HIDE:
      OnHide();
      break;
    case WM_SFX_EXECUTE:
      RunSfxExecute(reinterpret_cast<CSfxExecute*>(lParam));
      break;
    case WM_SFX_PROMPT:
      OnPrompt(lParam);
      break;
    case WM_PAINT:
      if (OnPaintIconic()) return 0;
      break;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(m_hIcon);
    default:
      break;
  }
  return sfxfw::CDialogBase::WindowProc(nMsg, wParam, lParam);
}

void CTarnSfxDlg::OnProgressMessage() {
  // The messages carry nothing: one update shows the latest counters for all
  // that are waiting.
  MSG msg;
  while (::PeekMessageW(&msg, m_hWnd, WM_SFX_PROGRESS, WM_SFX_PROGRESS, PM_REMOVE)) {
  }
  const DWORD now = ::GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 20 it gives
  // 36, still below 50. While the range is pending the update is always a full one, as the bar has
  // no scale yet.
  if (!m_bRangePending && now - m_dwLastProgress < kProgressIntervalMs) {
    // The bar moves at once; the file name, whose redraw is the costly part,
    // follows by timer with the latest state.
    if (!m_bProgressDeferred && ::SetTimer(m_hWnd, kProgressTimerId, kProgressIntervalMs, nullptr) != 0)
      m_bProgressDeferred = 1;
    // Without a timer nothing would show the name later, so a failed SetTimer falls through to the
    // full update.
    if (m_bProgressDeferred) {
      OnProgress(FALSE);
      return;
    }
  }
  m_dwLastProgress = now;
  OnProgress();
}

void CTarnSfxDlg::OnProgress(BOOL bShowText) {
  if (IsSilent() || !m_pWorker) return;
  SfxProgressSnapshot progress = {};
  m_pWorker->ReadProgress(progress);
  if (!bShowText) {
    m_progress.SetPos(m_progressScale.Position(progress.done));
    return;
  }

  const BOOL bLabelShown = m_staticProcessing.IsWindowVisible();
  if (!progress.hideFileNames) {
    m_strFile = progress.path;
    if (!bLabelShown) m_staticProcessing.ShowWindow(SW_SHOW);
  } else if (bLabelShown) {
    m_staticProcessing.ShowWindow(SW_HIDE);
  }
  if (m_bRangePending) {
    // A total of 5 GiB is shifted by 2 to 1342177280, which fits an int; 1 GiB done then stands at
    // 268435456, a fifth of the bar.
    m_progressScale = CProgressScale(progress.total);
    m_progress.SetRange32(0, m_progressScale.Range());
    m_bRangePending = 0;
  }
  m_progress.SetPos(m_progressScale.Position(progress.done));
  m_staticFile.SetWindowText(m_strFile);
}

// 0 means that there is nothing to report: success, an abandoned job and unknown results close
// without a box.
UINT CTarnSfxDlg::ResultStringId(int nResult) {
  switch (nResult) {
    case SFX_JOB_OPEN_FAILED:
      return IDS_ERR_OPEN_ARCHIVE;
    case SFX_JOB_READ_FAILED:
      return IDS_ERR_READ_ARCHIVE;
    case SFX_JOB_OUTPUT_FAILED:
      return IDS_ERR_WRITE_OUTPUT;
    case SFX_JOB_ENTRY_FAILED:
      return IDS_ERR_READ_ENTRY;
    case SFX_JOB_LAUNCH_FAILED:
      return IDS_ERR_LAUNCH;
    default:
      return 0;
  }
}

std::wstring CTarnSfxDlg::ResultText(int nResult, const std::string& strAppPath, const SfxOutputFailure& failure) {
  const UINT nId = ResultStringId(nResult);
  if (nId == 0) return std::wstring();
  if (nResult == SFX_JOB_OUTPUT_FAILED && !failure.path.empty()) {
    const UINT nNamed = failure.isFolder ? IDS_ERR_CREATE_FOLDER : IDS_ERR_CREATE_FILE;
    std::wstring text = tarn::text::FillPlaceholders(sfxfw::LoadResString(nNamed), sfxfw::AnsiToWide(failure.path),
                                                     SystemReasonText(failure.reason, failure.code));
    while (!text.empty() && (text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
  }
  if (nId == IDS_ERR_LAUNCH) return FormatResText(nId, strAppPath);
  std::wstring text = sfxfw::LoadResString(nId);
  // What the library found, in the worker's words, and the system's reason.
  if (!failure.library.empty()) {
    text += L"\n\n" + failure.library;
    const std::wstring reason = SystemReasonText(failure.reason, failure.code);
    if (!reason.empty()) text += L"\n" + reason;
  }
  return text;
}

void CTarnSfxDlg::OnFinished(int nResult) {
  if (!IsSilent() && ResultStringId(nResult) != 0) {
    std::string strAppPath;
    SfxOutputFailure failure;
    if (m_pWorker) {
      strAppPath = m_pWorker->ApplicationPath();
      failure = m_pWorker->OutputFailure();
    }
    const std::wstring text = ResultText(nResult, strAppPath, failure);
    const std::wstring caption = sfxfw::TitleOrString(GetTarnSfxApp().m_packageSettings.title, IDS_RESULT_CAPTION);
    ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
  }
  m_bFinished = 1;
  if (!m_bAskingCancel) Finish();
}

void CTarnSfxDlg::OnHide() {
  ShowWindow(SW_HIDE);
  // The window lives on to receive the result; the tool window style keeps it off the taskbar.
  const LONG_PTR exStyle = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle | WS_EX_TOOLWINDOW);
}

void CTarnSfxDlg::OnPrompt(LPARAM lParam) {
  PromptRequestPtr request = TakePromptRequest(lParam);
  if (!request) return;
  // DoModal blocks this handler until a button is pressed, and the answer then goes back through
  // the request.
  CPromptDialog prompt(this, request->strText);
  AnswerPromptRequest(*request, static_cast<int>(prompt.DoModal()));
}

BOOL CTarnSfxDlg::OnPaintIconic() {
  if (!::IsIconic(m_hWnd)) return FALSE;
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  // Centres the icon, rounding up: a client width of 37 and an icon of 32 give 3.
  const int x = (rc.right - rc.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (rc.bottom - rc.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(hdc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &ps);
  return TRUE;
}

void CTarnSfxDlg::OnOK() {
  // Enter must not end the progress dialog; only the job's end does.
}

void CTarnSfxDlg::OnCancel() {
  if (m_bCancelling || m_bFinished || m_bAskingCancel || !m_pWorker) return;
  // Closing the run gate fails once the job has passed it for good: the
  // application is being started and the cancel no longer applies.
  if (!m_pWorker->PauseForCancel()) return;
  CTarnSfxApp& app = GetTarnSfxApp();
  m_bAskingCancel = 1;
  const int answer = app.AppMessageBox(sfxfw::LoadResString(IDS_ASK_ABORT), MB_YESNO, m_hWnd);
  m_bAskingCancel = 0;
  if (answer != IDYES) {
    m_pWorker->ResumeAfterCancel();
    if (m_bFinished) Finish();
    return;
  }
  // The job was held at the gate: with the abort set it ends at its next
  // block and posts its result, which finishes the dialog.
  m_bCancelling = 1;
  m_pWorker->AbortJob();
  m_pWorker->ResumeAfterCancel();
  if (m_bFinished) Finish();
}

void CTarnSfxDlg::Finish() {
  // Kept in a local because destroying the window leads to PostNcDestroy, which deletes this
  // object. Nothing after that may touch a member, here or in the callers, so Finish is their last
  // step.
  HWND hWnd = m_hWnd;
  EndDialog(0);
  if (::IsWindow(hWnd)) ::DestroyWindow(hWnd);
  ::PostQuitMessage(0);
}

void CTarnSfxDlg::PostNcDestroy() {
  sfxfw::CAppBase* pApp = sfxfw::CAppBase::Current();
  // The application must not keep a pointer to the object deleted below.
  if (pApp && pApp->m_pMainWnd == this) pApp->m_pMainWnd = nullptr;
  delete this;
}

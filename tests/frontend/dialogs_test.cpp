// The stub's dialog classes driven through their windows: the options
// dialog's folder-choice and clean-up rules, the licence dialog's Continue
// gate, the overwrite prompt's five answers, and the progress dialog's
// handling of the worker's messages. Dialogs need a display: without one
// (no X server for Wine) these tests are skipped.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "resources/resource_ids.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/win_text.h"
#include "sfx/frontend/eula_dlg.h"
#include "sfx/frontend/extract_dialog.h"
#include "sfx/frontend/prompt_dialog.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/frontend/tarn_sfx_dlg.h"
#include "sfx/frontend/ui_text.h"
#include "sfx/protocol/prompt_request.h"
#include "sfx/protocol/sfx_messages.h"
#include "sfx/protocol/worker_control.h"
#include "platform/system_failure.h"

namespace {

// Under Wine a dialog needs an X display; without one every attempt to make
// a window waits for the X connection to time out.
bool WineWithoutDisplay() {
  // Wine's ntdll exports wine_get_version and the Windows one does not. With no buffer the
  // variable's size includes its terminator, so 0 means that DISPLAY is not set, while a set but
  // empty one gives 1.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  return wine && ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0;
}

// The probe runs once per process and its answer is kept. The Wine check comes first because it
// avoids the wait for the X connection. The progress and rich edit control classes are registered
// here as well, so every test that creates a dialog has to pass through this function first.
bool HaveDisplay() {
  static const bool have = [] {
    if (WineWithoutDisplay()) return false;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&icc);
    sfxfw::LoadRichEditLibrary();
    CPromptDialog probe(nullptr, "probe");
    if (!probe.Create()) return false;
    probe.DestroyWindow();
    return true;
  }();
  return have;
}

// A macro and not a function, because GTEST_SKIP returns from the function it is expanded in,
// which must be the test body itself.
#define REQUIRE_DISPLAY() \
  if (!HaveDisplay()) GTEST_SKIP() << "no display for dialogs"

// Handles what is queued and returns as soon as the queue is empty, without waiting for more.
void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit message is dropped so that a dialog which ends the message loop does not stop the
    // pumping. A test that wants to see WM_QUIT must therefore peek for it before calling Pump.
    if (msg.message == WM_QUIT) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// The click is sent, so the dialog's handler has run when SendMessage returns; Pump then delivers
// what that handler posted. The dialog's window may be gone afterwards.
void Click(const sfxfw::CDialogBase& dlg, int nId) {
  ::SendMessageW(dlg.GetDlgItem(nId), BM_CLICK, 0, 0);
  Pump();
}

bool Enabled(const sfxfw::CDialogBase& dlg, int nId) { return ::IsWindowEnabled(dlg.GetDlgItem(nId)) != 0; }
bool Checked(const sfxfw::CDialogBase& dlg, int nId) {
  return ::SendMessageW(dlg.GetDlgItem(nId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// Text beyond 1023 characters is cut off. The zeroed buffer makes the result empty when nothing
// can be read.
std::wstring TextOf(const sfxfw::CDialogBase& dlg, int nId) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(dlg.GetDlgItem(nId), text, 1024);
  return text;
}

// Every test leaves the application object's run settings as it found them.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { m_saved = GetTarnSfxApp().m_cmdLine; }
  // The queue is emptied last, so that messages left over from this test's dialogs are not handled
  // during the next test.
  void TearDown() override {
    GetTarnSfxApp().m_cmdLine = m_saved;
    Pump();
  }
  CSfxCmdLine m_saved;
};

// --- Options dialog ---------------------------------------------------------

struct OptionsSetup {
  // The first two are flags; folderChoice is 0 for the temporary folder and 1 for a specific one.
  int execute, cleanUp, folderChoice;
};

// Fills the dialog's input fields and has to run before Create, since the tests expect the new
// window to show them. Clean-up starts checked only when execution and clean-up are both allowed:
// {1, 1, 0} gives 1 and {0, 1, 0} gives 0.
void Prepare(CExtractDialog& dlg, OptionsSetup s) {
  dlg.m_bExecuteAllowed = s.execute;
  dlg.m_strLaunchApp = s.execute ? "setup.exe" : "";
  dlg.m_bCleanUpAllowed = s.cleanUp;
  dlg.m_nCleanUpCheck = s.execute && s.cleanUp;
  dlg.m_nFolderChoice = s.folderChoice;
  dlg.m_strFolder = s.folderChoice == 0 ? "C:\\Temp\\tkx0\\" : "C:\\Program Files\\Tools\\";
}

using ExtractDialogTest = DialogTest;

// One dialog is taken from temporary folder to specific folder and back, so each group of checks
// depends on the clicks before it.
TEST_F(ExtractDialogTest, TemporaryFolderWithCleanUpAndSwitchingFolders) {
  REQUIRE_DISPLAY();
  CExtractDialog dlg;
  Prepare(dlg, {1, 1, 0});
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(Checked(dlg, IDC_OPT_TEMP_FOLDER));
  EXPECT_EQ(TextOf(dlg, IDC_OPT_FOLDER), L"C:\\Temp\\tkx0\\");
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_FOLDER));
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_BROWSE));
  EXPECT_TRUE(Checked(dlg, IDC_OPT_CLEAN_UP));
  EXPECT_TRUE(Enabled(dlg, IDC_OPT_CLEAN_UP));
  EXPECT_TRUE(Enabled(dlg, IDC_OPT_EXECUTE));
  EXPECT_EQ(TextOf(dlg, IDC_OPT_LAUNCH), FormatResText(IDS_LAUNCH_APP, "setup.exe"));
  // Checked separately because the comparison above would also hold if FormatResText lost the name
  // on both sides.
  EXPECT_NE(TextOf(dlg, IDC_OPT_LAUNCH).find(L"setup.exe"), std::wstring::npos);

  // A specific folder unchecks and disables clean-up...
  Click(dlg, IDC_OPT_SPECIFIC_FOLDER);
  EXPECT_TRUE(Enabled(dlg, IDC_OPT_FOLDER));
  EXPECT_TRUE(Enabled(dlg, IDC_OPT_BROWSE));
  EXPECT_FALSE(Checked(dlg, IDC_OPT_CLEAN_UP));
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_CLEAN_UP));
  ::SetWindowTextW(dlg.GetDlgItem(IDC_OPT_FOLDER), L"D:\\Mine");
  // ...and the temporary folder brings the header's default back.
  Click(dlg, IDC_OPT_TEMP_FOLDER);
  EXPECT_TRUE(Checked(dlg, IDC_OPT_CLEAN_UP));
  EXPECT_TRUE(Enabled(dlg, IDC_OPT_CLEAN_UP));
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_FOLDER));

  Click(dlg, IDC_OPT_EXTRACT_ONLY);
  // The button both sets the result and destroys the window; the choices are then read from the
  // dialog object's fields.
  EXPECT_EQ(dlg.GetResult(), IDC_OPT_EXTRACT_ONLY);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.m_nFolderChoice, 0);
  // The box was cleared in between, but the value handed back is the restored one.
  EXPECT_EQ(dlg.m_nCleanUpCheck, 1);
}

TEST_F(ExtractDialogTest, WithoutExecutionTheExecuteButtonAndLaunchTextAreOff) {
  REQUIRE_DISPLAY();
  CExtractDialog dlg;
  Prepare(dlg, {0, 1, 0});
  ASSERT_TRUE(dlg.Create());
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_EXECUTE));
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_LAUNCH));
  EXPECT_EQ(TextOf(dlg, IDC_OPT_LAUNCH), L"");
  // Clean-up is allowed in this setup, but without execution that is not enough to enable the box.
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_CLEAN_UP));
  // A disabled Execute cannot end the dialog even when its command arrives.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OPT_EXECUTE, BN_CLICKED), 0);
  // A window handle that is still there means that the dialog has not ended.
  EXPECT_NE(dlg.GetSafeHwnd(), nullptr);
  // Escape arrives as IDCANCEL and ends with the Cancel button's answer.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(dlg.GetResult(), IDC_OPT_CANCEL);
}

// Prepare sets the clean-up check to 1 here, yet the box must start clear and disabled. This shows
// that the folder rule is applied at creation and not only when a radio button is clicked.
TEST_F(ExtractDialogTest, HeaderFolderStartsOnTheSpecificFolder) {
  REQUIRE_DISPLAY();
  CExtractDialog dlg;
  Prepare(dlg, {1, 1, 1});
  ASSERT_TRUE(dlg.Create());
  EXPECT_TRUE(Checked(dlg, IDC_OPT_SPECIFIC_FOLDER));
  EXPECT_TRUE(Enabled(dlg, IDC_OPT_FOLDER));
  EXPECT_FALSE(Checked(dlg, IDC_OPT_CLEAN_UP));
  EXPECT_FALSE(Enabled(dlg, IDC_OPT_CLEAN_UP));
  ::SetWindowTextW(dlg.GetDlgItem(IDC_OPT_FOLDER), L"D:\\Typed");
  // Enter in the folder box comes as IDOK: no answer of this dialog.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_NE(dlg.GetSafeHwnd(), nullptr);
  Click(dlg, IDC_OPT_EXECUTE);
  EXPECT_EQ(dlg.GetResult(), IDC_OPT_EXECUTE);
  // The typed text replaces the prepared folder and comes back exactly as entered, with no
  // backslash added.
  EXPECT_EQ(dlg.m_strFolder, "D:\\Typed");
  EXPECT_EQ(dlg.m_nFolderChoice, 1);
}

// --- Licence dialog ---------------------------------------------------------

using EulaDlgTest = DialogTest;

TEST_F(EulaDlgTest, ContinueFollowsTheAgreementBox) {
  REQUIRE_DISPLAY();
  CEulaDlg dlg;
  dlg.SetText("{\\rtf1\\ansi Licence {\\b terms} here.\\par}");
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  // The source has a bold group around one word, so finding the plain sentence proves that the
  // markup was interpreted. A search is used instead of equality because the control's text may
  // also hold the paragraph end.
  EXPECT_NE(TextOf(dlg, IDC_EULA_TEXT).find(L"Licence terms here."), std::wstring::npos);
  EXPECT_FALSE(Enabled(dlg, IDOK));
  // Enter while the box is clear must not agree.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_NE(dlg.GetSafeHwnd(), nullptr);
  Click(dlg, IDC_EULA_AGREE);
  EXPECT_TRUE(Enabled(dlg, IDOK));
  Click(dlg, IDC_EULA_AGREE);
  EXPECT_FALSE(Enabled(dlg, IDOK));
  // The third click leaves the box checked again, so Continue is enabled for the click that
  // follows.
  Click(dlg, IDC_EULA_AGREE);
  Click(dlg, IDOK);
  EXPECT_EQ(dlg.GetResult(), IDOK);
}

TEST_F(EulaDlgTest, CancelAndCloseBoxDecline) {
  REQUIRE_DISPLAY();
  // Each way of declining gets a new dialog, because the first one has already ended its window.
  for (UINT msg : {static_cast<UINT>(WM_COMMAND), static_cast<UINT>(WM_CLOSE)}) {
    CEulaDlg dlg;
    dlg.SetText("plain text");
    ASSERT_TRUE(dlg.Create());
    if (msg == WM_COMMAND)
      Click(dlg, IDCANCEL);
    else
      dlg.SendMessage(WM_CLOSE);  // the close box; its IDCANCEL comes posted
    Pump();
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
  }
}

// --- Overwrite prompt -------------------------------------------------------

using PromptDialogTest = DialogTest;

TEST_F(PromptDialogTest, FiveAnswers) {
  REQUIRE_DISPLAY();
  struct Case {
    int button;
    int answer;
  };
  // The last row has no click: IDCANCEL is sent as a bare command, the way Escape arrives, and
  // must give the same answer as the Cancel button.
  const Case cases[] = {{IDC_PROMPT_YES, SFX_PROMPT_YES},       {IDC_PROMPT_YES_ALL, SFX_PROMPT_YES_TO_ALL},
                        {IDC_PROMPT_NO, SFX_PROMPT_NO},         {IDC_PROMPT_NO_ALL, SFX_PROMPT_NO_TO_ALL},
                        {IDC_PROMPT_CANCEL, SFX_PROMPT_CANCEL}, {IDCANCEL, SFX_PROMPT_CANCEL}};
  for (const auto& c : cases) {
    // An ampersand in a path is shown as written, not as a mnemonic.
    CPromptDialog dlg(nullptr, "The file C:\\R&D\\a.txt already exists.");
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(TextOf(dlg, IDC_PROMPT_TEXT), L"The file C:\\R&D\\a.txt already exists.");
    if (c.button == IDCANCEL)
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else
      Click(dlg, c.button);
    // The button id is printed on failure to tell which row went wrong.
    EXPECT_EQ(dlg.GetResult(), c.answer) << c.button;
  }
  CPromptDialog closed(nullptr, "text");
  ASSERT_TRUE(closed.Create());
  closed.SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(closed.GetResult(), SFX_PROMPT_CANCEL);
}

// --- Progress dialog --------------------------------------------------------

// The worker as the progress dialog sees it, played by the test.
class FakeWorker : public CSfxWorkerControl {
 public:
  BOOL PostStart() override {
    ++starts;
    return TRUE;
  }
  BOOL PauseForCancel() override { return gateOpen; }
  BOOL ResumeAfterCancel() override { return TRUE; }
  void AbortJob() override { ++aborts; }
  void ReadProgress(SfxProgressSnapshot& snapshot) override { snapshot = progress; }
  std::string ApplicationPath() const override { return "C:\\Out\\setup.exe"; }
  SfxOutputFailure OutputFailure() const override { return SfxOutputFailure(); }

  // WM_SFX_PROGRESS is sent with both parameters zero, so a test fills this snapshot first and the
  // dialog then fetches it through ReadProgress.
  SfxProgressSnapshot progress = {};
  BOOL gateOpen = TRUE;  // FALSE: the job has passed the run gate for good
  int starts = 0;
  int aborts = 0;
};

class ProgressDialogTest : public DialogTest {
 protected:
  // The dialog deletes itself with its window.
  CTarnSfxDlg* Open() {
    auto* dlg = new CTarnSfxDlg;
    // The worker must be set before Create, because initialising the window already calls
    // PostStart.
    dlg->SetWorker(&m_worker);
    if (!dlg->Create()) {
      // Without a window nothing would trigger the self-deletion, so a failed Create is cleaned up
      // by hand.
      delete dlg;
      return nullptr;
    }
    // Kept apart from the pointer: once the window is destroyed the dialog object is gone, but the
    // handle can still be tested with IsWindow.
    m_hWnd = dlg->GetSafeHwnd();
    return dlg;
  }
  void TearDown() override {
    // Destroying the window here, while the fixture's members still exist, keeps the dialog from
    // outliving the worker it points to.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    MSG msg;
    // Leftover quit messages are removed, since one of them would satisfy a later test that looks
    // for WM_QUIT.
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    DialogTest::TearDown();
  }
  // FALSE asks the progress bar for its upper limit; TRUE would return the lower one.
  int BarUpper() { return static_cast<int>(::SendMessageW(Bar(), PBM_GETRANGE, FALSE, 0)); }
  int BarPos() { return static_cast<int>(::SendMessageW(Bar(), PBM_GETPOS, 0, 0)); }
  HWND Bar() { return ::GetDlgItem(m_hWnd, IDC_PROGRESS_BAR); }
  // IsWindowVisible is also false when a parent is hidden, so tests that expect the label must
  // show the dialog first.
  bool LabelShown() { return ::IsWindowVisible(::GetDlgItem(m_hWnd, IDC_PROGRESS_PROCESSING)) != 0; }

  FakeWorker m_worker;
  HWND m_hWnd = nullptr;
};

TEST_F(ProgressDialogTest, ProgressSetsRangeOnceAndPositionFromTheCounters) {
  REQUIRE_DISPLAY();
  // Set outright because the silent flag decides whether progress is displayed; TearDown puts the
  // old settings back.
  GetTarnSfxApp().m_cmdLine.m_bSilent = 0;
  CTarnSfxDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  dlg->ShowWindow(SW_SHOW);
  EXPECT_EQ(m_worker.starts, 1);  // the window's initialisation starts the job
  EXPECT_FALSE(LabelShown());
  m_worker.progress.total = 5000;
  m_worker.progress.done = 1200;
  std::strcpy(m_worker.progress.path, "C:\\Out\\a.txt");
  ::SendMessageW(m_hWnd, WM_SFX_PROGRESS, 0, 0);
  EXPECT_EQ(BarUpper(), 5000);
  EXPECT_EQ(BarPos(), 1200);
  EXPECT_TRUE(LabelShown());
  EXPECT_EQ(TextOf(*dlg, IDC_PROGRESS_FILE), L"C:\\Out\\a.txt");
  // The range is taken from the first update only.
  m_worker.progress.total = 9000;
  m_worker.progress.done = 3000;
  ::SendMessageW(m_hWnd, WM_SFX_PROGRESS, 0, 0);
  EXPECT_EQ(BarUpper(), 5000);
  EXPECT_EQ(BarPos(), 3000);
}

TEST_F(ProgressDialogTest, TotalsOfTwoGigabytesAndMoreAreScaledIntoTheBar) {
  REQUIRE_DISPLAY();
  GetTarnSfxApp().m_cmdLine.m_bSilent = 0;
  struct Case {
    uint64_t total, done;
  };
  // 2 GiB is 2147483648, one more than a signed 32-bit position can hold. Cut to 32 bits, 6 GiB
  // would become 2 GiB and 4 GiB would become 0, while the last row would shrink to 100 of 100.
  const Case cases[] = {
      {0x80000000ull, 0x40000000ull},          // 2 GiB: half way
      {6ull << 30, 4ull << 30},                // 6 GiB (past 32 bits): two thirds
      {(4ull << 30) + 100, (4ull << 30) + 100}, // just past 4 GiB: at the end
  };
  // A new dialog is needed for each case because the range is fixed by the first update.
  for (const Case& c : cases) {
    CTarnSfxDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->ShowWindow(SW_SHOW);
    m_worker.progress.total = c.total;
    m_worker.progress.done = c.done;
    ::SendMessageW(m_hWnd, WM_SFX_PROGRESS, 0, 0);
    const int upper = BarUpper();
    // The scaled range must keep at least 2^30 steps, so scaling may not throw away more precision
    // than needed. This also catches the last row cut to 100, whose ratio alone would still be
    // right.
    EXPECT_GT(upper, 0x3FFFFFFF) << c.total;
    // Only the ratio is compared, so the test does not depend on the scaling factor: the rows
    // expect 0.5, about 0.667 and 1.
    EXPECT_NEAR(static_cast<double>(BarPos()) / upper, static_cast<double>(c.done) / c.total, 1e-6) << c.total;
    ::DestroyWindow(m_hWnd);
  }
}

TEST_F(ProgressDialogTest, HiddenFileNamesKeepTheLabelHiddenWhileTheBarMoves) {
  REQUIRE_DISPLAY();
  GetTarnSfxApp().m_cmdLine.m_bSilent = 0;
  CTarnSfxDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  dlg->ShowWindow(SW_SHOW);
  m_worker.progress.total = 100;
  m_worker.progress.done = 40;
  m_worker.progress.hideFileNames = 1;
  std::strcpy(m_worker.progress.path, "C:\\Out\\secret.txt");
  ::SendMessageW(m_hWnd, WM_SFX_PROGRESS, 0, 0);
  EXPECT_FALSE(LabelShown());
  // The name must not reach the control at all; a hidden label that held the path would fail here.
  EXPECT_EQ(TextOf(*dlg, IDC_PROGRESS_FILE), L"");
  EXPECT_EQ(BarPos(), 40);
}

TEST_F(ProgressDialogTest, SilentProgressChangesNothing) {
  REQUIRE_DISPLAY();
  GetTarnSfxApp().m_cmdLine.m_bSilent = 1;
  CTarnSfxDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  m_worker.progress.total = 5000;
  m_worker.progress.done = 1200;
  ::SendMessageW(m_hWnd, WM_SFX_PROGRESS, 0, 0);
  EXPECT_EQ(BarUpper(), 100);  // the control's own default
  EXPECT_EQ(BarPos(), 0);
  // The test never shows the window, so this checks that the progress message does not show it
  // either.
  EXPECT_FALSE(::IsWindowVisible(m_hWnd));
}

TEST_F(ProgressDialogTest, HideMakesAHiddenToolWindow) {
  REQUIRE_DISPLAY();
  CTarnSfxDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  dlg->ShowWindow(SW_SHOW);
  ::SendMessageW(m_hWnd, WM_SFX_HIDE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(m_hWnd));
  // The tool window style keeps the window off the taskbar.
  EXPECT_TRUE(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(ProgressDialogTest, SilentResultEndsTheDialogAndTheMessageLoop) {
  REQUIRE_DISPLAY();
  GetTarnSfxApp().m_cmdLine.m_bSilent = 1;
  // The set includes a failed entry, which has an error text of its own: in silent mode it must
  // end the dialog just like success. A message box would block the SendMessage below.
  for (int result : {SFX_JOB_OK, SFX_JOB_ENTRY_FAILED, SFX_JOB_ABANDONED}) {
    ASSERT_NE(Open(), nullptr);
    ::SendMessageW(m_hWnd, WM_SFX_FINISHED, 0, result);
    EXPECT_FALSE(::IsWindow(m_hWnd)) << result;
    MSG msg;
    // Taken with a filter instead of Pump, which would discard it. Removing it also ensures that
    // the next pass sees its own quit message and not this one.
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << result;
    EXPECT_EQ(msg.wParam, 0u);
  }
}

TEST_F(ProgressDialogTest, CancelDoesNothingOnceTheRunGateIsTaken) {
  REQUIRE_DISPLAY();
  CTarnSfxDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // With the gate closed PauseForCancel returns FALSE, so the dialog must neither enter its
  // cancelling state nor call AbortJob.
  m_worker.gateOpen = FALSE;  // the job has passed the gate
  ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(::IsWindow(m_hWnd));
  EXPECT_FALSE(dlg->IsCancelling());
  EXPECT_EQ(m_worker.aborts, 0);
}

TEST_F(ProgressDialogTest, OverwritePromptAnswersThroughTheRequest) {
  REQUIRE_DISPLAY();
  CTarnSfxDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  dlg->ShowWindow(SW_SHOW);
  // Shared ownership keeps the request and its event valid for the checks at the end, whatever the
  // dialog does with its own reference.
  auto request = std::make_shared<PROMPT_REQUEST>();
  request->strText = "The file C:\\x.txt already exists.  Overwrite this file?";
  // Stands in for the user: presses "No to All" in the prompt once it is up.
  std::atomic<bool> pressed{false};
  // The answer comes from a second thread because this one is busy pumping the dialog's messages.
  // It gives up after 200 tries of 25 ms, about five seconds, so a prompt that never appears
  // cannot hang the join.
  std::thread user([&] {
    for (int i = 0; i < 200 && !pressed; ++i) {
      HWND prompt = ::FindWindowW(L"#32770", L"Korvane Packager");
      if (prompt && ::IsWindowVisible(prompt)) {
        ::PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(IDC_PROMPT_NO_ALL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(prompt, IDC_PROMPT_NO_ALL)));
        pressed = true;
      }
      ::Sleep(25);
    }
  });
  ASSERT_TRUE(PostPromptRequest(m_hWnd, request));
  // The event is polled with a zero timeout, as a blocking wait would stop the messages that bring
  // up the prompt. The limit is 400 rounds with 10 ms of sleep each, at least four seconds.
  for (int i = 0; i < 400 && ::WaitForSingleObject(request->hAnswered, 0) != WAIT_OBJECT_0; ++i) {
    Pump();
    ::Sleep(10);
  }
  user.join();
  // The loop's wait may already have seen the event, so it has to stay signalled after a
  // successful wait for this check to hold.
  EXPECT_EQ(::WaitForSingleObject(request->hAnswered, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(request->nResult.load(), SFX_PROMPT_NO_TO_ALL);
}

}  // namespace

// --- Texts (no window needed) -----------------------------------------------

TEST(ProgressResultText, ResultsThreeAndFourUseStringsFourAndThree) {
  EXPECT_EQ(CTarnSfxDlg::ResultStringId(SFX_JOB_OPEN_FAILED), static_cast<UINT>(IDS_ERR_OPEN_ARCHIVE));
  EXPECT_EQ(CTarnSfxDlg::ResultStringId(SFX_JOB_READ_FAILED), static_cast<UINT>(IDS_ERR_READ_ARCHIVE));
  EXPECT_EQ(CTarnSfxDlg::ResultStringId(SFX_JOB_OUTPUT_FAILED), static_cast<UINT>(IDS_ERR_WRITE_OUTPUT));
  EXPECT_EQ(CTarnSfxDlg::ResultStringId(SFX_JOB_ENTRY_FAILED), static_cast<UINT>(IDS_ERR_READ_ENTRY));
  EXPECT_EQ(CTarnSfxDlg::ResultStringId(SFX_JOB_LAUNCH_FAILED), static_cast<UINT>(IDS_ERR_LAUNCH));
  // Zero means that there is no message to show; -1 covers a value outside the range of results.
  for (int silent : {0, 6, 7, -1}) EXPECT_EQ(CTarnSfxDlg::ResultStringId(silent), 0u);
  EXPECT_EQ(CTarnSfxDlg::ResultText(SFX_JOB_OUTPUT_FAILED, ""), sfxfw::LoadResString(IDS_ERR_WRITE_OUTPUT));
  // A result without a string gives empty text even when a path is passed.
  EXPECT_EQ(CTarnSfxDlg::ResultText(SFX_JOB_OK, "x"), L"");
  // The path contains %s itself, which must come through as plain text and not be treated as a
  // placeholder.
  const std::wstring launch = CTarnSfxDlg::ResultText(SFX_JOB_LAUNCH_FAILED, "C:\\Out\\100%s.exe");
  EXPECT_NE(launch.find(L"C:\\Out\\100%s.exe"), std::wstring::npos);
  // "C:\Out\100" is 10 characters long, so the first %s in the message must be the path's own. An
  // unfilled placeholder earlier in the text would be found first.
  EXPECT_EQ(launch.find(L"%s"), launch.find(L"C:\\Out\\100%s.exe") + 10);
}

// Result 3 names what failed and why; a '%s' in the path is data.
TEST(ProgressResultText, OutputFailureNamesThePathAndTheReason) {
  using tarn::platform::SystemFailureKind;
  struct Case {
    int isFolder;
    SystemFailureKind kind;
    uint32_t code;
    UINT textId;
    UINT reasonId;  // 0: the system's own words
  } cases[] = {
      {0, SystemFailureKind::kAccessDenied, 5, IDS_ERR_CREATE_FILE, IDS_REASON_ACCESS_DENIED},
      {0, SystemFailureKind::kDiskFull, 112, IDS_ERR_CREATE_FILE, IDS_REASON_DISK_FULL},
      {1, SystemFailureKind::kPathTooLong, 206, IDS_ERR_CREATE_FOLDER, IDS_REASON_PATH_TOO_LONG},
      {0, SystemFailureKind::kNameRefused, 123, IDS_ERR_CREATE_FILE, IDS_REASON_NAME_REFUSED},
      {0, SystemFailureKind::kOther, 0x12345678, IDS_ERR_CREATE_FILE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SfxOutputFailure failure;
    failure.path = "C:\\Out\\100%s\\x.txt";
    failure.isFolder = c.isFolder;
    failure.reason = static_cast<uint32_t>(c.kind);
    failure.code = c.code;
    const std::wstring text = CTarnSfxDlg::ResultText(SFX_JOB_OUTPUT_FAILED, "", failure);
    const std::wstring format = sfxfw::LoadResString(c.textId);
    EXPECT_EQ(text.compare(0, format.find(L"%s"), format, 0, format.find(L"%s")), 0) << text;
    EXPECT_NE(text.find(L"C:\\Out\\100%s\\x.txt"), std::wstring::npos);
    if (c.reasonId != 0) {
      EXPECT_NE(text.find(sfxfw::LoadResString(c.reasonId)), std::wstring::npos) << text;
    } else {
      // A code the system has no words for shows as its number.
      EXPECT_NE(text.find(std::to_wstring(c.code)), std::wstring::npos) << text;
    }
  }
  // Without a path the old text stays.
  EXPECT_EQ(CTarnSfxDlg::ResultText(SFX_JOB_OUTPUT_FAILED, "", SfxOutputFailure()),
            sfxfw::LoadResString(IDS_ERR_WRITE_OUTPUT));
}

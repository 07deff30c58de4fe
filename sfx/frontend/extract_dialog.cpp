#include "sfx/frontend/extract_dialog.h"

#include <objbase.h>
#include <shlobj.h>

#include "sfx/framework/win_text.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/frontend/ui_text.h"

namespace {
constexpr int kFolderTemp = 0;
constexpr int kFolderSpecific = 1;
constexpr DWORD kBrowsePathSize = 512;
}  // namespace

CExtractDialog::CExtractDialog(sfxfw::CWindowBase* pParent)
    : sfxfw::CDialogBase(IDD_EXTRACT_OPTIONS, pParent) {
  InitData();
}

CExtractDialog::~CExtractDialog() = default;

void CExtractDialog::InitData() {
  m_bCleanUpAllowed = 0;
  m_strLaunchApp.clear();
  m_bExecuteAllowed = 0;
  m_nCleanUpCheck = 0;
  m_strFolder.clear();
  m_strLaunch.clear();
  m_nFolderChoice = -1;
}

void CExtractDialog::DoDataExchange(sfxfw::CDataExchange& dx) {
  sfxfw::CDialogBase::DoDataExchange(dx);
  sfxfw::DdxControl(dx, IDC_OPT_EXTRACT_ONLY, m_btnExtractOnly);
  sfxfw::DdxControl(dx, IDC_OPT_BROWSE, m_btnBrowse);
  sfxfw::DdxControl(dx, IDC_OPT_LAUNCH, m_staticLaunch);
  sfxfw::DdxControl(dx, IDC_OPT_FOLDER, m_editFolder);
  sfxfw::DdxControl(dx, IDC_OPT_CLEAN_UP, m_chkCleanUp);
  sfxfw::DdxControl(dx, IDC_OPT_EXECUTE, m_btnExecute);
  sfxfw::DdxCheck(dx, IDC_OPT_CLEAN_UP, m_nCleanUpCheck);
  sfxfw::DdxText(dx, IDC_OPT_FOLDER, m_strFolder);
  DdxTextW(dx, IDC_OPT_LAUNCH, m_strLaunch);
  sfxfw::DdxRadio(dx, IDC_OPT_TEMP_FOLDER, m_nFolderChoice);
}

void CExtractDialog::EnableChild(int nId, BOOL bEnable) {
  HWND hChild = GetDlgItem(nId);
  if (hChild) ::EnableWindow(hChild, bEnable);
}

BOOL CExtractDialog::OnInitDialog() {
  sfxfw::CDialogBase::OnInitDialog();
  if (m_bExecuteAllowed) {
    EnableChild(IDC_OPT_EXECUTE, TRUE);
    EnableChild(IDC_OPT_LAUNCH, TRUE);
    m_strLaunch = FormatResText(IDS_LAUNCH_APP, m_strLaunchApp);
  } else {
    EnableChild(IDC_OPT_EXECUTE, FALSE);
    EnableChild(IDC_OPT_LAUNCH, FALSE);
    EnableChild(IDC_OPT_CLEAN_UP, FALSE);
  }
  EnableChild(IDC_OPT_CLEAN_UP, m_bCleanUpAllowed && m_bExecuteAllowed);
  // Must come before UpdateFolderChoice, which begins by reading the controls back and would
  // otherwise lose the launch line set above.
  UpdateData(FALSE);
  UpdateFolderChoice();
  GetTarnSfxApp().ApplyPackageTitle(m_hWnd);
  SetDefaultButton(m_bExecuteAllowed ? IDC_OPT_EXECUTE : IDC_OPT_EXTRACT_ONLY);
  return FALSE;
}

void CExtractDialog::UpdateFolderChoice() {
  UpdateData(TRUE);
  const BOOL bTemp = m_nFolderChoice == kFolderTemp;
  EnableChild(IDC_OPT_FOLDER, !bTemp);
  EnableChild(IDC_OPT_BROWSE, !bTemp);
  // Recomputed on each call, so a tick the user changed is lost when a radio button is clicked.
  // OnInitDialog comes through here too, which replaces the value the caller put into
  // m_nCleanUpCheck.
  m_nCleanUpCheck = bTemp && m_bCleanUpAllowed ? BST_CHECKED : BST_UNCHECKED;
  EnableChild(IDC_OPT_CLEAN_UP, bTemp && m_bCleanUpAllowed && m_bExecuteAllowed);
  UpdateData(FALSE);
}

void CExtractDialog::BrowseForFolder() {
  UpdateData(TRUE);
  const HRESULT hrInit = ::CoInitialize(nullptr);
  wchar_t szDisplay[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = m_hWnd;
  info.pidlRoot = nullptr;
  info.pszDisplayName = szDisplay;
  const std::wstring title = sfxfw::LoadResString(IDS_BROWSE_FOLDER_TITLE);
  info.lpszTitle = title.c_str();
  info.ulFlags = 0;
  PIDLIST_ABSOLUTE pidl = ::SHBrowseForFolderW(&info);
  if (pidl) {
    // SHGetPathFromIDListW writes at most MAX_PATH characters; the larger
    // buffer leaves room to spare.
    wchar_t szPath[kBrowsePathSize] = {};
    if (::SHGetPathFromIDListW(pidl, szPath)) {
      m_strFolder = sfxfw::WideToAnsi(szPath);
      UpdateData(FALSE);
    }
    ::CoTaskMemFree(pidl);
  }
  if (SUCCEEDED(hrInit)) ::CoUninitialize();
}

void CExtractDialog::OnOK() {
  // No OK button: Enter presses the default button itself, and must not end
  // the dialog with an answer that none of its buttons gives.
}

void CExtractDialog::OnCancel() {
  UpdateData(TRUE);
  EndDialog(IDC_OPT_CANCEL);
}

BOOL CExtractDialog::OnCommand(WORD nId, WORD nNotifyCode, HWND hControl) {
  switch (nId) {
    case IDC_OPT_EXTRACT_ONLY:
    case IDC_OPT_EXECUTE:
      // Does not rely on the button being disabled: a command that still arrives is swallowed and
      // the dialog stays open.
      if (nId == IDC_OPT_EXECUTE && !m_bExecuteAllowed) return TRUE;
      // Reads the controls before the dialog ends, since the caller looks only at the members.
      UpdateData(TRUE);
      EndDialog(nId);
      return TRUE;
    case IDC_OPT_CANCEL:
      OnCancel();
      return TRUE;
    case IDC_OPT_TEMP_FOLDER:
    case IDC_OPT_SPECIFIC_FOLDER:
      if (nNotifyCode == BN_CLICKED) UpdateFolderChoice();
      return TRUE;
    case IDC_OPT_BROWSE:
      if (nNotifyCode == BN_CLICKED) BrowseForFolder();
      return TRUE;
    default:
      return sfxfw::CDialogBase::OnCommand(nId, nNotifyCode, hControl);
  }
}

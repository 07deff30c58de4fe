#pragma once
// The options dialog (template 129): extract only or extract and execute,
// the temporary folder or a folder of the user's own, and clean-up.
// DoModal returns the button that ended it: IDC_OPT_EXTRACT_ONLY,
// IDC_OPT_EXECUTE or IDC_OPT_CANCEL.
#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/dialog_base.h"

class CExtractDialog : public sfxfw::CDialogBase {
 public:
  explicit CExtractDialog(sfxfw::CWindowBase* pParent = nullptr);
  ~CExtractDialog() override;

  // Set before DoModal from the archive header.
  int m_bCleanUpAllowed;      // AHF_CLEAN_UP
  std::string m_strLaunchApp; // szAppName, when execution is offered
  int m_bExecuteAllowed;      // AHF_RUN_APPLICATION

  sfxfw::CPushButton m_btnExtractOnly;
  sfxfw::CPushButton m_btnBrowse;
  sfxfw::CStaticText m_staticLaunch;
  sfxfw::CEditBox m_editFolder;
  sfxfw::CPushButton m_chkCleanUp;
  sfxfw::CPushButton m_btnExecute;

  // Exchanged with the controls.
  int m_nCleanUpCheck;        // check state of the clean-up box
  std::string m_strFolder;    // the folder box
  std::wstring m_strLaunch;   // the launch line (wide: a translated text)
  int m_nFolderChoice;        // 0 temporary folder, 1 specific folder, -1 none

 protected:
  void InitData();
  void DoDataExchange(sfxfw::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WORD nId, WORD nNotifyCode, HWND hControl) override;

  // The folder box, the browse button and the clean-up box follow the radio
  // choice; the clean-up box shows the header's default again whenever the
  // temporary folder is chosen.
  void UpdateFolderChoice();
  void BrowseForFolder();
  void EnableChild(int nId, BOOL bEnable);
};

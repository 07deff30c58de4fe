#pragma once
// The licence agreement (template 132): the package's licence text in a
// rich-edit control and Continue, enabled only while the agreement box is
// ticked. DoModal returns IDOK (Continue) or IDCANCEL (Cancel, Escape, the
// close box).
#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/dialog_base.h"

class CEulaDlg : public sfxfw::CDialogBase {
 public:
  explicit CEulaDlg(sfxfw::CWindowBase* pParent = nullptr);
  ~CEulaDlg() override;

  // The licence text as stored (Rich Text Format or plain).
  void SetText(const std::string& strLicence) { m_strLicence = strLicence; }

  sfxfw::CPushButton m_btnContinue;
  sfxfw::CPushButton m_btnCancel;
  sfxfw::CPushButton m_chkAgree;
  sfxfw::CRichEditBox m_richText;
  std::string m_strLicence;

 protected:
  void InitData();
  void DoDataExchange(sfxfw::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD nId, WORD nNotifyCode, HWND hControl) override;
};

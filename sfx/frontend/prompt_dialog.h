#pragma once
// The overwrite question (template 131) with its five answers. DoModal
// returns SFX_PROMPT_YES (1) ... SFX_PROMPT_CANCEL (5); Escape and the
// close box answer Cancel.
#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "sfx/framework/dialog_base.h"
#include "sfx/protocol/sfx_messages.h"

class CPromptDialog : public sfxfw::CDialogBase {
 public:
  CPromptDialog(sfxfw::CWindowBase* pParent, const std::string& strText);
  ~CPromptDialog() override;

  std::string m_strText;  // the question, shown in IDC_PROMPT_TEXT

 protected:
  void DoDataExchange(sfxfw::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WORD nId, WORD nNotifyCode, HWND hControl) override;
};

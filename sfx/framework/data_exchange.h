#pragma once
// Data exchange between a dialog's controls and its members. One exchange
// runs in one direction: bSaveAndValidate 1 reads the controls into the
// members, 0 copies the members into the controls.
#include <windows.h>

#include <string>

#include "sfx/framework/controls.h"

namespace sfxfw {

class CDialogBase;

struct CDataExchange {
  CDialogBase* m_pDlg = nullptr;
  BOOL m_bSaveAndValidate = FALSE;
};

// Binds `control` to the dialog's child `nId` (both directions).
void DdxControl(CDataExchange& dx, int nId, CControl& control);
// Window text of the child `nId`.
void DdxText(CDataExchange& dx, int nId, std::string& value);
// Check state (0, 1, 2) of the check box `nId`.
void DdxCheck(CDataExchange& dx, int nId, int& value);
// Index of the checked radio button in the group that starts at `nFirstId`
// (the following WS_GROUP-less radio buttons in tab order); -1 for none.
void DdxRadio(CDataExchange& dx, int nFirstId, int& value);

}  // namespace sfxfw

#pragma once
// Wrappers for the few control kinds the stub's dialogs use. A control object
// is bound to its window by data exchange (DdxControl) and never owns it.
#include "sfx/framework/window_base.h"

namespace sfxfw {

class CControl : public CWindowBase {};

class CStaticText : public CControl {};

class CEditBox : public CControl {};

// Push buttons, check boxes and radio buttons.
class CPushButton : public CControl {
 public:
  int GetCheck() const;
  void SetCheck(int nCheck);
};

class CProgressBar : public CControl {
 public:
  void SetRange32(int nLower, int nUpper);
  int SetPos(int nPos);
  int GetPos() const;
};

// First-generation rich-edit control; the window class library must have
// been loaded (LoadRichEditLibrary) before the dialog is created.
class CRichEditBox : public CControl {
 public:
  // Text in Rich Text Format (or plain) as stored bytes; the control shows
  // RTF formatted.
  void SetRawText(const std::string& bytes);
};

// Loads the rich-edit control library from the system folder only, never
// from the program's own folder. Returns the module or null.
HMODULE LoadRichEditLibrary();

}  // namespace sfxfw

// Every dialog in every language, created from the template a user of that
// language gets, with the texts of its string table, as the stub shows it
// with the fonts this machine has: no control's text may be wider or taller
// than the room the control gives it. The texts the stub puts in at run time
// (the launch line, the overwrite question) are set as the stub sets them.
// Needs a display (skipped without one).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/win_text.h"
#include "sfx/frontend/ui_text.h"

namespace {

constexpr LANGID kLanguages[] = {1033, 7, 10, 12, 22, 1041, 2052};
constexpr UINT kDialogs[] = {IDD_TARNSFX_PROGRESS, IDD_EXTRACT_OPTIONS, IDD_OVERWRITE_PROMPT, IDD_EULA};

// Room a push button's frame and focus rectangle take from its text, and a
// check box's or radio button's box and the gap after it, in pixels.
constexpr int kButtonFrame = 12;
constexpr int kCheckGap = 6;
// A group box's caption starts this far in and needs as much after it.
constexpr int kGroupIndent = 8;

bool HaveDisplay() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  return !(wine && ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0);
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

HWND CreateHidden(UINT nId, LANGID wLang) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  std::string bytes;
  // The shared layout, as the loader falls back to it.
  if (!sfxfw::LoadDialogTemplate(nId, module, wLang, bytes) &&
      !sfxfw::LoadDialogTemplate(nId, module, LANG_NEUTRAL, bytes))
    return nullptr;
  auto* dialog = reinterpret_cast<const DLGTEMPLATE*>(bytes.data());
  // Created without WS_VISIBLE in the templates that have it not; hidden
  // either way until destroyed.
  HWND hwnd = ::CreateDialogIndirectParamW(module, dialog, nullptr, PlainDialogProc, 0);
  if (!hwnd) return nullptr;
  ::ShowWindow(hwnd, SW_HIDE);
  sfxfw::SetDialogTexts(hwnd, nId, module, wLang);
  return hwnd;
}

std::string Utf8(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 63);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The text's extent as the control draws it: its own font, mnemonic
// ampersands hidden unless the control shows them, wrapped to `wrapWidth`
// when that is not 0.
SIZE Extent(HWND control, const std::wstring& text, bool prefix, int wrapWidth) {
  HDC dc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT r = {0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
  UINT flags = DT_CALCRECT | (prefix ? 0 : DT_NOPREFIX) | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

struct Overflow {
  int id;
  std::wstring text;
  int need;   // pixels the text needs across (or down, for wrapped text)
  int have;
};

// One line per control that is too small for its text.
void CheckControl(HWND control, std::vector<Overflow>& found) {
  const std::wstring text = TextOf(control);
  if (text.empty()) return;
  const LONG style = ::GetWindowLongW(control, GWL_STYLE);
  RECT rc;
  ::GetClientRect(control, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  const int id = ::GetDlgCtrlID(control);
  const std::wstring cls = ClassOf(control);
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    const LONG kind = style & BS_TYPEMASK;
    const SIZE s = Extent(control, text, true, 0);
    int need = s.cx + kButtonFrame;
    if (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON)
      need = s.cx + ::GetSystemMetrics(SM_CXMENUCHECK) + kCheckGap;
    else if (kind == BS_GROUPBOX)
      need = s.cx + 2 * kGroupIndent;
    if (need > width) found.push_back({id, text, need, width});
    if (kind != BS_GROUPBOX && s.cy > height) found.push_back({id, text, s.cy, height});
  } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
    const LONG kind = style & SS_TYPEMASK;
    if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP) return;
    // A path that is shortened with an ellipsis is never cut.
    if (style & (SS_PATHELLIPSIS | SS_ENDELLIPSIS | SS_WORDELLIPSIS)) return;
    const bool prefix = (style & SS_NOPREFIX) == 0;
    const SIZE line = Extent(control, text, prefix, 0);
    if (line.cy * 2 > height) {
      // Room for one line: the text must fit on it.
      if (line.cx > width) found.push_back({id, text, line.cx, width});
    } else {
      const SIZE wrapped = Extent(control, text, prefix, width);
      if (wrapped.cy > height) found.push_back({id, text, wrapped.cy, height});
    }
  }
}

BOOL CALLBACK CheckChild(HWND child, LPARAM param) {
  CheckControl(child, *reinterpret_cast<std::vector<Overflow>*>(param));
  return TRUE;
}

void SetText(HWND dialog, int id, const std::wstring& text) { ::SetDlgItemTextW(dialog, id, text.c_str()); }

// The texts the stub sets at run time, in the dialog's language.
void FillRunTimeTexts(HWND dialog, UINT nId, LANGID wLang) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  if (nId == IDD_EXTRACT_OPTIONS)
    SetText(dialog, IDC_OPT_LAUNCH, FillPlaceholder(sfxfw::LoadResString(IDS_LAUNCH_APP, module, wLang), L"setup.exe"));
  if (nId == IDD_OVERWRITE_PROMPT)
    SetText(dialog, IDC_PROMPT_TEXT,
            FillPlaceholder(sfxfw::LoadResString(IDS_ASK_OVERWRITE_READONLY, module, wLang),
                            L"C:\\Program Files\\Example Company\\Example Product\\bin\\example-settings.ini"));
  if (nId == IDD_TARNSFX_PROGRESS)
    SetText(dialog, IDC_PROGRESS_WAIT,
            FillPlaceholder(sfxfw::LoadResString(IDS_PROGRESS_WAIT_TITLE, module, wLang), L"Acme Widget Setup"));
}

class Clipping : public ::testing::TestWithParam<LANGID> {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display for dialogs";
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&icc);
    sfxfw::LoadRichEditLibrary();
  }
};

TEST_P(Clipping, EveryControlHoldsItsText) {
  const LANGID wLang = GetParam();
  for (UINT nId : kDialogs) {
    HWND dialog = CreateHidden(nId, wLang);
    ASSERT_NE(dialog, nullptr) << "dialog " << nId;
    // Once with the template's texts, once with those set at run time.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) FillRunTimeTexts(dialog, nId, wLang);
      std::vector<Overflow> found;
      ::EnumChildWindows(dialog, CheckChild, reinterpret_cast<LPARAM>(&found));
      for (const Overflow& o : found)
        ADD_FAILURE() << "dialog " << nId << " control " << o.id << " \"" << Utf8(o.text)
                      << "\": needs " << o.need << " px, has " << o.have;
    }
    ::DestroyWindow(dialog);
  }
}

// Each text lands on its own control: the caption and the controls take the
// entries of their places in the template.
TEST_P(Clipping, EachControlShowsItsOwnText) {
  const LANGID wLang = GetParam();
  struct Case {
    UINT dialog;
    int control;  // 0: the caption
    UINT text;
  };
  const Case cases[] = {
      {IDD_TARNSFX_PROGRESS, 0, IDS_PROGRESS_CAPTION},     {IDD_TARNSFX_PROGRESS, IDC_PROGRESS_WAIT, IDS_PROGRESS_WAIT},
      {IDD_TARNSFX_PROGRESS, IDCANCEL, IDS_PROGRESS_CANCEL}, {IDD_EXTRACT_OPTIONS, 0, IDS_OPT_CAPTION},
      {IDD_EXTRACT_OPTIONS, IDC_OPT_EXECUTE, IDS_OPT_EXECUTE}, {IDD_EXTRACT_OPTIONS, IDC_OPT_CLEAN_UP, IDS_OPT_CLEAN_UP},
      {IDD_EXTRACT_OPTIONS, IDC_OPT_SPECIFIC_FOLDER, IDS_OPT_SPECIFIC_FOLDER},
      {IDD_OVERWRITE_PROMPT, IDC_PROMPT_YES, IDS_PROMPT_YES}, {IDD_OVERWRITE_PROMPT, IDC_PROMPT_CANCEL, IDS_PROMPT_CANCEL},
      {IDD_EULA, 0, IDS_EULA_CAPTION},                     {IDD_EULA, IDOK, IDS_EULA_CONTINUE},
      {IDD_EULA, IDC_EULA_AGREE, IDS_EULA_AGREE},
  };
  HMODULE module = ::GetModuleHandleW(nullptr);
  for (const Case& c : cases) {
    HWND dialog = CreateHidden(c.dialog, wLang);
    ASSERT_NE(dialog, nullptr) << "dialog " << c.dialog;
    const std::wstring expected = sfxfw::LoadResString(c.text, module, wLang);
    EXPECT_FALSE(expected.empty()) << c.text;
    EXPECT_EQ(TextOf(c.control == 0 ? dialog : ::GetDlgItem(dialog, c.control)), expected)
        << "dialog " << c.dialog << " control " << c.control;
    ::DestroyWindow(dialog);
  }
  // What every language shares stays as the layout has it.
  HWND prompt = CreateHidden(IDD_OVERWRITE_PROMPT, wLang);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(TextOf(prompt), L"Korvane Packager");
  ::DestroyWindow(prompt);
  HWND options = CreateHidden(IDD_EXTRACT_OPTIONS, wLang);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(TextOf(::GetDlgItem(options, IDC_OPT_BROWSE)), L"...");
  ::DestroyWindow(options);
}

INSTANTIATE_TEST_SUITE_P(SevenLanguages, Clipping, ::testing::ValuesIn(kLanguages));

}  // namespace

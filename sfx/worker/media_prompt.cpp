#include "sfx/worker/media_prompt.h"

#include <commdlg.h>

#include <vector>

#include "resources/resource_ids.h"
#include "sfx/framework/win_text.h"
#include "support/text_fields.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Centres the browse dialog on the window that owns it (on the screen
// without one) once it has its final size.
UINT_PTR CALLBACK CentreOnOwner(HWND hChild, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    ::SetWindowLongPtrW(hChild, DWLP_USER, ofn->lCustData);
    return 0;
  }
  if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != CDN_INITDONE) return 0;
  HWND hDialog = ::GetParent(hChild);
  HWND hOwner = reinterpret_cast<HWND>(::GetWindowLongPtrW(hChild, DWLP_USER));
  RECT around = {};
  if (!hOwner || !::GetWindowRect(hOwner, &around)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  RECT own = {};
  ::GetWindowRect(hDialog, &own);
  const int x = around.left + ((around.right - around.left) - (own.right - own.left)) / 2;
  const int y = around.top + ((around.bottom - around.top) - (own.bottom - own.top)) / 2;
  ::SetWindowPos(hDialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

}  // namespace

CSfxMediaPrompt& SfxMediaPrompt() {
  static CSfxMediaPrompt prompt;
  return prompt;
}

std::wstring CleanDisplayPath(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const bool separator = IsSeparator(path[i]);
    // A network path begins with exactly two.
    if (separator && !out.empty() && out.back() == L'\\' && !(i == 1 && IsSeparator(path[0]))) continue;
    out += separator ? L'\\' : path[i];
  }
  return out;
}

void CSfxMediaPrompt::Begin(HWND owner, const std::u16string& title) {
  m_owner = owner;
  m_title = title;
  m_bDeclined = false;
}

std::wstring CSfxMediaPrompt::MissingVolumeText(const std::string& expectedPath) {
  return tarn::text::FillPlaceholder(sfxfw::LoadResString(IDS_MEDIA_FIND_TEXT),
                                     CleanDisplayPath(sfxfw::AnsiToWide(expectedPath)));
}

bool CSfxMediaPrompt::LocateVolume(const std::string& expectedPath, std::string& chosen) {
  const std::wstring caption = sfxfw::TitleOrString(m_title, IDS_MEDIA_FIND_CAPTION);
  const bool found = ::MessageBoxW(m_owner, MissingVolumeText(expectedPath).c_str(), caption.c_str(),
                                   MB_YESNO | MB_ICONQUESTION) == IDYES &&
                     BrowseFor(CleanDisplayPath(sfxfw::AnsiToWide(expectedPath)), chosen);
  if (!found) m_bDeclined = true;
  return found;
}

bool CSfxMediaPrompt::BrowseFor(const std::wstring& expectedPath, std::string& chosen) const {
  const size_t cut = expectedPath.find_last_of(L'\\');
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : expectedPath.substr(0, cut + 1);
  const std::wstring name = cut == std::wstring::npos ? expectedPath : expectedPath.substr(cut + 1);
  // "Text|pattern||" becomes the dialog's NUL-separated, double-NUL-ended list.
  std::wstring filter = sfxfw::LoadResString(IDS_MEDIA_BROWSE_FILTER);
  for (wchar_t& c : filter)
    if (c == L'|') c = L'\0';
  filter.push_back(L'\0');
  const std::wstring title = tarn::text::FillPlaceholder(sfxfw::LoadResString(IDS_MEDIA_BROWSE_TITLE), name);
  // Room for a long path: the stub takes paths past MAX_PATH.
  constexpr size_t kFileChars = 32768;
  std::vector<wchar_t> file(kFileChars, L'\0');
  name.copy(file.data(), name.size() < kFileChars - 1 ? name.size() : kFileChars - 1);

  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLEHOOK |
              OFN_ENABLESIZING;
  ofn.lpfnHook = CentreOnOwner;
  ofn.lCustData = reinterpret_cast<LPARAM>(m_owner);
  if (!::GetOpenFileNameW(&ofn)) return false;
  chosen = sfxfw::WideToAnsi(file.data());
  return !chosen.empty();
}

void CSfxMediaPrompt::RefuseVolume(tarn::platform::VolumeRefusal why, const std::string&) {
  const UINT nText = why == tarn::platform::VolumeRefusal::kOtherSet ? IDS_MEDIA_OTHER_SET_TEXT : IDS_MEDIA_WRONG_TEXT;
  const std::wstring caption = sfxfw::TitleOrString(m_title, IDS_MEDIA_WRONG_CAPTION);
  ::MessageBoxW(m_owner, sfxfw::LoadResString(nText).c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

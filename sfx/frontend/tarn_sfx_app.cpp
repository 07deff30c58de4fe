#include "sfx/frontend/tarn_sfx_app.h"

#include "resources/resource_ids.h"
#include "platform/fs.h"
#include "sfx/framework/win_text.h"
#include "sfx/worker/media_prompt.h"

namespace {
// Numbered folders tried before giving up; far more than packages that can
// run at once.
constexpr int kMaxTempFolders = 10000;

CTarnSfxApp g_theApp;
}  // namespace

CTarnSfxApp& GetTarnSfxApp() { return g_theApp; }

CTarnSfxApp::CTarnSfxApp() = default;
CTarnSfxApp::~CTarnSfxApp() = default;

BOOL CTarnSfxApp::PrepareTempFolder() {
  m_tempFolder.Release();
  const std::string base = sfxfw::GetSystemTempFolder();
  // Two packages started at once must never share a folder: each number is
  // claimed by creating its folder, and a name already taken (by a folder or
  // a file) moves on to the next number.
  for (int n = 0; n < kMaxTempFolders; ++n) {
    char suffix[32];
    ::wsprintfA(suffix, "tkx%d\\", n);
    m_strTempFolder = base + suffix;
    sfxfw::FolderCreate r = sfxfw::CreateFolderExclusive(m_strTempFolder);
    if (r == sfxfw::FolderCreate::kCreated) {
      if (m_tempFolder.Hold(m_strTempFolder)) return TRUE;
      // Swapped already between its creation and the hold: not ours to use.
      continue;
    }
    if (r == sfxfw::FolderCreate::kFailed) return FALSE;
  }
  return FALSE;
}

void CTarnSfxApp::RemoveEmptyTempFolder() {
  if (!m_tempFolder.IsHeld()) return;
  const bool ours = m_tempFolder.IsIntact();
  // Removing needs the hold gone; a folder swapped in the meantime is left
  // as it is. RemoveDirectory never follows a link and removes only an
  // empty folder.
  m_tempFolder.Release();
  if (!ours) return;
  // An application that has just ended (or its console host) may keep the
  // folder in use a moment longer; a folder that still holds files stays.
  for (uint32_t attempt = 1; !tarn::platform::RemoveFolder(m_strTempFolder.c_str()) && attempt < kRemoveAttempts; ++attempt) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_DIR_NOT_EMPTY || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    ::Sleep(kRemoveRetryMs);
  }
}

void CTarnSfxApp::LoadPackageSettings() {
  m_packageSettings = tarn::image::PackageSettings();
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(tarn::image::kPackageSettingsResourceId), MAKEINTRESOURCEW(10));
  HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) return;
  tarn::image::ParsePackageSettings(static_cast<const uint8_t*>(bytes), ::SizeofResource(module, found),
                                      &m_packageSettings);
  // Every box that would name the program by its file name (the cancel
  // question) names the package instead.
  if (!m_packageSettings.title.empty())
    m_strAppTitle.assign(m_packageSettings.title.begin(), m_packageSettings.title.end());
}

void CTarnSfxApp::ShowError(UINT nTextId) const {
  const std::wstring caption = sfxfw::TitleOrString(m_packageSettings.title, IDS_ERROR_CAPTION);
  ::MessageBoxW(nullptr, sfxfw::LoadResString(nTextId).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void CTarnSfxApp::ApplyPackageTitle(HWND hWnd) const {
  if (hWnd == nullptr || m_packageSettings.title.empty()) return;
  const std::wstring title(m_packageSettings.title.begin(), m_packageSettings.title.end());
  ::SetWindowTextW(hWnd, title.c_str());
}

SfxJobSettings CTarnSfxApp::JobSettings() const {
  SfxJobSettings settings;
  settings.modulePath = m_strModulePath;
  settings.tempFolder = m_strTempFolder;
  settings.heldTempFolder = &m_tempFolder;
  settings.silent = m_cmdLine.m_bSilent;
  settings.noFileUI = m_cmdLine.m_bNoFileUI;
  settings.to = m_cmdLine.m_strTo;
  settings.exe = m_cmdLine.m_strExe;
  settings.cmdLine = m_cmdLine.m_strCmdLine;
  settings.extraParams = m_cmdLine.m_strExtraParams;
  settings.packageFlags = m_packageSettings.flags;
  settings.title = m_packageSettings.title;
  // An unattended run has nobody to answer the media's questions: they are
  // declined, so the job fails instead of waiting for ever behind a box
  // that nobody sees.
  settings.mediaPrompt = m_cmdLine.m_bSilent ? nullptr : &SfxMediaPrompt();
  settings.optionsShown = m_bOptionsShown;
  settings.destination = m_strDestination;
  settings.execute = m_bExecute;
  settings.cleanUp = m_bCleanUp;
  return settings;
}

void CTarnSfxApp::ReadCommandLine(CSfxCmdLine& cmdLine) { cmdLine.ParseText(m_strCmdLineText); }

BOOL CTarnSfxApp::PumpMessages() { return PumpWaitingMessages(); }

#include "sfx/frontend/tarn_sfx_app.h"

#include "sfx/framework/win_text.h"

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
  const std::string base = sfxfw::GetSystemTempFolder();
  // Two packages started at once must never share a folder: each number is
  // claimed by creating its folder, and a name already taken (by a folder or
  // a file) moves on to the next number.
  for (int n = 0; n < kMaxTempFolders; ++n) {
    char suffix[32];
    ::wsprintfA(suffix, "tkx%d\\", n);
    m_strTempFolder = base + suffix;
    sfxfw::FolderCreate r = sfxfw::CreateFolderExclusive(m_strTempFolder);
    if (r == sfxfw::FolderCreate::kCreated) return TRUE;
    if (r == sfxfw::FolderCreate::kFailed) return FALSE;
  }
  return FALSE;
}

void CTarnSfxApp::ReadCommandLine(CSfxCmdLine& cmdLine) { cmdLine.ParseText(m_strCmdLineText); }

BOOL CTarnSfxApp::PumpMessages() { return PumpWaitingMessages(); }

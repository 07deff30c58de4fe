#include <cstdint>
#include <cstring>

#include "archive/format/archive_header.h"
#include "archive/format/package_entries.h"
#include "archive/format/result_codes.h"
#include "platform/env.h"
#include "platform/host_text.h"
#include "sfx/worker/media_prompt.h"
#include "sfx/worker/package_text.h"
#include "sfx/worker/sfx_work_thread.h"
#include "support/kv_registry.h"
#include "support/text_fields.h"

using sfx_package_text::ReadHeaderTexts;
using tarn::text::ReplaceAll;

namespace {

// Periodic progress notifications come every this many blocks.
constexpr int kProgressBlockInterval = 10;
// The longest expanded destination: the system's limit for a full path in
// its long form.
constexpr std::size_t kExpandedFolderMaxChars = 32767;
const char kSystemFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Destination tokens and the value under kSystemFoldersKey (local machine)
// that replaces each, in the order they are replaced.
struct FolderToken {
  const char* token;
  const char* valueName;
};
constexpr FolderToken kFolderTokens[] = {
    {"%COMMONPROGRAMFILES%", "CommonFilesDir"},
    {"%PROGRAMFILES%", "ProgramFilesDir"},
};

}  // namespace

int CSfxWorkThread::PrepareArchive() {
  // The volume questions (when start-up installed the stub's prompt) are
  // owned by the dialog.
  SfxMediaPrompt().Begin(DialogWindow(), m_settings.title);
  m_archive->AcceptSolidGroups(true);  // extract_all.cpp reads them
  m_archive->SetPrompt(m_settings.mediaPrompt);
  // Open already when start-up showed its dialogs: one open serves both, and
  // the entries its licence step listed are those of this open archive.
  const bool listed = m_archive->IsOpen() && m_entries->IsComplete();
  // Start-up's licence step walked this archive and stopped early: the
  // licence may lie beyond where it stopped, unseen. A walk that gets
  // through here does not make that good.
  const bool licenceUnseen = m_archive->IsOpen() && m_entries->WasWalked() && !m_entries->IsComplete();
  if (!m_archive->IsOpen() && m_archive->OpenArchiveFile(m_settings.modulePath.c_str(), 1) != TARN_OK)
    return SFX_JOB_OPEN_FAILED;

  m_packager.SetArchive(m_archive);
  m_packager.SetRunGate(&m_proceed);
  HWND window = DialogWindow();
  if (window != nullptr) m_packager.SetAsyncNotify(window, WM_SFX_PROGRESS, kProgressBlockInterval);

  // The one walk over the entries (unless start-up's licence step made it):
  // the total here and the extraction read the list.
  if (!listed) {
    const int r = m_entries->Collect(*m_archive, &m_bAbort);
    if (r == TARN_ERR_ABORTED) return SFX_JOB_ABANDONED;
    if (r != TARN_OK) return SFX_JOB_READ_FAILED;
    if (licenceUnseen && m_entries->Find(LICENCE_ENTRY_NAME) != nullptr) return SFX_JOB_READ_FAILED;
  }
  m_dwProgressRange = m_entries->TotalSize();
  m_dwProgressBase = 0;
  return 0;
}

int CSfxWorkThread::ResolveSettings() {
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  int r = m_archive->ReadArchiveHeader(&header);
  if (r != TARN_OK) return r;

  std::string dest = m_settings.optionsShown ? ChooseFromOptions(header) : ChooseFromCommandLine(header);
  if (!tarn::platform::EndsWithPathSeparator(dest)) dest += '\\';  // by character: 0x5C may end one
  TakeMessage(header);
  m_bOverwriteAll = (header.dwFlags & AHF_OVERWRITE_ALL) ? 1 : 0;
  m_nCodePage = sfx_package_text::CodePageOf(header);
  m_strDestFolder = ExpandDestination(dest);
  if (header.dwFlags & AHF_HIDE_FILE_NAMES) HideFileNames();
  return 0;
}

std::string CSfxWorkThread::ChooseFromCommandLine(const ARCHIVE_HEADER& header) {
  const uint32_t flags = header.dwFlags;
  const sfx_package_text::HeaderTexts texts = ReadHeaderTexts(header);
  std::string dest;
  if (!m_settings.to.empty()) {
    dest = m_settings.to;
  } else if (flags & AHF_EXTRACT_TO_FOLDER) {
    dest = texts.extractFolder;
  }
  if (dest.empty()) dest = m_settings.tempFolder;
  m_bCleanUpAfterRun = (flags & AHF_CLEAN_UP) ? 1 : 0;
  if (!m_settings.exe.empty()) {
    m_strAppName = m_settings.exe;
  } else if (flags & AHF_RUN_APPLICATION) {
    m_strAppName = texts.appName;
  } else {
    m_strAppName.clear();
  }
  if (flags & AHF_SHELL_OPEN) m_bShellOpen = 1;
  if (!m_settings.cmdLine.empty()) {
    m_strAppParams = m_settings.cmdLine;
  } else if (flags & AHF_RUN_APPLICATION) {
    m_strAppParams = texts.appParameters;
  } else {
    m_strAppParams.clear();
  }
  return dest;
}

std::string CSfxWorkThread::ChooseFromOptions(const ARCHIVE_HEADER& header) {
  m_bCleanUpAfterRun = m_settings.cleanUp ? 1 : 0;
  if (m_settings.execute) {
    const sfx_package_text::HeaderTexts texts = ReadHeaderTexts(header);
    m_strAppName = texts.appName;
    m_strAppParams = texts.appParameters;
  } else {
    m_strAppName.clear();
    m_strAppParams.clear();
  }
  return m_settings.destination;
}

void CSfxWorkThread::TakeMessage(const ARCHIVE_HEADER& header) {
  if (header.dwFlags & AHF_ASK_QUESTION) {
    m_bAskQuestion = 1;
    m_strMessage = ReadHeaderTexts(header).message;
  } else if (header.dwFlags & AHF_SHOW_INFORMATION) {
    m_bShowInformation = 1;
    m_strMessage = ReadHeaderTexts(header).message;
  }
}

std::string CSfxWorkThread::ExpandDestination(std::string dest) const {
  std::string expanded;
  if (tarn::platform::ExpandEnvironmentText(dest, expanded, kExpandedFolderMaxChars)) dest = expanded;

  CKvRegistry folders;
  folders.SetRoot(HKEY_LOCAL_MACHINE);
  folders.SetSubKey(kSystemFoldersKey);
  if (folders.OpenReadOnly() == KVREG_OK) {
    for (const FolderToken& t : kFolderTokens) {
      if (dest.find(t.token) == std::string::npos) continue;
      std::string folder;
      if (folders.ReadString(t.valueName, folder) == KVREG_OK) ReplaceAll(dest, t.token, folder);
    }
    folders.Close();
  }
  return dest;
}

void CSfxWorkThread::HideFileNames() {
  m_bHideFileNames = 1;
  // An update of its own, so that the dialog takes the file line away now.
  HWND window = DialogWindow();
  if (window != nullptr) PostMessageA(window, WM_SFX_PROGRESS, 0, 0);
}

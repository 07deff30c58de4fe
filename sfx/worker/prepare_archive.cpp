/*
 * Opens the package at the application's module path and settles what the job will do before any
 * file is written. PrepareArchive has to run first, because ResolveSettings reads the header from
 * the archive it opened. ResolveSettings then merges header flags, command line and options dialog
 * into the worker's members and expands the destination last. Both return 0 on success.
 */
#include <cstdint>
#include <cstring>

#include "archive/format/archive_header.h"
#include "archive/format/result_codes.h"
#include "platform/env.h"
#include "platform/host_text.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/worker/sfx_work_thread.h"
#include "support/kv_registry.h"
#include "support/text_fields.h"

using tarn::text::FieldText;
using tarn::text::ReplaceAll;

namespace {

// Periodic progress notifications come every this many blocks.
constexpr int kProgressBlockInterval = 10;
// The destination's expansion buffer (261 bytes with its NUL).
constexpr std::size_t kExpandedFolderMaxChars = 260;
const char kSystemFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

}  // namespace

int CSfxWorkThread::PrepareArchive() {
  CTarnSfxApp& app = GetTarnSfxApp();
  if (m_archive.OpenArchiveFile(app.m_strModulePath.c_str(), 1) != TARN_OK) return SFX_JOB_OPEN_FAILED;

  m_packager.SetArchive(&m_archive);
  HWND window = DialogWindow();
  if (window != nullptr) m_packager.SetAsyncNotify(window, WM_SFX_PROGRESS, kProgressBlockInterval);

  int64_t total = 0;
  int r = m_packager.GetTotalFileDataSize(total);
  // An abort while the sizes are added up ends the job as abandoned, not as a read failure.
  if (r == TARN_ERR_ABORTED) return SFX_JOB_ABANDONED;
  if (r != TARN_OK) return SFX_JOB_READ_FAILED;

  m_dwProgressRange = static_cast<uint64_t>(total);
  m_dwProgressBase = 0;
  return 0;
}

int CSfxWorkThread::ResolveSettings() {
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  int r = m_archive.ReadArchiveHeader(&header);
  if (r != TARN_OK) return r;

  CTarnSfxApp& app = GetTarnSfxApp();
  const CSfxCmdLine& cmd = app.m_cmdLine;
  const uint32_t flags = header.dwFlags;
  std::string dest;

  // Once the options dialog was shown its choices hold, and the command line's folder, application
  // and parameters are not consulted.
  if (!app.m_bOptionsShown) {
    if (!cmd.m_strTo.empty()) {
      dest = cmd.m_strTo;
    } else if (flags & AHF_EXTRACT_TO_FOLDER) {
      dest = FieldText(header.szExtractFolder);
    }
    // Also reached when the header asks for a folder but its field is empty.
    if (dest.empty()) dest = app.m_strTempFolder;
    m_bCleanUpAfterRun = (flags & AHF_CLEAN_UP) ? 1 : 0;
    // A name from the command line is taken even when the header's run flag is off. The parameters
    // below are chosen separately.
    if (!cmd.m_strExe.empty()) {
      m_strAppName = cmd.m_strExe;
    } else if (flags & AHF_RUN_APPLICATION) {
      m_strAppName = FieldText(header.szAppName);
    } else {
      m_strAppName.clear();
    }
    if (flags & AHF_SHELL_OPEN) m_bShellOpen = 1;
    if (!cmd.m_strCmdLine.empty()) {
      m_strAppParams = cmd.m_strCmdLine;
    } else if (flags & AHF_RUN_APPLICATION) {
      m_strAppParams = FieldText(header.szAppParameters);
    } else {
      m_strAppParams.clear();
    }
  } else {
    dest = app.m_strDestination;
    m_bCleanUpAfterRun = app.m_bCleanUp ? 1 : 0;
    if (app.m_bExecute) {
      m_strAppName = FieldText(header.szAppName);
      m_strAppParams = FieldText(header.szAppParameters);
    } else {
      m_strAppName.clear();
      m_strAppParams.clear();
    }
  }

  // ApplicationPath joins folder and name directly: without the separator, C:\Out and a.exe would
  // give C:\Outa.exe.
  if (!tarn::platform::EndsWithPathSeparator(dest)) dest += '\\';  // by character: 0x5C may end one

  // With both flags set the question wins and the information flag stays unset.
  if (flags & AHF_ASK_QUESTION) {
    m_bAskQuestion = 1;
    m_strMessage = FieldText(header.szMessage);
  } else if (flags & AHF_SHOW_INFORMATION) {
    m_bShowInformation = 1;
    m_strMessage = FieldText(header.szMessage);
  }

  m_bOverwriteAll = (flags & AHF_OVERWRITE_ALL) ? 1 : 0;

  std::string expanded;
  // Environment references go first, so a folder token inside a variable's value is still replaced
  // below. When expansion fails the text stays as written.
  if (tarn::platform::ExpandEnvironmentText(dest, expanded, kExpandedFolderMaxChars)) dest = expanded;

  CKvRegistry folders;
  folders.SetRoot(HKEY_LOCAL_MACHINE);
  folders.SetSubKey(kSystemFoldersKey);
  if (folders.OpenReadOnly() == KVREG_OK) {
    for (const auto& [token, valueName] : m_folderTokens) {
      if (dest.find(token) == std::string::npos) continue;
      std::string folder;
      // A value that cannot be read leaves its token in the destination.
      if (folders.ReadString(valueName, folder) == KVREG_OK) ReplaceAll(dest, token, folder);
    }
    folders.Close();
  }
  m_strDestFolder = dest;

  if (flags & AHF_HIDE_FILE_NAMES) {
    app.m_cmdLine.m_bNoFileUI = 1;
    HWND window = DialogWindow();
    if (window != nullptr) PostMessageA(window, WM_SFX_PROGRESS, 0, 0);
  }
  return 0;
}

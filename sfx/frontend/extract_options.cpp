#include "sfx/frontend/extract_options.h"

#include <windows.h>

#include "archive/format/archive_header.h"
#include "archive/structure/tarn_archive.h"
#include "resources/resource_ids.h"
#include "sfx/frontend/extract_dialog.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/frontend/ui_text.h"
#include "sfx/worker/package_text.h"
#include "support/kv_registry.h"
#include "support/text_fields.h"

namespace {
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kProgramFilesValue = "ProgramFilesDir";
}  // namespace

std::string ReplaceAllText(const std::string& text, const std::string& token,
                           const std::string& value) {
  std::string out = text;
  tarn::text::ReplaceAll(out, token, value);
  return out;
}

std::string ExpandProgramFilesToken(const std::string& folder, const std::string* registryValue) {
  if (folder.find(kProgramFilesToken) == std::string::npos) return folder;
  std::string expanded = folder;
  if (registryValue) expanded = ReplaceAllText(expanded, kProgramFilesToken, *registryValue);
  // Takes effect when registryValue is null, or when that value itself contains the token;
  // otherwise no token is left to replace.
  return ReplaceAllText(expanded, kProgramFilesToken, kProgramFilesFallback);
}

std::string ExpandProgramFilesToken(const std::string& folder) {
  // Checked here as well, so that a folder without the token costs no registry access.
  if (folder.find(kProgramFilesToken) == std::string::npos) return folder;
  CKvRegistry key;
  std::string value;
  bool bHaveValue = false;
  if (key.SetRoot(HKEY_LOCAL_MACHINE) == KVREG_OK && key.SetSubKey(kCurrentVersionKey) == KVREG_OK &&
      key.OpenReadOnly() == KVREG_OK) {
    bHaveValue = key.ReadString(kProgramFilesValue, value) == KVREG_OK;
    key.Close();
  }
  // Null stands for a key or value that could not be read and selects the fallback folder.
  return ExpandProgramFilesToken(folder, bHaveValue ? &value : nullptr);
}

int ShowExtractOptions(CTarnSfxApp& app, CTarnArchive& archive) {
  CExtractDialog dialog;
  ARCHIVE_HEADER header = {};
  if (archive.ReadArchiveHeader(&header) != 0) {
    app.ShowError(IDS_STARTUP_HEADER_FAILED);
    return 0;
  }
  const sfx_package_text::HeaderTexts texts = sfx_package_text::ReadHeaderTexts(header);
  if (header.dwFlags & AHF_RUN_APPLICATION) {
    dialog.m_bExecuteAllowed = 1;
    dialog.m_strLaunchApp = texts.appName;
  }
  dialog.m_nCleanUpCheck = dialog.m_bExecuteAllowed && (header.dwFlags & AHF_CLEAN_UP) ? 1 : 0;
  dialog.m_bCleanUpAllowed = (header.dwFlags & AHF_CLEAN_UP) ? 1 : 0;
  if (header.dwFlags & AHF_EXTRACT_TO_FOLDER) {
    dialog.m_nFolderChoice = 1;
    dialog.m_strFolder =
        ExpandProgramFilesToken(texts.extractFolder);
  } else {
    dialog.m_nFolderChoice = 0;
    dialog.m_strFolder = app.m_strTempFolder;
  }

  const INT_PTR result = dialog.DoModal();
  if (result != IDC_OPT_EXTRACT_ONLY && result != IDC_OPT_EXECUTE) {
    // Cancel, and a dialog that could not be shown at all (-1): nothing was
    // chosen, so nothing may be extracted.
    return 0;
  }
  const bool bTemp = dialog.m_nFolderChoice == 0;
  app.m_bOptionsShown = 1;
  app.m_bExecute = result == IDC_OPT_EXECUTE ? 1 : 0;
  app.m_bCleanUp = dialog.m_nCleanUpCheck && bTemp ? 1 : 0;
  app.m_strDestination = bTemp ? app.m_strTempFolder : dialog.m_strFolder;
  return 1;
}

#include <algorithm>

#include "archive/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "platform/host_text.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_files.h"
#include "support/fs_helpers.h"

namespace {

// Answers kept per kind of file for the rest of the job.
constexpr int kAnswerAsk = 0;
constexpr int kAnswerOverwriteAll = 1;

}  // namespace

int CSfxWorkThread::ExtractAll() {
  const int start = (m_bOverwriteAll || GetTarnSfxApp().m_cmdLine.m_bSilent) ? kAnswerOverwriteAll
                                                                            : kAnswerAsk;
  int ordinaryAnswer = start;
  int readOnlyAnswer = start;

  CLongFileDescriptor entry(&m_archive);
  m_finder.SetArchive(&m_archive);
  int found = m_finder.FindFirstFileA(nullptr);
  while (found == TARN_OK) {
    if (m_bAbort) return SFX_JOB_ABANDONED;
    // A name that reaches outside the destination marks a hostile archive:
    // refused before anything is asked, deleted or created for it, as the
    // packager refuses to write it (24).
    if (!IsSafeEntryName(m_finder.m_szFoundName)) {
      m_archive.Close();
      return SFX_JOB_OUTPUT_FAILED;
    }
    m_strTargetPath = m_strDestFolder + m_finder.m_szFoundName;

    if (entry.Open(m_finder.m_dwFoundId, m_finder.m_bFoundSub) != TARN_OK) {
      m_archive.Close();
      return SFX_JOB_ENTRY_FAILED;
    }
    if (DecideOverwrite(m_strTargetPath, ordinaryAnswer, readOnlyAnswer)) {
      CreateTargetFolders(m_strTargetPath);
      RecordExtractedFile(m_strTargetPath);
      int r = m_packager.ExtractFileFromArchive(&entry, m_strTargetPath.c_str());
      if (r != TARN_OK) {
        entry.Close();
        m_archive.Close();
        if (r == TARN_ERR_ABORTED) return SFX_JOB_ABANDONED;
        if (r == TARN_ERR_OUTPUT_CREATE) return SFX_JOB_OUTPUT_FAILED;
        return SFX_JOB_READ_FAILED;
      }
    }
    entry.Close();
    m_dwProgressBase += m_finder.m_dwFoundSize;
    found = m_finder.FindNextFileA();
  }
  return m_bAbort ? SFX_JOB_ABANDONED : 0;
}

void CSfxWorkThread::CreateTargetFolders(const std::string& targetPath) {
  // Note each folder below the destination that is missing now, from the
  // outermost in, so that the clean-up can remove exactly these.
  std::vector<std::string> missing;
  std::size_t pos = m_strDestFolder.size();
  // By character: a double-byte character of the code page may end in 0x5C.
  while ((pos = tarn::platform::FindPathSeparator(targetPath, pos)) != std::string::npos) {
    std::string folder = targetPath.substr(0, pos + 1);
    if (sfx_worker_files::KindOf(folder) == sfx_worker_files::PathKind::Missing) {
      missing.push_back(folder);
    }
    ++pos;
  }
  std::vector<char> path(targetPath.begin(), targetPath.end());
  path.push_back('\0');
  CreateDirectoryPath(path.data());  // a failure shows up as 24 when the file is written
  for (const std::string& folder : missing) {
    if (sfx_worker_files::KindOf(folder) == sfx_worker_files::PathKind::Folder &&
        std::find(m_createdFolders.begin(), m_createdFolders.end(), folder) == m_createdFolders.end()) {
      m_createdFolders.push_back(folder);
    }
  }
}

void CSfxWorkThread::RecordExtractedFile(const std::string& targetPath) {
  if (std::find(m_extractedFiles.begin(), m_extractedFiles.end(), targetPath) == m_extractedFiles.end()) {
    m_extractedFiles.push_back(targetPath);
  }
}

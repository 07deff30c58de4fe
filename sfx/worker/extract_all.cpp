#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "packager/entry_list.h"
#include "packager/solid_reader.h"
#include "platform/fs.h"
#include "platform/host_text.h"
#include "sfx/worker/package_text.h"
#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_files.h"
#include "sfx/worker/worker_texts.h"
#include "support/entry_name_rules.h"
#include "support/fs_helpers.h"

namespace {

// Answers kept per kind of file for the rest of the job.
constexpr int kAnswerAsk = 0;
constexpr int kAnswerOverwriteAll = 1;

// The job's result for an entry whose name cannot be extracted as stored:
// a name that reaches outside the destination, or whose bytes are no text of
// the package's code page, is an output refused (3); a device or stream
// name, a control character or an empty folder name is a damaged entry (4),
// nothing the user's disk could change.
int RefusedNameResult(const char* stored, unsigned codePage, std::string* name) {
  if (!sfx_package_text::EntryName(stored, codePage, name)) return SFX_JOB_OUTPUT_FAILED;
  if (!IsSafeEntryName(name->c_str())) return SFX_JOB_OUTPUT_FAILED;
  return EntryNameProblem(name->c_str(), EntryNameUse::Extract) ? SFX_JOB_ENTRY_FAILED : 0;
}

// The folder part of a path, without its last separator.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(0, cut);
}

}  // namespace

namespace fs = tarn::platform;

int CSfxWorkThread::FailOutput(const std::string& path, bool isFolder, fs::SystemFailure why) {
  m_outputFailure.path = path;
  m_outputFailure.isFolder = isFolder ? 1 : 0;
  m_outputFailure.reason = static_cast<uint32_t>(why.kind);
  m_outputFailure.code = why.code;
  return SFX_JOB_OUTPUT_FAILED;
}

int CSfxWorkThread::ExtractAll() {
  // Entries of solid groups come from their group's reader; in the
  // archive's order each group is decoded once, front to back.
  std::unique_ptr<SolidReader> solid;
  if (m_archive->HasSolidGroups()) {
    solid = std::make_unique<SolidReader>(*m_archive, SolidGroupsOf(*m_archive));
    // Decoding the next chunks while this thread creates and writes files;
    // without a second thread the same reader decodes in turn.
    solid->SetStopFlag(&m_bAbort);
    solid->StartAhead();
    m_packager.SetSolidReader(solid.get());
  }
  const int result = ExtractEntries();
  m_packager.SetSolidReader(nullptr);
  // First: the packager lets go of the folders it held open.
  m_packager.SetStagingFolder(nullptr);
  if (!m_strStaging.empty()) {
    // Empty unless a temporary file could not be deleted.
    fs::RemoveFolder(m_strStaging.c_str());
    m_strStaging.clear();
  }
  return result;
}

void CSfxWorkThread::CreateStagingFolder() {
  // Temporary files go to a folder of their own: creating a new name in a
  // crowded folder is costly under some hosts, renaming into it is not.
  constexpr unsigned kTries = 8;
  for (unsigned i = 0; i < kTries; ++i) {
    // to_chars, not a printf: the stub links no printf engine.
    char pid[12];
    const auto end = std::to_chars(pid, pid + sizeof(pid), GetCurrentProcessId(), 16).ptr;
    const std::string folder = m_strDestFolder + "~tk" + std::string(pid, end) + "." + std::to_string(i) + "\\";
    if (fs::CreateFolder(folder.c_str(), nullptr) == fs::CreateFolderResult::Created) {
      m_strStaging = folder;
      m_packager.SetStagingFolder(folder.c_str());
      return;
    }
  }
}

int CSfxWorkThread::ExtractEntries() {
  const int start = (m_bOverwriteAll || m_settings.silent) ? kAnswerOverwriteAll
                                                                            : kAnswerAsk;
  int ordinaryAnswer = start;
  int readOnlyAnswer = start;

  CLongFileDescriptor entry(m_archive);
  // Listed in full before the job started: no entry is left out for a read
  // that failed on the way.
  const std::vector<ListedEntry>& entries = m_entries->Entries();
  if (!entries.empty()) {
    // The destination itself; what it holds below is checked and made per
    // folder, once each.
    CreateDirectoryPath(m_strDestFolder.c_str());
    m_folders.Reset(m_strDestFolder);
    if (DestinationIsTempFolder()) m_folders.SetDestinationPrivate();
    // The job ends by confirming the last batch (below).
    m_folders.CheckPerBatch();
    CreateStagingFolder();
  }
  for (const ListedEntry& listed : entries) {
    // Empty files have no block to wait before.
    WaitAtRunGate();
    if (m_bAbort) return SFX_JOB_ABANDONED;
    // A refused name is refused before anything is asked, replaced or
    // created for it.
    const char* stored = m_entries->NameOf(listed);
    std::string name;
    if (const int refused = RefusedNameResult(stored, m_nCodePage, &name)) {
      m_archive->Close();
      if (refused != SFX_JOB_OUTPUT_FAILED) return refused;
      return FailOutput(stored, false, {fs::SystemFailureKind::kNameRefused, 0});
    }
    m_strTargetPath = m_strDestFolder + name;

    if (const int opened = entry.Open(listed.id, listed.sub); opened != TARN_OK) {
      tarn::Status failure = m_archive->LastStatus().Code() == opened ? m_archive->LastStatus()
                                                                     : tarn::Status::Failure(opened, nullptr, nullptr);
      KeepLibraryFailure(m_outputFailure, opened, failure.WithEntry(stored), name);
      m_archive->Close();
      return SFX_JOB_ENTRY_FAILED;
    }
    // A link or a file where a folder belongs refuses the entry (24).
    bool newFolder = false;
    if (m_folders.PrepareFolders(m_strTargetPath, &newFolder) != nullptr) {
      const fs::SystemFailure why = fs::LastSystemFailure();
      entry.Close();
      m_archive->Close();
      return FailOutput(FolderOf(m_strTargetPath), true, why);
    }
    // In a folder this run created nothing can be in the way.
    bool existed = false;
    if (newFolder || DecideOverwrite(m_strTargetPath, ordinaryAnswer, readOnlyAnswer, existed)) {
      // Clean-up removes only what this run brought: a file that was there
      // before (in any case of its name) is the user's, even when replaced.
      if (!existed) RecordExtractedFile(m_strTargetPath);
      int r = m_packager.ExtractFileFromArchive(&entry, m_strTargetPath.c_str());
      if (r != TARN_OK) {
        entry.Close();
        m_archive->Close();
        if (r == TARN_ERR_ABORTED) return SFX_JOB_ABANDONED;
        // The destination's failures are output failures, named with the
        // system's reason; a full disk is not a damaged archive.
        if (r == TARN_ERR_PATH_TOO_LONG)
          return FailOutput(m_strTargetPath, false, {fs::SystemFailureKind::kPathTooLong, 0});
        if (r == TARN_ERR_OUTPUT_CREATE || r == TARN_ERR_WRITE)
          return FailOutput(m_strTargetPath, false, m_packager.GetSystemFailure());
        KeepLibraryFailure(m_outputFailure, r, m_packager.LastStatus(), name);
        return SFX_JOB_READ_FAILED;
      }
    }
    entry.Close();
    m_dwProgressBase += listed.size;
  }
  if (m_bAbort) return SFX_JOB_ABANDONED;
  // The last folder's files went in unchecked since its first: a folder
  // moved meanwhile took them along.
  if (!m_folders.ConfirmFolderInUse()) {
    m_archive->Close();
    return SFX_JOB_OUTPUT_FAILED;
  }
  return 0;
}

bool CSfxWorkThread::IsRecordedFile(const std::string& targetPath) const {
  return m_extractedSet.count(sfx_worker_files::FoldedPath(targetPath)) != 0;
}

void CSfxWorkThread::RecordExtractedFile(const std::string& targetPath) {
  if (m_extractedSet.insert(sfx_worker_files::FoldedPath(targetPath)).second) m_extractedFiles.push_back(targetPath);
}

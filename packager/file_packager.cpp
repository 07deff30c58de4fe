#include "packager/file_packager.h"
#include "packager/stored_file_facts.h"

#include <charconv>
#include <cstring>
#include <string>

#include "archive/result_codes.h"
#include "packager/block_pipeline.h"
#include "platform/fs.h"
#include "platform/host_text.h"
#include "platform/tick.h"
#include "support/entry_name_rules.h"
#include "support/fs_helpers.h"

namespace fs = tarn::platform;

namespace {

uint64_t Join(const TARN_FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }
TARN_FILETIME Split(uint64_t t) {
  return TARN_FILETIME{static_cast<uint32_t>(t & 0xFFFFFFFFu), static_cast<uint32_t>(t >> 32)};
}

// Entry names keep backslashes for subfolders, whatever the host uses.
std::string ToEntryName(const char* text) {
  std::string name(text);
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

}  // namespace

CFilePackager::CFilePackager() : m_pPipeline(nullptr) { InitData(); }

CFilePackager::CFilePackager(CTarnArchive* archive) : m_pPipeline(nullptr) {
  InitData();
  if (archive && archive->IsOpen()) m_pArchive = archive;
}

// The status mutex is a member and goes with the object; the file entry's
// destructor closes an entry that was left open.
CFilePackager::~CFilePackager() = default;

void CFilePackager::InitData() {
  m_pArchive = nullptr;
  m_bAbort = 0;
  m_bNotify = 0;
  m_hNotifyWindow = nullptr;
  m_uNotifyMessage = 0;
  m_nNotifyInterval = 0;
  m_nNotifyCounter = 0;
  m_hNotifyEvent = nullptr;
  m_pNotifyCallback = nullptr;
  m_pNotifyContext = nullptr;
  m_szRefusal = nullptr;
  m_bPostUnread = 0;
  m_bPosted = false;
  m_dwLastPost = 0;
  m_dwStatusTotal = 0;
  m_dwStatusRemaining = 0;
  std::memset(m_szStatusPath, 0, sizeof(m_szStatusPath));
  std::memset(&m_fileData, 0, sizeof(m_fileData));
}

int CFilePackager::SetArchive(CTarnArchive* archive) {
  if (!archive) return TARN_ERR_OPEN;
  if (!archive->IsOpen()) return TARN_ERR_NOT_OPEN;
  m_pArchive = archive;
  return TARN_OK;
}

// ---- notification ----------------------------------------------------------

int CFilePackager::SetAsyncNotify(NotifyWindow window, unsigned int message, int interval) {
  m_hNotifyWindow = window;
  m_uNotifyMessage = message;
  m_nNotifyInterval = interval;
  m_hNotifyEvent = nullptr;
  m_pNotifyCallback = nullptr;
  m_pNotifyContext = nullptr;
  m_bNotify = 1;
  m_nNotifyCounter = 0;
  m_bPosted = false;
  return TARN_OK;
}

int CFilePackager::SetAsyncNotify(void* event, int interval) {
  m_hNotifyEvent = event;
  m_nNotifyInterval = interval;
  m_hNotifyWindow = nullptr;
  m_uNotifyMessage = 0;
  m_pNotifyCallback = nullptr;
  m_pNotifyContext = nullptr;
  m_bNotify = 1;
  m_nNotifyCounter = 0;
  return TARN_OK;
}

int CFilePackager::SetNotifyCallback(PackagerNotifyCallback callback, void* context, int interval) {
  StopNotification();
  m_pNotifyCallback = callback;
  m_pNotifyContext = context;
  m_nNotifyInterval = interval;
  m_bNotify = 1;
  return TARN_OK;
}

int CFilePackager::StopNotification() {
  m_bNotify = 0;
  m_hNotifyWindow = nullptr;
  m_uNotifyMessage = 0;
  m_nNotifyInterval = 0;
  m_hNotifyEvent = nullptr;
  m_pNotifyCallback = nullptr;
  m_pNotifyContext = nullptr;
  m_nNotifyCounter = 0;
  return TARN_OK;
}

void CFilePackager::SendNotify(int periodic) {
  if (!m_bNotify) return;
  ++m_nNotifyCounter;
  if (periodic && m_nNotifyCounter < m_nNotifyInterval) return;
  if (m_hNotifyWindow) {
    PostCoalesced();
  } else if (m_hNotifyEvent) {
    fs::SignalNativeEvent(m_hNotifyEvent);
  } else if (m_pNotifyCallback) {
    m_pNotifyCallback(m_pNotifyContext);
  }
  if (periodic) m_nNotifyCounter = 0;
}

// A posted message carries nothing and the window reads the status itself:
// while one is still unread (no status read since it was posted) another
// would only repeat it, and each post costs the receiver a wake-up and a
// repaint. So a window hears at most kPostsPerSecond times a second, and
// one that does not read the status is posted to again after a while.
void CFilePackager::PostCoalesced() {
  const uint32_t now = fs::TickCount();
  const uint32_t gap = m_bPostUnread.load() ? kRepostAfterMs : 1000 / kPostsPerSecond;
  if (m_bPosted && now - m_dwLastPost < gap) return;
  m_bPosted = true;
  m_bPostUnread = 1;
  m_dwLastPost = now;
  fs::PostNotifyMessage(m_hNotifyWindow, m_uNotifyMessage);
}

void CFilePackager::BeginFileStatus(const char* path, uint32_t size) {
  {
    fs::MutexLock hold(m_statusMutex);
    std::memset(m_szStatusPath, 0, sizeof(m_szStatusPath));
    std::strncpy(m_szStatusPath, path, PACKAGER_PATH_MAX);
    m_dwStatusTotal = size;
    m_dwStatusRemaining = size;
  }
  // Outside the lock: a callback target reads the status straight back.
  SendNotify(0);
}

int CFilePackager::GetCurrentFileStatus(unsigned long& total, unsigned long& remaining, char* path) {
  fs::MutexLock hold(m_statusMutex);
  m_bPostUnread = 0;
  total = m_dwStatusTotal;
  remaining = m_dwStatusRemaining;
  if (path) std::memcpy(path, m_szStatusPath, sizeof(m_szStatusPath));
  return TARN_OK;
}

void CFilePackager::AbortOperation() { m_bAbort = 1; }

// ---- extraction ----------------------------------------------------------

namespace {

// Decoded blocks are gathered up to this size before one write: fewer
// system calls for large files, one write for most small ones.
constexpr size_t kWriteGatherSize = 256 * 1024;
// Names tried for the temporary file before giving up.
constexpr int kTemporaryNameTries = 16;

std::atomic<uint32_t> g_temporaryCounter{0};

// A short name, so that the temporary path is hardly longer than the
// target's.
std::string TemporaryName() {
  // to_chars, not a printf: the stub links no printf engine.
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof(digits), g_temporaryCounter++ & 0xFFFFFu, 16).ptr;
  return "~tk" + std::string(digits, end) + ".tmp";
}

// The length of path's folder part, its last separator included; 0 for a
// bare name. By character: the second byte of a double-byte character may
// be 0x5C.
size_t FolderPartLength(const char* path) {
  const size_t last = fs::FindLastPathSeparator(path);
  return last == std::string::npos ? 0 : last + 1;
}

}  // namespace

// In the staging folder or else in the target's own folder, so that the
// rename stays on one volume. Both are held open: the file is made by its
// name alone, without the system walking every folder of the path.
fs::FileHandle CFilePackager::CreateTemporaryFor(const char* path, std::string& temporary) {
  const uint32_t attributes = m_fileData.dwFileAttributes;
  const std::string folder = m_strStaging.empty() ? std::string(path, FolderPartLength(path)) : m_strStaging;
  CHeldFolder& holder = m_strStaging.empty() ? m_targetFolder : m_stagingFolder;
  const fs::FolderHandle held = folder.empty() ? fs::kInvalidFolder : holder.Hold(folder);
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const std::string name = TemporaryName();
    temporary = folder + name;
    // No second try by path in a held folder: the folder verified before
    // may have gone and a link stand at its path since.
    const fs::FileHandle h = held == fs::kInvalidFolder ? fs::CreateNewFile(temporary.c_str(), attributes)
                                                        : fs::CreateNewFileIn(held, name.c_str(), attributes);
    if (h != fs::kInvalidFile) return h;
    // Only a name that is taken is worth another try.
    if (fs::GetPathKind(temporary.c_str()) == fs::PathKind::Missing) break;
  }
  temporary.clear();
  return fs::kInvalidFile;
}

// By name in the held folders when both are open; the full paths are the
// fallback (a read-only file in the way, a name the host's rules change).
bool CFilePackager::CommitOutput(fs::FileHandle output, const std::string& temporary, const char* path) {
  const size_t cut = FolderPartLength(path);
  const size_t temporaryCut = FolderPartLength(temporary.c_str());
  if (cut > 0 && temporaryCut > 0) {
    const fs::FolderHandle to = m_targetFolder.Hold(std::string(path, cut));
    const fs::FolderHandle from = m_strStaging.empty() ? to : m_stagingFolder.Hold(m_strStaging);
    if (to != fs::kInvalidFolder && from != fs::kInvalidFolder) {
      if (fs::CommitNewFileIn(output, from, temporary.c_str() + temporaryCut, to, path + cut)) return true;
      return fs::ReplaceWithFile(temporary.c_str(), path);
    }
  }
  return fs::CommitNewFile(output, temporary.c_str(), path);
}

int CFilePackager::FinishAbortedExtraction(fs::FileHandle output, const char* path) {
  m_bAbort = 0;
  DiscardOutput(output, path);
  return TARN_ERR_ABORTED;
}

void CFilePackager::DiscardOutput(fs::FileHandle output, const char* temporary) {
  fs::CloseFileHandle(output);
  fs::SetPathAttributes(temporary, fs::FS_ATTRIBUTE_NORMAL);
  fs::DeleteFilePath(temporary);
}

bool CFilePackager::FlushGathered(fs::FileHandle output, size_t& gathered) {
  uint32_t written = 0;
  const uint32_t n = static_cast<uint32_t>(gathered);
  gathered = 0;
  return n == 0 || (fs::WriteFileHandle(output, m_writeGather.data(), n, &written) && written == n);
}

// The file is written under a temporary name beside the target and renamed
// over it when complete: an existing file (or a hard link to one elsewhere)
// is replaced, never written into, and a failed or killed extraction leaves
// no short file under the final name.
int CFilePackager::ExtractFileFromArchive(CLongFileDescriptor* entry, const char* path) {
  m_szRefusal = nullptr;
  if (!m_pArchive) return TARN_ERR_OPEN;
  if (!m_pArchive->IsOpen()) return TARN_ERR_NOT_OPEN;
  if (!path || !entry) return TARN_ERR_NULL_POINTER;
  // The status keeps 255 characters: a longer path is refused, not cut.
  if (std::strlen(path) > PACKAGER_PATH_MAX) return TARN_ERR_PATH_TOO_LONG;
  // The record comes first so that a closed entry creates no file.
  int result = entry->GetFileInfo(&m_fileData);
  if (result != TARN_OK) return result;
  // A name that reaches outside its folder marks a hostile archive, whoever
  // built the path: nothing is written for it.
  if (!IsSafeEntryName(m_fileData.szFileName)) return TARN_ERR_OUTPUT_CREATE;

  std::string temporary;
  fs::FileHandle output = CreateTemporaryFor(path, temporary);
  if (output == fs::kInvalidFile) return TARN_ERR_OUTPUT_CREATE;
  const char* part = temporary.c_str();
  if (m_writeGather.size() < kWriteGatherSize) m_writeGather.resize(kWriteGatherSize);

  BeginFileStatus(path, m_fileData.dwFileSize);

  size_t gathered = 0;
  while (m_dwStatusRemaining != 0) {
    if (m_bAbort) return FinishAbortedExtraction(output, part);
    if (kWriteGatherSize - gathered < PACKAGER_TRANSFER_SIZE && !FlushGathered(output, gathered)) {
      DiscardOutput(output, part);
      return TARN_ERR_WRITE;
    }
    uint32_t n = 0;
    result = entry->ReadCompressedBlock(m_writeGather.data() + gathered, PACKAGER_TRANSFER_SIZE, n);
    if (result != TARN_OK) {
      DiscardOutput(output, part);
      return result;
    }
    gathered += n;
    if (n > m_dwStatusRemaining) {
      m_dwStatusRemaining = 0;
      DiscardOutput(output, part);
      return TARN_ERR_TOO_LONG;
    }
    m_dwStatusRemaining -= n;
    SendNotify(1);
  }
  if (!FlushGathered(output, gathered)) {
    DiscardOutput(output, part);
    return TARN_ERR_WRITE;
  }
  if (m_bAbort) return FinishAbortedExtraction(output, part);

  fs::FileTimes times;
  times.creation = Join(m_fileData.ftCreationTime);
  times.lastAccess = Join(m_fileData.ftLastAccessTime);
  times.lastWrite = Join(m_fileData.ftLastWriteTime);
  fs::SetHandleTimes(output, times);
  if (!CommitOutput(output, temporary, path)) {
    DiscardOutput(fs::kInvalidFile, part);
    return TARN_ERR_OUTPUT_CREATE;
  }
  return TARN_OK;
}

const char* CFilePackager::GetRefusalReason() const { return m_szRefusal; }

void CFilePackager::SetStagingFolder(const char* folder) {
  m_stagingFolder.Release();
  m_targetFolder.Release();
  m_strStaging = folder ? folder : "";
  if (!m_strStaging.empty() && !fs::EndsWithPathSeparator(m_strStaging)) m_strStaging += fs::PathSeparator();
}

void CFilePackager::StartDestination(const std::string& destination) {
  // The folder itself may be missing or a link the caller chose; what lies
  // below it is checked component by component.
  CreateDirectoryPath(destination.c_str());
  m_folders.Reset(destination);
  // Folders held open from before are looked up afresh too.
  m_targetFolder.Release();
  m_stagingFolder.Release();
}

int CFilePackager::ExtractIntoFolder(const char* folder) { return ExtractIntoFolder(folder, nullptr); }

int CFilePackager::ExtractIntoFolder(const char* folder, const char* hostName) {
  LONG_FILE_DATA record;
  m_file.GetFileInfo(&record);
  const char* name = hostName ? hostName : record.szFileName;
  int result = TARN_OK;
  const char* refusal = EntryNameProblem(name, EntryNameUse::Extract);
  if (refusal == nullptr && !IsSafeEntryName(name))
    refusal = "reaches outside the destination folder";
  if (refusal != nullptr) {
    result = TARN_ERR_OUTPUT_CREATE;
  } else {
    const std::string path = JoinEntryPath(folder, name);
    if (path.size() > PACKAGER_PATH_MAX) {
      result = TARN_ERR_PATH_TOO_LONG;
    } else {
      std::string destination = folder;
      if (!destination.empty() && !fs::EndsWithPathSeparator(destination)) destination += fs::PathSeparator();
      const bool known = m_folders.Destination() == destination;
      if (!known) StartDestination(destination);
      refusal = m_folders.PrepareFolders(path);
      result = refusal ? TARN_ERR_OUTPUT_CREATE : ExtractFileFromArchive(&m_file, path.c_str());
      if (result == TARN_ERR_OUTPUT_CREATE && refusal == nullptr && known) {
        // The folders seen before may have gone since: look again, once.
        StartDestination(destination);
        refusal = m_folders.PrepareFolders(path);
        if (refusal == nullptr) result = ExtractFileFromArchive(&m_file, path.c_str());
      }
    }
  }
  m_file.Close();
  if (refusal != nullptr) m_szRefusal = refusal;
  return result;
}

// Finds the first entry matching name and opens it in m_file.
int CFilePackager::OpenEntryByName(const char* name) {
  if (m_file.IsOpen()) return TARN_ERR_ALREADY_OPEN;
  if (!m_pArchive) return TARN_ERR_OPEN;
  m_file.SetArchive(m_pArchive);
  m_search.SetArchive(m_pArchive);
  int result = m_search.FindFirstFileA(name);
  if (result != TARN_OK) return result;
  return m_file.Open(m_search.m_dwFoundId, m_search.m_bFoundSub);
}

int CFilePackager::ExtractFileFromArchive(const char* name, const char* folder) {
  m_szRefusal = nullptr;
  if (!folder) return TARN_ERR_NULL_POINTER;
  int result = OpenEntryByName(name);
  if (result != TARN_OK) return result;
  return ExtractIntoFolder(folder);
}

int CFilePackager::ExtractFileFromArchive(unsigned long id, unsigned char sub, const char* folder) {
  return ExtractFileFromArchive(id, sub, folder, nullptr);
}

int CFilePackager::ExtractFileFromArchive(unsigned long id, unsigned char sub, const char* folder,
                                          const char* hostName) {
  m_szRefusal = nullptr;
  if (!folder) return TARN_ERR_NULL_POINTER;
  if (m_file.IsOpen()) return TARN_ERR_DESCRIPTOR_OPEN;
  if (!m_pArchive) return TARN_ERR_OPEN;
  m_file.SetArchive(m_pArchive);
  if constexpr (sizeof(unsigned long) > sizeof(uint32_t)) {
    if (id > 0xFFFFFFFFul) return TARN_ERR_NO_DESCRIPTOR;
  }
  int result = m_file.Open(static_cast<uint32_t>(id), sub);
  if (result != TARN_OK) return result;
  return ExtractIntoFolder(folder, hostName);
}

int CFilePackager::DeleteFileA(const char* name) {
  int result = OpenEntryByName(name);
  if (result != TARN_OK) return result;
  return m_file.Delete();
}

int CFilePackager::GetTotalFileDataSize(int64_t& total) {
  if (!m_pArchive) return TARN_ERR_OPEN;
  if (!m_pArchive->IsOpen()) return TARN_ERR_NOT_OPEN;
  total = 0;
  m_search.SetArchive(m_pArchive);
  int result = m_search.FindFirstFileA(nullptr);
  while (result == TARN_OK) {
    if (m_bAbort) {
      m_bAbort = 0;
      return TARN_ERR_ABORTED;
    }
    total += m_search.m_dwFoundSize;
    result = m_search.FindNextFileA();
  }
  if (m_bAbort) {
    m_bAbort = 0;
    return TARN_ERR_ABORTED;
  }
  return result == TARN_ERR_NO_MORE_ENTRIES ? TARN_OK : result;
}

// ---- adding ----------------------------------------------------------------

int CFilePackager::AddFile(const char* path, const char* base) {
  if (!path) return TARN_ERR_NULL_POINTER;
  std::string prefix = base ? base : "";
  // No base names the entry by the file's own name: a lone separator would
  // make every absolute POSIX path "relative" to the root.
  const bool noBase = prefix.empty();
  if (noBase || !fs::IsPathSeparator(prefix.back())) prefix += fs::PathSeparator();
  const char* name = nullptr;
  if (!noBase && fs::PathStartsWith(path, prefix.c_str())) {
    name = path + prefix.size();
  } else {
    name = path;
    for (const char* p = path; *p; ++p)
      if (fs::IsPathSeparator(*p)) name = p + 1;
  }
  return WriteFileToArchive(path, ToEntryName(name).c_str());
}

int CFilePackager::WriteFileToArchive(const char* path, const char* name) {
  if (!m_pArchive) return TARN_ERR_OPEN;
  if (!m_pArchive->IsOpen()) return TARN_ERR_NOT_OPEN;
  if (!path || !name) return TARN_ERR_NULL_POINTER;
  if (m_pPipeline) return WriteFromPipeline(path, name);

  fs::FileHandle source =
      fs::OpenFileHandle(path, fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting, fs::FILE_SHARE_READ_ACCESS);
  if (source == fs::kInvalidFile) return TARN_ERR_SOURCE_OPEN;
  // dwFileSize is 32 bits: a file of 4 GiB or more cannot be recorded.
  uint64_t size = 0;
  fs::GetHandleSize(source, size);
  if (size > 0xFFFFFFFFull) {
    fs::CloseFileHandle(source);
    return TARN_ERR_BAD_ARGUMENT;
  }
  m_file.SetArchive(m_pArchive);
  int result = m_file.Create(name);
  if (result != TARN_OK) {
    fs::CloseFileHandle(source);
    return result;
  }
  m_file.GetFileInfo(&m_fileData);
  m_fileData.dwFileAttributes = fs::GetPathAttributes(path);
  fs::FileTimes times;
  if (fs::GetHandleTimes(source, times)) {
    m_fileData.ftCreationTime = Split(times.creation);
    m_fileData.ftLastAccessTime = Split(times.lastAccess);
    m_fileData.ftLastWriteTime = Split(times.lastWrite);
  }
  m_fileData.dwFileSize = static_cast<uint32_t>(size);
  NormaliseStoredFacts(m_fileData, m_qwLatestStoredTime);
  m_file.SetFileInfo(&m_fileData);

  BeginFileStatus(path, m_fileData.dwFileSize);
  while (m_dwStatusRemaining != 0) {
    if (m_bAbort) break;
    const uint32_t n = m_dwStatusRemaining < PACKAGER_ADD_BLOCK_SIZE ? m_dwStatusRemaining.load()
                                                                     : PACKAGER_ADD_BLOCK_SIZE;
    uint32_t got = 0;
    if (!fs::ReadFileHandle(source, m_abTransfer, n, &got) || got != n) {
      m_file.Close();
      fs::CloseFileHandle(source);
      return TARN_ERR_READ;
    }
    result = m_file.WriteCompressedBlock(m_abTransfer, n);
    if (result != TARN_OK) {
      m_file.Close();
      fs::CloseFileHandle(source);
      return result;
    }
    m_dwStatusRemaining -= n;
    SendNotify(1);
  }
  fs::CloseFileHandle(source);
  if (m_bAbort) {
    m_bAbort = 0;
    m_file.Delete();
    return TARN_ERR_ABORTED;
  }
  m_file.Close();
  return TARN_OK;
}

int CFilePackager::WriteFromPipeline(const char* path, const char* name) {
  PreparedFile facts;
  int result = m_pPipeline->NextFile(path, facts);
  if (result != TARN_OK) return result;
  if (facts.qwSize > 0xFFFFFFFFull) return TARN_ERR_BAD_ARGUMENT;
  m_file.SetArchive(m_pArchive);
  result = m_file.Create(name);
  if (result != TARN_OK) return result;
  m_file.GetFileInfo(&m_fileData);
  m_fileData.dwFileAttributes = facts.dwAttributes;
  m_fileData.ftCreationTime = facts.ftCreation;
  m_fileData.ftLastAccessTime = facts.ftLastAccess;
  m_fileData.ftLastWriteTime = facts.ftLastWrite;
  m_fileData.dwFileSize = static_cast<uint32_t>(facts.qwSize);
  NormaliseStoredFacts(m_fileData, m_qwLatestStoredTime);
  m_file.SetFileInfo(&m_fileData);

  BeginFileStatus(path, m_fileData.dwFileSize);
  PreparedBlock block;
  while (m_dwStatusRemaining != 0) {
    if (m_bAbort) break;
    result = m_pPipeline->NextBlock(block);
    if (result == TARN_OK)
      result = m_file.WritePreparedBlock(block.dwCompressed, block.bytes.data(),
                                         static_cast<uint32_t>(block.bytes.size()), block.dwChecksum);
    if (result != TARN_OK) {
      m_pPipeline->SkipRestOfFile();
      m_file.Close();
      return result;
    }
    m_dwStatusRemaining -= block.dwSourceLength;
    SendNotify(1);
  }
  if (m_bAbort) {
    m_bAbort = 0;
    m_pPipeline->SkipRestOfFile();
    m_file.Delete();
    return TARN_ERR_ABORTED;
  }
  m_file.Close();
  return TARN_OK;
}

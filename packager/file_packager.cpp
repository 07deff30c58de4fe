#include "packager/file_packager.h"

#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "archive/format/result_codes.h"
#include "packager/block_decode_pool.h"
#include "packager/block_pipeline.h"
#include "packager/extraction_output.h"
#include "packager/solid_reader.h"
#include "platform/fs.h"
#include "platform/system_failure.h"
#include "platform/host_text.h"
#include "platform/tick.h"
#include "support/entry_name_rules.h"
#include "support/fs_helpers.h"

namespace fs = tarn::platform;

namespace {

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
// Files from this size on are decoded on the decode pool when one is set.
constexpr uint32_t kDecodeOnPoolSize = 1024 * 1024;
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
// name alone, without the system walking every folder of the path. Below
// the destination of the folders in use, the target's folder is the one
// they hold and verify, never looked up by its path.
fs::FileHandle CFilePackager::CreateTemporaryFor(const char* path, std::string& temporary) {
  const uint32_t attributes = m_fileData.dwFileAttributes;
  const std::string folder = m_strStaging.empty() ? std::string(path, FolderPartLength(path)) : m_strStaging;
  fs::FolderHandle& held = m_temporaryFolder;
  held = fs::kInvalidFolder;
  if (m_strStaging.empty() && m_pFolders->Covers(path)) {
    held = m_pFolders->HeldFolderToWriteIn(path);
    if (held == fs::kInvalidFolder) return fs::kInvalidFile;
  } else if (!folder.empty()) {
    COpenTargetFolder& holder = m_strStaging.empty() ? m_targetFolder : m_stagingFolder;
    held = holder.Hold(folder);
  }
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const std::string name = TemporaryName();
    temporary = folder + name;
    // No second try by path in a held folder: the folder verified before
    // may have gone and a link stand at its path since.
    const fs::FileHandle h = held == fs::kInvalidFolder ? fs::CreateNewFile(temporary.c_str(), attributes)
                                                        : fs::CreateNewFileIn(held, name.c_str(), attributes);
    if (h != fs::kInvalidFile) return h;
    m_systemFailure = fs::LastSystemFailure();
    // Only a name that is taken is worth another try.
    if (fs::GetPathKind(temporary.c_str()) == fs::PathKind::Missing) break;
  }
  temporary.clear();
  return fs::kInvalidFile;
}

// By name in the held folders when both are open; outside the folders in
// use the full paths are the fallback (a read-only file in the way, a name
// the host's rules change).
bool CFilePackager::CommitOutput(fs::FileHandle output, const std::string& temporary, const char* path) {
  const size_t cut = FolderPartLength(path);
  const size_t temporaryCut = FolderPartLength(temporary.c_str());
  if (m_pFolders->Covers(path)) {
    std::string name;
    const fs::FolderHandle to = m_pFolders->HeldFolderOf(path, &name);
    const fs::FolderHandle from = m_strStaging.empty() ? to : m_stagingFolder.Hold(m_strStaging);
    if (to == fs::kInvalidFolder || from == fs::kInvalidFolder || temporaryCut == 0) {
      fs::CloseFileHandle(output);
      return false;
    }
    return fs::CommitNewFileIn(output, from, temporary.c_str() + temporaryCut, to, name.c_str());
  }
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
  return Fail(TARN_ERR_ABORTED, m_szStatusPath, "extraction was aborted");
}

// Through the folder it was made in when that is held: its path may lead
// elsewhere by now.
void CFilePackager::DiscardOutput(fs::FileHandle output, const char* temporary) {
  fs::CloseFileHandle(output);
  if (m_temporaryFolder != fs::kInvalidFolder) {
    fs::DeleteFileIn(m_temporaryFolder, temporary + FolderPartLength(temporary));
    return;
  }
  fs::SetPathAttributes(temporary, fs::FS_ATTRIBUTE_NORMAL);
  fs::DeleteFilePath(temporary);
}

bool CFilePackager::FlushGathered(fs::FileHandle output, size_t& gathered) {
  const uint32_t n = static_cast<uint32_t>(gathered);
  gathered = 0;
  return n == 0 || WriteOutput(output, m_writeGather.data(), n);
}

bool CFilePackager::WriteOutput(fs::FileHandle output, const void* bytes, uint32_t length) {
  uint32_t written = 0;
  if (!fs::WriteFileHandle(output, bytes, length, &written)) {
    m_systemFailure = fs::LastSystemFailure();
    return false;
  }
  if (written == length) return true;
  // A write that stops short without an error has run out of room.
  m_systemFailure = {fs::SystemFailureKind::kDiskFull, 0};
  return false;
}

namespace {

// Why a block of the entry being extracted could not be had.
// Data that does not end where the entry's record says: damage to the entry.
tarn::Status EntryDamage(const char* path, const char* entry, const char* what) {
  return tarn::Status::Failure(TARN_ERR_TOO_LONG, path, what).WithEntry(entry);
}

// The archive's failure gives its facts (a missing volume, the system's
// error); the entry is the one being extracted.
tarn::Status ExtractionFailure(int result, const char* path, const char* entry, const tarn::Status& archive) {
  tarn::Status failure;
  if (result == TARN_ERR_BAD_BLOCK || result == TARN_ERR_DECODE) {
    failure = tarn::Status::Failure(result, path, "a block of the entry is damaged (its frame, data or checksum)");
  } else if (result == TARN_ERR_NO_SCRATCH) {
    failure = tarn::Status::Failure(result, path, "out of memory for a block of the entry");
  } else {
    failure = tarn::Status::Failure(result, path, "cannot read the entry from the archive");
    if (archive.Code() == result && !archive.Message().empty()) failure.Add(": ").Add(archive.Message());
  }
  failure.WithEntry(entry);
  // The archive's last failure is about this one only when it gave this code.
  if (archive.Code() == result) failure.WithFactsOf(archive);
  return failure;
}

// The group member the entry is, when a solid reader is set; null else.
const SolidMember* SolidMemberOf(const SolidReader* reader, const CLongFileDescriptor& entry) {
  return reader ? reader->Index().Find(CatalogueSlot(entry.GetId(), entry.GetSubIndex())) : nullptr;
}

// True when the entry's file pointer stands at the end of its data.
bool DataEndsAtRecordedSize(CLongFileDescriptor& entry) {
  uint32_t pointer = 0;
  uint32_t size = 0;
  return entry.GetFilePointer(pointer) == TARN_OK && entry.GetFileDataSize(size) == TARN_OK && pointer == size;
}

}  // namespace

// Takes the pool's blocks as the extracting loop takes its own: counted
// against the record's size, announced, stopped by an abort; each run is
// written as it comes, already gathered by the pool.
struct CFilePackager::DecodedBlockWriter : CDecodedBlockSink {
  DecodedBlockWriter(CFilePackager& packager, fs::FileHandle output) : m_out(packager, output) {}

  bool Take(const unsigned char* bytes, const uint32_t* lengths, size_t count, size_t& taken) override {
    CFilePackager& p = m_out.m_packager;
    if (!m_out.MayGoOn()) return false;
    uint32_t run = 0;
    bool more = true;
    for (taken = 0; taken < count && more; ++taken) {
      if (lengths[taken] > p.m_dwStatusRemaining) {
        p.m_dwStatusRemaining = 0;
        return m_out.Stopped(OutputWriter::Stop::TooLong);
      }
      run += lengths[taken];
      p.m_dwStatusRemaining -= lengths[taken];
      p.SendNotify(1);
      more = p.m_dwStatusRemaining != 0;
    }
    return m_out.Write(bytes, run) && more;
  }

  OutputWriter m_out;
};

int CFilePackager::OutputWriter::Ending(const char* path, const char* part) {
  CFilePackager& p = m_packager;
  if (m_stop == Stop::Aborted) return p.FinishAbortedExtraction(m_output, part);
  p.DiscardOutput(m_output, part);
  if (m_stop == Stop::TooLong)
    return p.Fail(EntryDamage(path, p.m_fileData.szFileName, "the entry holds more bytes than its record says"));
  return p.Fail(TARN_ERR_WRITE, path, "cannot write the file (disk full?)");
}

int CFilePackager::DecodeOnPool(CLongFileDescriptor* entry, fs::FileHandle output, const char* path, const char* part) {
  DecodedBlockWriter writer(*this, output);
  const int result = m_pDecodePool->DecodeEntry(*entry, PACKAGER_BLOCK_LIMITS, writer);
  if (writer.m_out.HasStopped()) return writer.m_out.Ending(path, part);
  if (result == TARN_OK) return TARN_OK;
  DiscardOutput(output, part);
  return Fail(ExtractionFailure(result, path, m_fileData.szFileName, m_pArchive->LastStatus()));
}

// The file is written under a temporary name beside the target and renamed
// over it when complete: an existing file (or a hard link to one elsewhere)
// is replaced, never written into, and a failed or killed extraction leaves
// no short file under the final name.
int CFilePackager::ExtractFileFromArchive(CLongFileDescriptor* entry, const char* path) {
  m_szRefusal = nullptr;
  // Each call's words are about that call: a success leaves none.
  m_status = tarn::Status();
  m_systemFailure = fs::SystemFailure();
  if (!m_pArchive) return Fail(TARN_ERR_OPEN, nullptr, "the packager has no archive");
  if (!m_pArchive->IsOpen()) return Fail(TARN_ERR_NOT_OPEN, nullptr, "the archive is not open");
  if (!path || !entry) return Fail(TARN_ERR_NULL_POINTER, nullptr, "no entry or path given");
  // Past what the system takes a path is refused, not cut.
  if (std::strlen(path) > PACKAGER_LONG_PATH_MAX)
    return Fail(TARN_ERR_PATH_TOO_LONG, path, "the path is longer than 32767 characters");
  // The record comes first so that a closed entry creates no file.
  int result = entry->GetFileInfo(&m_fileData);
  if (result != TARN_OK) return Fail(result, path, "the entry to extract is not open");
  // A name that reaches outside its folder marks a hostile archive, whoever
  // built the path: nothing is written for it.
  if (!IsSafeEntryName(m_fileData.szFileName))
    return Fail(TARN_ERR_OUTPUT_CREATE, m_fileData.szFileName, "the entry's name reaches outside its folder");

  std::string temporary;
  fs::FileHandle output = CreateTemporaryFor(path, temporary);
  if (output == fs::kInvalidFile) return Fail(TARN_ERR_OUTPUT_CREATE, path, "cannot create the file");
  const char* part = temporary.c_str();
  if (m_writeGather.size() < kWriteGatherSize) m_writeGather.resize(kWriteGatherSize);

  BeginFileStatus(path, m_fileData.dwFileSize);

  size_t gathered = 0;
  if (const SolidMember* member = SolidMemberOf(m_pSolidReader, *entry)) {
    result = WriteSolidMember(*member, output, path, part);
    if (result != TARN_OK) return result;
  }
  // Worth other threads only when the file has many batches of blocks.
  if (m_pDecodePool && m_dwStatusRemaining >= kDecodeOnPoolSize) {
    result = DecodeOnPool(entry, output, path, part);
    if (result != TARN_OK) return result;
  }
  while (m_dwStatusRemaining != 0) {
    if (m_pRunGate) m_pRunGate->Wait(fs::kWaitForever);
    if (m_bAbort) return FinishAbortedExtraction(output, part);
    if (kWriteGatherSize - gathered < PACKAGER_BLOCK_ROOM && !FlushGathered(output, gathered)) {
      DiscardOutput(output, part);
      return Fail(TARN_ERR_WRITE, path, "cannot write the file (disk full?)");
    }
    uint32_t n = 0;
    result = entry->ReadCompressedBlock(m_writeGather.data() + gathered, PACKAGER_BLOCK_LIMITS, n);
    if (result != TARN_OK) {
      DiscardOutput(output, part);
      return Fail(ExtractionFailure(result, path, m_fileData.szFileName, m_pArchive->LastStatus()));
    }
    gathered += n;
    if (n > m_dwStatusRemaining) {
      m_dwStatusRemaining = 0;
      DiscardOutput(output, part);
      return Fail(EntryDamage(path, m_fileData.szFileName, "the entry holds more bytes than its record says"));
    }
    m_dwStatusRemaining -= n;
    SendNotify(1);
  }
  // Blocks or bytes left after the recorded size mean the size was damaged:
  // the file would come out short under exit 0.
  if (!DataEndsAtRecordedSize(*entry)) {
    DiscardOutput(output, part);
    return Fail(EntryDamage(path, m_fileData.szFileName, "the entry's data goes on after its recorded size"));
  }
  if (!FlushGathered(output, gathered)) {
    DiscardOutput(output, part);
    return Fail(TARN_ERR_WRITE, path, "cannot write the file (disk full?)");
  }
  if (m_bAbort) return FinishAbortedExtraction(output, part);

  fs::FileTimes times;
  times.creation = FileTimeTicks(m_fileData.ftCreationTime);
  times.lastAccess = FileTimeTicks(m_fileData.ftLastAccessTime);
  times.lastWrite = FileTimeTicks(m_fileData.ftLastWriteTime);
  fs::SetHandleTimes(output, times);
  if (!CommitOutput(output, temporary, path)) {
    m_systemFailure = fs::LastSystemFailure();
    // The native rename reports no error of its own: what stands at the
    // name (a folder, a file in use) refused the replacement.
    if (m_systemFailure.kind == fs::SystemFailureKind::kNone) m_systemFailure.kind = fs::SystemFailureKind::kAccessDenied;
    DiscardOutput(fs::kInvalidFile, part);
    return Fail(TARN_ERR_OUTPUT_CREATE, path, "cannot put the finished file in place of what is there");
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

void CFilePackager::UseFolders(CExtractionFolders* folders) { m_pFolders = folders ? folders : &m_folders; }

void CFilePackager::StartDestination(const std::string& destination) {
  // The folder itself may be missing or a link the caller chose; what lies
  // below it is checked component by component.
  CreateDirectoryPath(destination.c_str());
  m_pFolders->Reset(destination);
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
    if (path.size() > PACKAGER_LONG_PATH_MAX) {
      result = TARN_ERR_PATH_TOO_LONG;
    } else {
      std::string destination = folder;
      if (!destination.empty() && !fs::EndsWithPathSeparator(destination)) destination += fs::PathSeparator();
      const bool known = m_pFolders->Destination() == destination;
      if (!known) StartDestination(destination);
      refusal = m_pFolders->PrepareFolders(path);
      result = refusal ? TARN_ERR_OUTPUT_CREATE : ExtractFileFromArchive(&m_file, path.c_str());
      if (result == TARN_ERR_OUTPUT_CREATE && refusal == nullptr && known) {
        // The folders seen before may have gone since: look again, once.
        StartDestination(destination);
        refusal = m_pFolders->PrepareFolders(path);
        // The first try left the data pointer at the entry's end.
        if (refusal == nullptr) result = m_file.SetFilePointer(0);
        if (refusal == nullptr && result == TARN_OK) result = ExtractFileFromArchive(&m_file, path.c_str());
      }
    }
  }
  m_file.Close();
  if (refusal != nullptr) {
    m_szRefusal = refusal;
    Fail(result, name, refusal);
  } else if (result == TARN_ERR_PATH_TOO_LONG) {
    Fail(result, name, "the path below the folder would be longer than 32767 characters");
  }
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
  m_status = tarn::Status();
  if (!folder) return Fail(TARN_ERR_NULL_POINTER, nullptr, "no folder given");
  int result = OpenEntryByName(name);
  if (result != TARN_OK)
    return Fail(result, name, result == TARN_ERR_NO_MORE_ENTRIES ? "no such entry" : "cannot open the entry");
  return ExtractIntoFolder(folder);
}

namespace {
tarn::Status DescriptorFailure(int result, unsigned long id, unsigned char sub) {
  tarn::Status failure = tarn::Status::Failure(result, nullptr, "descriptor ");
  failure.Add(static_cast<int64_t>(id)).Add(".").Add(int64_t{sub});
  failure.Add(": cannot be opened as a file entry");
  return failure;
}
}  // namespace

int CFilePackager::ExtractFileFromArchive(unsigned long id, unsigned char sub, const char* folder) {
  return ExtractFileFromArchive(id, sub, folder, nullptr);
}

int CFilePackager::ExtractFileFromArchive(unsigned long id, unsigned char sub, const char* folder,
                                          const char* hostName) {
  m_szRefusal = nullptr;
  m_status = tarn::Status();
  if (!folder) return Fail(TARN_ERR_NULL_POINTER, nullptr, "no folder given");
  if (m_file.IsOpen()) return Fail(TARN_ERR_DESCRIPTOR_OPEN, nullptr, "the packager's entry is open for another use");
  if (!m_pArchive) return Fail(TARN_ERR_OPEN, nullptr, "the packager has no archive");
  m_file.SetArchive(m_pArchive);
  int result = TARN_ERR_NO_DESCRIPTOR;
  if constexpr (sizeof(unsigned long) > sizeof(uint32_t)) {
    if (id > 0xFFFFFFFFul) return Fail(DescriptorFailure(result, id, sub));
  }
  result = m_file.Open(static_cast<uint32_t>(id), sub);
  if (result != TARN_OK) return Fail(DescriptorFailure(result, id, sub));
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

namespace {

// Creates the entry and writes its record from the source's facts.
int BeginEntry(CLongFileDescriptor& file, CTarnArchive* archive, const char* name, const SourceFacts& facts,
               uint64_t latestTime, LONG_FILE_DATA& record) {
  file.SetArchive(archive);
  int result = file.Create(name);
  if (result != TARN_OK) return result;
  file.GetFileInfo(&record);
  RecordSourceFacts(facts, latestTime, record);
  return file.SetFileInfo(&record);
}

// Why adding the file at path stopped at a result the packager did not
// make itself: the archive's own words where it failed.
tarn::Status AddingFailure(int result, const char* path, const tarn::Status& archive) {
  switch (result) {
    case TARN_ERR_READ: return tarn::Status::Failure(result, path, "cannot read the file");
    case TARN_ERR_COMPRESS: return tarn::Status::Failure(result, path, "cannot compress a block of the file");
    case TARN_ERR_NO_SCRATCH: return tarn::Status::Failure(result, path, "out of memory for a block of the file");
    case TARN_ERR_PATH_TOO_LONG:
      return tarn::Status::Failure(result, path, "its entry name is longer than 255 characters");
    default: break;
  }
  tarn::Status failure = tarn::Status::Failure(result, path, "cannot add it to the archive");
  // The archive's last failure is about this one only when it gave this code.
  if (archive.Code() != result || archive.Message().empty())
    failure.Add(" (result ").Add(int64_t{result}).Add(")");
  else
    failure.Add(": ").Add(archive.Message());
  if (archive.Code() == result) failure.WithFactsOf(archive);
  return failure;
}

}  // namespace

// A file that cannot be added leaves no entry behind: the half-written one
// is deleted, so the archive never lists a file it holds only part of.
int CFilePackager::WriteFileToArchive(const char* path, const char* name) {
  m_status = tarn::Status();
  if (!m_pArchive) return Fail(TARN_ERR_OPEN, nullptr, "the packager has no archive");
  if (!m_pArchive->IsOpen()) return Fail(TARN_ERR_NOT_OPEN, nullptr, "the archive is not open");
  if (!path || !name) return Fail(TARN_ERR_NULL_POINTER, nullptr, "no file or entry name given");
  if (m_pPipeline) return WriteFromPipeline(path, name);

  SourceFacts facts;
  fs::FileHandle source = OpenSourceFile(path, facts);
  if (source == fs::kInvalidFile) return Fail(TARN_ERR_SOURCE_OPEN, path, "cannot open the file for reading");
  int result = AddEntry(path, name, facts, source);
  fs::CloseFileHandle(source);
  return result;
}

int CFilePackager::WriteFromPipeline(const char* path, const char* name) {
  SourceFacts facts;
  int result = m_pPipeline->NextFile(path, facts);
  if (result == TARN_ERR_SOURCE_OPEN) return Fail(result, path, "cannot open the file for reading");
  if (result != TARN_OK) return Fail(result, path, "is not the file the block pipeline reads next");
  result = AddEntry(path, name, facts, fs::kInvalidFile);
  // Whatever of the file the pipeline still holds is not wanted now.
  if (result != TARN_OK) m_pPipeline->SkipRestOfFile();
  return result;
}

// The entry and its blocks, from source or (without one) from the pipeline.
int CFilePackager::AddEntry(const char* path, const char* name, const SourceFacts& facts, fs::FileHandle source) {
  // dwFileSize is 32 bits: a file of 4 GiB or more cannot be recorded.
  if (facts.qwSize > 0xFFFFFFFFull)
    return Fail(TARN_ERR_BAD_ARGUMENT, path, "files of 4 GiB or more cannot be stored");
  // Never over an entry opened for something else: that one is not ours.
  if (m_file.IsOpen()) return Fail(TARN_ERR_DESCRIPTOR_OPEN, nullptr, "the packager's entry is open for another use");
  int result = BeginEntry(m_file, m_pArchive, name, facts, m_qwLatestStoredTime, m_fileData);
  if (result == TARN_OK) BeginFileStatus(path, m_fileData.dwFileSize);
  PreparedBlock block;
  while (result == TARN_OK && m_dwStatusRemaining != 0 && !m_bAbort) {
    uint32_t consumed = 0;
    if (source != fs::kInvalidFile) {
      consumed = m_dwStatusRemaining < PACKAGER_ADD_BLOCK_SIZE ? m_dwStatusRemaining.load() : PACKAGER_ADD_BLOCK_SIZE;
      uint32_t got = 0;
      result = fs::ReadFileHandle(source, m_transfer, consumed, &got) && got == consumed
                   ? m_file.WriteCompressedBlock(m_transfer, consumed)
                   : TARN_ERR_READ;
    } else {
      result = m_pPipeline->NextBlock(block);
      if (result == TARN_OK)
        result = m_file.WritePreparedBlock(block.dwCompressed, block.bytes.data(),
                                           static_cast<uint32_t>(block.bytes.size()), block.dwChecksum);
      consumed = block.dwSourceLength;
    }
    if (result != TARN_OK) break;
    m_dwStatusRemaining -= consumed;
    SendNotify(1);
  }
  if (result == TARN_OK && m_bAbort) {
    m_bAbort = 0;
    result = Fail(TARN_ERR_ABORTED, path, "adding was aborted");
  } else if (result != TARN_OK) {
    Fail(AddingFailure(result, path, m_pArchive->LastStatus()));
  }
  if (result != TARN_OK) {
    if (m_file.IsOpen()) m_file.Delete();
    return result;
  }
  result = m_file.Close();
  if (result != TARN_OK) return Fail(AddingFailure(result, path, m_pArchive->LastStatus()));
  return TARN_OK;
}

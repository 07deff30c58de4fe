#pragma once
// Moves whole files between the file system and an archive: extraction of
// an open entry, by name or by identifier, deleting entries, totalling the
// entries' lengths, and adding files. Progress is announced at the start of
// each file and every few blocks (window message, event or callback); any
// thread may read the current file's status and abort the operation.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/file_entry_records.h"
#include "archive/format/tarn_api.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "base/status_keeper.h"
#include "platform/file_handle.h"
#include "platform/notify.h"
#include "packager/stored_file_facts.h"
#include "platform/sync.h"
#include "platform/system_failure.h"
#include "support/extraction_folders.h"
#include "support/fs_helpers.h"

// Size of the transfer buffer: one source block on its way into the
// archive, and the most a stored block or a block of the format's coder
// decodes to on its way to a file.
constexpr uint32_t PACKAGER_TRANSFER_SIZE = 32768;
// What one block may decode to on its way to a file, by its kind: a deflate
// block may fill the format's 65,535 bytes, the others keep the transfer
// size. Extraction and `tarnpack test` read every block with these limits;
// PACKAGER_BLOCK_ROOM is the room a decoded block is given.
constexpr tarn_codec::BlockLimits PACKAGER_BLOCK_LIMITS = tarn_codec::READER_BLOCK_LIMITS;
constexpr uint32_t PACKAGER_BLOCK_ROOM = PACKAGER_BLOCK_LIMITS.Largest();
static_assert(PACKAGER_TRANSFER_SIZE == tarn_codec::STORED_BLOCK_LIMIT &&
              PACKAGER_TRANSFER_SIZE == tarn_codec::TARN_BLOCK_LIMIT);
// Bytes of a source file per block when adding.
constexpr uint32_t PACKAGER_ADD_BLOCK_SIZE = 16384;
// Longest path the status holds (its 256-byte buffer, NUL excluded); a
// longer one shows there cut to that length.
constexpr uint32_t PACKAGER_PATH_MAX = 255;
// Longest path a file is extracted to: what Windows takes in the long
// ("\\?\") form of a path.
constexpr uint32_t PACKAGER_LONG_PATH_MAX = 32767;

// Called on the packager's thread at every notification step that fires.
using PackagerNotifyCallback = void (*)(void* context);

class CBlockPipeline;
class CBlockDecodePool;
class SolidReader;
struct SolidMember;

class TARN_API CFilePackager : public tarn::StatusKeeper {
 public:
  CFilePackager();
  explicit CFilePackager(CTarnArchive* archive);
  virtual ~CFilePackager();

  CFilePackager(const CFilePackager&) = delete;
  CFilePackager& operator=(const CFilePackager&) = delete;

  int SetArchive(CTarnArchive* archive);

  // Extraction. The entry form writes an open entry (file pointer 0) to
  // path and leaves it open; the others find the entry, build folder +
  // entry name, create its folders and extract. Each file is written under
  // a temporary name beside path and renamed over it when complete, so a
  // failure (abort included) leaves what was at path unchanged; the others
  // also refuse (24) a name extraction must not use and a path that runs
  // through a link or a file below the folder.
  int ExtractFileFromArchive(CLongFileDescriptor* entry, const char* path);
  int ExtractFileFromArchive(const char* name, const char* folder);
  // hostName, when given, is the entry's name as the host writes it (a
  // tool that read the stored name in the package's code page).
  int ExtractFileFromArchive(unsigned long id, unsigned char sub, const char* folder);
  int ExtractFileFromArchive(unsigned long id, unsigned char sub, const char* folder, const char* hostName);

  // Where the temporary files are written: a folder on the targets' volume
  // that holds nothing else (a new name in a crowded folder costs a scan of
  // that folder on some hosts); null or empty: beside each target.
  void SetStagingFolder(const char* folder);

  // The folders the entry form of extraction writes into, prepared by the
  // caller (the stub's job): a path below their destination is reached only
  // through their held folders, never by its path. Null: the packager's own,
  // which the other forms prepare.
  void UseFolders(CExtractionFolders* folders);

  // After an extraction by name or identifier that returned 24 because the
  // entry was refused (its name, or a link or file in its path inside the
  // folder): the reason in English; null otherwise.
  const char* GetRefusalReason() const;

  // After a call that did not return 0: what failed, naming the file
  // ("PATH: cannot read the file"), with the archive's own words when the
  // archive failed. A failed call leaves nothing half-made: no temporary
  // file of an extraction, no entry of a file being added.
  const std::string& GetErrorText() const { return m_status.Message(); }
  // The last failed call's outcome: its code, words and facts (the entry
  // concerned, a missing volume, the system's error).
  const tarn::Status& LastStatus() const { return m_status; }
  // After an extraction that could not create, write or put its file in
  // place: why the host refused (kNone when it was not the host).
  const tarn::platform::SystemFailure& GetSystemFailure() const { return m_systemFailure; }

  // Deletes the first entry with that name.
  int DeleteFileA(const char* name);

  // Notification: a posted window message, a signalled event (native
  // handle, see tarn::platform::Event) or a callback; periodic steps every
  // interval blocks.
  int SetAsyncNotify(NotifyWindow window, unsigned int message, int interval);
  int SetAsyncNotify(void* event, int interval);
  int SetNotifyCallback(PackagerNotifyCallback callback, void* context, int interval);
  int StopNotification();

  // Status of the file being moved; path (256 bytes) may be null.
  int GetCurrentFileStatus(unsigned long& total, unsigned long& remaining, char* path);
  // Asks the running operation (or the next one) to stop with 25.
  void AbortOperation();
  // A manual-reset event that extraction waits for before every block (null:
  // none). Closing it holds the running extraction within one block, with
  // nothing committed; opening it lets it go on, or end when aborted.
  void SetRunGate(tarn::platform::Event* gate) { m_pRunGate = gate; }
  // Sum of dwFileSize over all live entries.
  int GetTotalFileDataSize(int64_t& total);

  // Adding: AddFile names the entry relative to base; WriteFileToArchive
  // takes the name as given.
  int AddFile(const char* path, const char* base);
  int WriteFileToArchive(const char* path, const char* name);

  // With a pipeline set, WriteFileToArchive takes each file's record and
  // its blocks, already read and compressed on other threads, from it; the
  // archive comes out byte for byte as without it. Files must be added in
  // the order the pipeline was given them. Null returns to plain adding.
  void SetBlockPipeline(CBlockPipeline* pipeline) { m_pPipeline = pipeline; }
  // With a decode pool set, an entry of many blocks is decoded on the
  // pool's threads while this one reads and writes it; the file comes out
  // as without it. Null: decoded on the extracting thread.
  void SetDecodePool(CBlockDecodePool* pool) { m_pDecodePool = pool; }
  // With a solid reader set (an archive of solid groups), an entry of a
  // group is written from the group's decoded bytes. Null: none.
  void SetSolidReader(SolidReader* reader) { m_pSolidReader = reader; }
  // Times of added files later than latest (a file time; 0: no limit) are
  // stored as latest (see stored_file_facts.h).
  void SetLatestStoredTime(uint64_t latest) { m_qwLatestStoredTime = latest; }

 protected:
  void InitData();
  void SendNotify(int periodic);
  void PostCoalesced();
  // Sets the status for a new file and gives its first notification.
  void BeginFileStatus(const char* path, uint32_t size);
  // Creates the temporary file for path (a name in the staging folder or
  // beside path); temporary gets its full path, empty on failure.
  tarn::platform::FileHandle CreateTemporaryFor(const char* path, std::string& temporary);
  // Closes the finished file and moves it from temporary to path.
  bool CommitOutput(tarn::platform::FileHandle output, const std::string& temporary, const char* path);
  int FinishAbortedExtraction(tarn::platform::FileHandle output, const char* path);
  // Closes (when open) and deletes the unfinished temporary file.
  void DiscardOutput(tarn::platform::FileHandle output, const char* temporary);
  // Writes the gathered bytes; false when the write failed or fell short.
  bool FlushGathered(tarn::platform::FileHandle output, size_t& gathered);
  // Writes length bytes to output; false with the system's failure kept
  // (a short write without an error is a full disk).
  bool WriteOutput(tarn::platform::FileHandle output, const void* bytes, uint32_t length);
  int OpenEntryByName(const char* name);
  int ExtractIntoFolder(const char* folder);
  int ExtractIntoFolder(const char* folder, const char* hostName);
  void StartDestination(const std::string& destination);
  int WriteFromPipeline(const char* path, const char* name);
  // What the extraction sinks below share (extraction_output.h).
  struct OutputWriter;
  friend struct OutputWriter;
  // Extraction's block loop on the decode pool: TARN_OK with every byte
  // written, else the failure with the output discarded.
  struct DecodedBlockWriter;
  friend struct DecodedBlockWriter;
  int DecodeOnPool(CLongFileDescriptor* entry, tarn::platform::FileHandle output, const char* path, const char* part);
  // Extraction of a solid group's member (solid_extraction.cpp): TARN_OK
  // with every byte written, else the failure with the output discarded.
  struct SolidMemberWriter;
  friend struct SolidMemberWriter;
  int WriteSolidMember(const SolidMember& member, tarn::platform::FileHandle output, const char* path,
                       const char* part);
  // Adds one entry: its blocks from source, or from the pipeline when
  // source is kInvalidFile. The entry is deleted when this fails.
  int AddEntry(const char* path, const char* name, const SourceFacts& facts, tarn::platform::FileHandle source);

  CTarnArchive* m_pArchive;
  CLongFileDescriptor m_file;
  LONG_FILE_DATA m_fileData;
  unsigned char m_transfer[PACKAGER_TRANSFER_SIZE];
  CTarnFindFile m_search;
  tarn::platform::Mutex m_statusMutex;
  std::atomic<int> m_bAbort;
  int m_bNotify;
  NotifyWindow m_hNotifyWindow;
  unsigned int m_uNotifyMessage;
  int m_nNotifyInterval;
  int m_nNotifyCounter;
  void* m_hNotifyEvent;
  PackagerNotifyCallback m_pNotifyCallback;
  void* m_pNotifyContext;
  std::atomic<uint32_t> m_dwStatusTotal;
  std::atomic<uint32_t> m_dwStatusRemaining;
  char m_szStatusPath[PACKAGER_PATH_MAX + 1];
  CBlockPipeline* m_pPipeline;
  tarn::platform::Event* m_pRunGate = nullptr;
  tarn::platform::SystemFailure m_systemFailure;
  CBlockDecodePool* m_pDecodePool = nullptr;
  SolidReader* m_pSolidReader = nullptr;
  uint64_t m_qwLatestStoredTime = 0;
  // Decoded blocks on their way to the output file, written together.
  std::vector<unsigned char> m_writeGather;
  // Folders verified and made below the folder of the last extraction by
  // name or identifier.
  CExtractionFolders m_folders;
  CExtractionFolders* m_pFolders = &m_folders;
  // The held folder the current temporary file was made in (invalid: made
  // by its path).
  tarn::platform::FolderHandle m_temporaryFolder = tarn::platform::kInvalidFolder;
  const char* m_szRefusal;
  std::string m_strStaging;
  // The folders of the file being written and of its temporary name, held
  // open across files: each file is then made and renamed by name alone.
  COpenTargetFolder m_targetFolder;
  COpenTargetFolder m_stagingFolder;
  // A posted notification the window has not answered by reading the
  // status yet, and when it was posted.
  std::atomic<int> m_bPostUnread;
  bool m_bPosted;  // a post was made since notification was set up
  uint32_t m_dwLastPost;
  static constexpr uint32_t kPostsPerSecond = 30;
  static constexpr uint32_t kRepostAfterMs = 100;
};

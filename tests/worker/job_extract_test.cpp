// Extraction: destinations, overwrite decisions and their answers, failures.
#include <atomic>

#include "job_fixture.h"
#include "archive/format/package_entries.h"
#include "archive/format/result_codes.h"
#include "packager/entry_list.h"
#include "platform/win32/wide_text.h"
#include "resources/resource_ids.h"
#include "tests/common/fault_injection.h"
#include "sfx/frontend/tarn_sfx_app.h"  // read only: the job must leave it alone

namespace {

// Sets the whole attribute word, so other attributes of the file are dropped.
void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }
bool IsReadOnly(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the read-only bit among them. Without the first test
  // a missing file would pass for a read-only one.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// Entries "a<extension>" up to the letter last, each of size bytes of its
// letter.
std::vector<TestEntry> LetterEntries(char last, const std::string& extension, size_t size) {
  std::vector<TestEntry> entries;
  for (char c = 'a'; c <= last; ++c) entries.push_back({std::string(1, c) + extension, std::string(size, c)});
  return entries;
}

}  // namespace

TEST_F(JobTest, PackageWithoutEntriesSucceeds) {
  BuildPackage({}, {});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  // The header flags are 0, so no application is to be started even though the job succeeds.
  EXPECT_FALSE(m_window.launchRequested);
  EXPECT_TRUE(m_window.promptTexts.empty());
}

TEST_F(JobTest, ExtractsIntoTheTemporaryFolderByDefault) {
  BuildPackage({}, {{"one.txt", "first"}, {"sub\\deeper\\two.txt", "second"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "one.txt"), "first");
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "sub\\deeper\\two.txt"), "second");
  EXPECT_GT(m_window.progressCount, 0);
}

// The job reads the archive start-up hands over: one that start-up opened
// for its dialogs is not opened again (the job's path leads nowhere here),
// one it left closed (a silent run) the job opens; the job closes either.
TEST_F(JobTest, JobReadsThePackageStartupHandsOver) {
  BuildPackage({}, {{"one.txt", "first"}});
  const std::string package = m_package;
  struct Case {
    bool openedByStartup;
    std::string modulePath;
    int result;
  };
  const Case cases[] = {
      {true, m_root + "missing.exe", SFX_JOB_OK},
      {false, package, SFX_JOB_OK},
      {false, m_root + "missing.exe", SFX_JOB_OPEN_FAILED},
  };
  for (const Case& c : cases) {
    CTarnArchive handed;
    if (c.openedByStartup) {
      ASSERT_EQ(handed.OpenArchiveFile(package.c_str(), 1), 0);
    }
    m_handedPackage = &handed;
    m_settings.modulePath = c.modulePath;
    m_settings.silent = 1;
    EXPECT_EQ(RunJob(), c.result) << c.modulePath << (c.openedByStartup ? " (opened)" : "");
    EXPECT_EQ(handed.IsOpen(), 0);
    if (c.result == SFX_JOB_OK) {
      EXPECT_EQ(ReadFileBytes(m_tempFolder + "one.txt"), "first");
    }
  }
  m_handedPackage = nullptr;
}

// The job extracts the entries start-up listed from the archive it hands
// over (its licence step walked the chain) and walks the chain no more; a
// list whose walk did not get to the end the job makes again.
TEST_F(JobTest, JobExtractsTheEntriesStartupListed) {
  namespace tp = tarn::platform;
  const std::vector<TestEntry> entries = LetterEntries('e', ".txt", 100);
  BuildPackage({}, entries);
  m_settings.silent = 1;
  enum Listed { kNone, kComplete, kCutShort, kKinds };
  uint32_t reads[kKinds] = {};
  for (int listed = kNone; listed < kKinds; ++listed) {
    SCOPED_TRACE(listed);
    CTarnArchive handed;
    ASSERT_EQ(handed.OpenArchiveFile(m_package.c_str(), 1), 0);
    EntryList list;
    std::atomic<int> stop{listed == kCutShort ? 1 : 0};
    if (listed != kNone) list.Collect(handed, &stop);
    m_handedPackage = &handed;
    m_handedEntries = listed == kNone ? nullptr : &list;
    m_settings.to = m_root + "out" + std::to_string(listed) + "\\";
    tp::ClearFaults();
    EXPECT_EQ(RunJob(), SFX_JOB_OK);
    reads[listed] = tp::FaultCallCount(tp::FaultOp::Read);
    for (const TestEntry& entry : entries) EXPECT_EQ(ReadFileBytes(m_settings.to + entry.name), entry.content);
  }
  m_handedPackage = nullptr;
  m_handedEntries = nullptr;
  EXPECT_LT(reads[kComplete], reads[kNone]);
  EXPECT_EQ(reads[kCutShort], reads[kNone]);
}

// Start-up's licence step stopped before the end of the chain: the licence
// may lie beyond, never shown, so a package that carries one is not
// extracted, even when the job's own walk gets through.
TEST_F(JobTest, ALicenceStartupCouldNotReachIsNeverExtractedPast) {
  BuildPackage({}, {{"one.txt", "first"}, {LICENCE_ENTRY_NAME, "{\\rtf1 terms}"}});
  CTarnArchive handed;
  ASSERT_EQ(handed.OpenArchiveFile(m_package.c_str(), 1), 0);
  EntryList list;
  std::atomic<int> stop{1};
  ASSERT_EQ(list.Collect(handed, &stop), TARN_ERR_ABORTED);
  m_handedPackage = &handed;
  m_handedEntries = &list;
  m_settings.silent = 1;
  EXPECT_EQ(RunJob(), SFX_JOB_READ_FAILED);
  m_handedPackage = nullptr;
  m_handedEntries = nullptr;
  EXPECT_FALSE(FileExists(m_tempFolder + "one.txt"));
}

// A list start-up made stands only for the archive it left open: a job that
// opens the package itself lists the entries of what it opened.
TEST_F(JobTest, AJobThatOpensThePackageListsItsEntriesAgain) {
  BuildPackage({}, {{"earlier.txt", "of another package"}});
  CTarnArchive earlier;
  ASSERT_EQ(earlier.OpenArchiveFile(m_package.c_str(), 1), 0);
  EntryList list;
  ASSERT_EQ(list.Collect(earlier), TARN_OK);
  earlier.Close();
  BuildPackage({}, {{"one.txt", "first"}});
  CTarnArchive handed;
  m_handedPackage = &handed;
  m_handedEntries = &list;
  m_settings.silent = 1;
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  m_handedPackage = nullptr;
  m_handedEntries = nullptr;
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "one.txt"), "first");
  EXPECT_FALSE(FileExists(m_tempFolder + "earlier.txt"));
}

TEST_F(JobTest, ToOptionWithoutBackslashCreatesTheFolders) {
  BuildPackage({}, {{"a\\b.txt", "payload"}});
  m_settings.to = m_root + "Out";  // as -to gives it: no trailing backslash
  m_settings.silent = 1;
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(m_root + "Out\\a\\b.txt"), "payload");
}

TEST_F(JobTest, HeaderFolderWithEnvironmentReferenceIsExpanded) {
  // The variable is set without its last backslash because the header text brings its own before
  // "Fixed". A job that left the reference unexpanded would not put the file under m_root.
  SetEnvironmentVariableA("TARN_WJOB_BASE", m_root.substr(0, m_root.size() - 1).c_str());
  BuildPackage({AHF_EXTRACT_TO_FOLDER, "", "", "%TARN_WJOB_BASE%\\Fixed"}, {{"f.txt", "x"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(m_root + "Fixed\\f.txt"), "x");
}

TEST_F(JobTest, ProgramFilesTokenComesFromTheRegistry) {
  // No variable of that name: the registry's ProgramFilesDir replaces it.
  SetEnvironmentVariableA("PROGRAMFILES", nullptr);
  BuildPackage({AHF_EXTRACT_TO_FOLDER, "", "", "%PROGRAMFILES%\\TarnWorkerTest"}, {{"f.txt", "x"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  // The test looks up the same registry value itself, since the real folder differs between
  // systems, and builds the expected path from it.
  HKEY key = nullptr;
  char value[MAX_PATH] = {};
  // In and out: the call takes the buffer's size and stores the length of the data here, so it
  // must be set beforehand.
  DWORD size = sizeof(value);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExA(key, "ProgramFilesDir", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string target = std::string(value) + "\\TarnWorkerTest\\f.txt";
  EXPECT_TRUE(FileExists(target)) << target;
  // This target lies outside m_root, which is all that TearDown removes, so the test has to delete
  // it here.
  RemoveTreeForTest(std::string(value) + "\\TarnWorkerTest");
}

TEST_F(JobTest, ReadOnlyTargetAnsweredYesIsReplaced) {
  BuildPackage({}, {{"r.txt", "new"}});
  WriteFileBytes(m_tempFolder + "r.txt", "old");
  MakeReadOnly(m_tempFolder + "r.txt");
  m_window.promptAnswers = {SFX_PROMPT_YES};
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  ASSERT_EQ(m_window.promptTexts.size(), 1u);
  EXPECT_EQ(m_window.promptTexts[0],
            "The file " + m_tempFolder + "r.txt exists and is read-only.  Overwrite this file?");
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "r.txt"), "new");
  // The new file does not take over the read-only attribute of the one it replaced.
  EXPECT_FALSE(IsReadOnly(m_tempFolder + "r.txt"));
}

TEST_F(JobTest, ReadOnlyTargetAnsweredNoStaysAndStillCounts) {
  BuildPackage({}, {{"r.txt", "twelve bytes"}, {"n.txt", "abc"}});
  WriteFileBytes(m_tempFolder + "r.txt", "old");
  MakeReadOnly(m_tempFolder + "r.txt");
  m_window.promptAnswers = {SFX_PROMPT_NO};
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  // "twelve bytes" has 12 characters and "abc" has 3, so the base ends at 15 although only 3 bytes
  // were written. If skipped files did not count, progress would stop short of the total. The
  // worker must be asked before FinishJob destroys it.
  EXPECT_EQ(worker->ProgressBase(), 12u + 3u);  // the skipped file's length counts
  EXPECT_EQ(FinishJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "r.txt"), "old");
  EXPECT_TRUE(IsReadOnly(m_tempFolder + "r.txt"));
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "n.txt"), "abc");
}

TEST_F(JobTest, YesToAllHoldsOnlyForItsOwnKind) {
  BuildPackage({}, {{"a.txt", "A"}, {"b.txt", "B"}, {"r1.txt", "R1"}, {"r2.txt", "R2"}});
  // The contents are written before the attribute is set, because WriteFileBytes resets a file's
  // attributes to normal.
  for (const char* n : {"a.txt", "b.txt", "r1.txt", "r2.txt"}) WriteFileBytes(m_tempFolder + n, "old");
  MakeReadOnly(m_tempFolder + "r1.txt");
  MakeReadOnly(m_tempFolder + "r2.txt");
  // Yes to All for the ordinary files; the first read-only file is still
  // asked about, and No to All settles the second.
  m_window.promptAnswers = {SFX_PROMPT_YES_TO_ALL, SFX_PROMPT_NO_TO_ALL};
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  ASSERT_EQ(m_window.promptTexts.size(), 2u);
  EXPECT_NE(m_window.promptTexts[0].find("a.txt already exists"), std::string::npos);
  EXPECT_NE(m_window.promptTexts[1].find("r1.txt exists and is read-only"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "a.txt"), "A");
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "b.txt"), "B");
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "r1.txt"), "old");
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "r2.txt"), "old");
}

TEST_F(JobTest, SilentModeAndOverwriteAllNeverAsk) {
  // The first pass sets only the silent option and the second only the header flag, so each must
  // suppress the questions by itself.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "silent" : "AHF_OVERWRITE_ALL");
    BuildPackage({variant == 0 ? 0u : AHF_OVERWRITE_ALL}, {{"o.txt", "new-o"}, {"r.txt", "new-r"}});
    m_settings.silent = variant == 0 ? 1 : 0;
    // The first pass leaves new contents behind. Both files go back to "old" so that the second
    // pass has something to overwrite and cannot succeed on the earlier result.
    WriteFileBytes(m_tempFolder + "o.txt", "old");
    WriteFileBytes(m_tempFolder + "r.txt", "old");
    MakeReadOnly(m_tempFolder + "r.txt");
    m_window.promptTexts.clear();
    m_window.finished = false;
    EXPECT_EQ(RunJob(), SFX_JOB_OK);
    EXPECT_TRUE(m_window.promptTexts.empty());
    EXPECT_EQ(ReadFileBytes(m_tempFolder + "o.txt"), "new-o");
    EXPECT_EQ(ReadFileBytes(m_tempFolder + "r.txt"), "new-r");
  }
}

TEST_F(JobTest, FolderWhereAFileBelongsIsAnOutputFailure) {
  BuildPackage({}, {{"clash", "x"}});
  MakeFolder(m_tempFolder + "clash");
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  // The failure names the file and carries the system's refusal.
  const SfxOutputFailure failure = worker->OutputFailure();
  EXPECT_EQ(FinishJob(), SFX_JOB_OUTPUT_FAILED);
  EXPECT_EQ(failure.path, m_tempFolder + "clash");
  EXPECT_EQ(failure.isFolder, 0);
  EXPECT_NE(failure.reason, static_cast<uint32_t>(tarn::platform::SystemFailureKind::kNone));
  EXPECT_TRUE(m_window.promptTexts.empty());  // no question for a folder
  EXPECT_TRUE(FolderExists(m_tempFolder + "clash"));
}

TEST_F(JobTest, DeclinedQuestionExtractsNothing) {
  BuildPackage({AHF_ASK_QUESTION | AHF_SHOW_INFORMATION, "", "", "", "Install it?"}, {{"f.txt", "x"}});
  m_messageBoxAnswer = IDNO;
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  ASSERT_EQ(worker->messageBoxCaptions.size(), 1u);  // only the question
  EXPECT_EQ(worker->messageBoxCaptionIds[0], static_cast<UINT>(IDS_CAPTION_QUESTION));
  EXPECT_EQ(worker->messageBoxTexts[0], "Install it?");
  EXPECT_EQ(worker->GetJobResult(), SFX_JOB_ABANDONED);
  EXPECT_EQ(FinishJob(), SFX_JOB_ABANDONED);
  EXPECT_FALSE(FileExists(m_tempFolder + "f.txt"));
}

TEST_F(JobTest, InformationIsShownThenExtracts) {
  BuildPackage({AHF_SHOW_INFORMATION, "", "", "", "Read me"}, {{"f.txt", "x"}});
  m_messageBoxAnswer = IDOK;
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  ASSERT_EQ(worker->messageBoxCaptions.size(), 1u);
  EXPECT_EQ(worker->messageBoxCaptionIds[0], static_cast<UINT>(IDS_CAPTION_INFORMATION));
  EXPECT_EQ(FinishJob(), SFX_JOB_OK);
  EXPECT_TRUE(FileExists(m_tempFolder + "f.txt"));
}

TEST_F(JobTest, PackageTitleCaptionsThePackagesMessage) {
  BuildPackage({AHF_SHOW_INFORMATION, "", "", "", "Read me"}, {{"f.txt", "x"}});
  m_settings.title = u"Acme Widget Setup";
  m_messageBoxAnswer = IDOK;
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  ASSERT_EQ(worker->messageBoxCaptions.size(), 1u);
  EXPECT_EQ(worker->messageBoxCaptions[0], L"Acme Widget Setup");
  EXPECT_EQ(FinishJob(), SFX_JOB_OK);
}

TEST_F(JobTest, NotAnArchiveIsAnOpenFailure) {
  m_package = m_root + "not_an_archive.exe";
  // BuildPackage is not used here, so the path has to be set by hand. The 4096 equal bytes give
  // the job a file that opens and reads normally but holds no archive.
  WriteFileBytes(m_package, std::string(4096, 'z'));
  m_settings.modulePath = m_package;
  EXPECT_EQ(RunJob(), SFX_JOB_OPEN_FAILED);
}

// The file line goes off when the command line or the package says so; the
// fact reaches the dialog in the progress snapshot, and nothing of the
// process's application object changes.
TEST_F(JobTest, HiddenFileNamesSwitchTheFileLineOff) {
  struct Case {
    const char* label;
    uint32_t headerFlags;
    int noFileUI;
    int hidden;
  };
  const Case cases[] = {
      {"shown", 0, 0, 0},
      {"package hides", AHF_HIDE_FILE_NAMES, 0, 1},
      {"command line hides", 0, 1, 1},
  };
  // Taken once before the loop and compared after each case, so a job that changed the shared
  // application object would be caught even if a later case set it back.
  const int appNoFileUI = GetTarnSfxApp().m_cmdLine.m_bNoFileUI;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BuildPackage({c.headerFlags}, {{"f.txt", "x"}});
    m_settings.noFileUI = c.noFileUI;
    // Without this the second case would find f.txt from the first and raise an overwrite
    // question.
    m_settings.silent = 1;  // writes over the earlier case's file
    m_window.progressCount = 0;
    StartJob();
    CTestWorker* worker = m_worker;
    ASSERT_TRUE(m_window.WaitFinished(60000));
    SfxProgressSnapshot progress = {};
    // The snapshot is read after the job has finished but before FinishJob destroys the worker.
    // Its total of 1 is the length of the only entry, "x".
    worker->ReadProgress(progress);
    EXPECT_EQ(progress.hideFileNames, c.hidden);
    EXPECT_EQ(progress.total, 1u);
    EXPECT_EQ(FinishJob(), SFX_JOB_OK);
    // The header's flag brings an update of its own, then the file's.
    if (c.headerFlags) {
      EXPECT_GE(m_window.progressCount, 2);
    }
    EXPECT_EQ(GetTarnSfxApp().m_cmdLine.m_bNoFileUI, appNoFileUI);
  }
}

TEST_F(JobTest, TargetPathPastMaxPathIsExtracted) {
  // The longest name an entry holds, below the destination: past MAX_PATH.
  const std::string longName = std::string(120, 'n') + "\\" + std::string(130, 'm') + ".txt";
  BuildPackage({}, {{"short.txt", "s"}, {longName, "x"}});
  ASSERT_GT((m_tempFolder + longName).size(), 260u);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_TRUE(FileExists(m_tempFolder + "short.txt"));
  EXPECT_TRUE(FileExists(m_tempFolder + longName));
}

TEST_F(JobTest, NameReachingOutsideTheDestinationTouchesNothing) {
  // Silent mode overwrites without asking: the file outside must not be
  // deleted, and no folder outside may be created.
  WriteFileBytes(m_root + "victim.txt", "precious");
  BuildPackage({}, {{"ok.txt", "fine"}, {"..\\victim.txt", "evil"}, {"..\\made\\x.txt", "evil"}});
  m_settings.silent = 1;
  EXPECT_EQ(RunJob(), SFX_JOB_OUTPUT_FAILED);
  EXPECT_EQ(ReadFileBytes(m_root + "victim.txt"), "precious");
  EXPECT_FALSE(FolderExists(m_root + "made"));
  EXPECT_FALSE(FileExists(m_tempFolder + "ok.txt"));
}

TEST_F(JobTest, DeviceAndStreamNamesAreADamagedEntryNotAnOutputFailure) {
  // Windows reserves device names in any letter case and also with an extension, hence "CON" and
  // "nul.txt". A colon in a file name selects an alternate stream on NTFS.
  const char* const kNames[] = {"nul.txt", "aux", "CON", "sub\\com1.log", "a.txt:stream"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    BuildPackage({}, {{name, "payload"}, {"after.txt", "x"}});
    m_settings.silent = 1;
    m_window.finished = false;
    EXPECT_EQ(RunJob(), SFX_JOB_ENTRY_FAILED);
    // Opening "a.txt:stream" would create an a.txt as a side effect, so its absence shows that the
    // name was refused before any file was opened. Likewise, "sub" must not have been made for
    // com1.log.
    EXPECT_FALSE(FileExists(m_tempFolder + "a.txt"));
    EXPECT_FALSE(FolderExists(m_tempFolder + "sub"));
    EXPECT_FALSE(FileExists(m_tempFolder + "after.txt"));
  }
}

// The library's failure reaches the result box as words of the user's
// language built from its facts: here, which entry is damaged.
TEST_F(JobTest, ADamagedEntryIsNamedForTheResultBox) {
  std::string data;
  uint32_t x = 12345;
  for (int i = 0; i < 60000; ++i) data += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  BuildPackage({}, {{"first.txt", "fine"}, {"sub\\data.bin", data}});
  std::string bytes = ReadFileBytes(m_package);
  const size_t at = bytes.find(data.substr(30000, 64));
  ASSERT_NE(at, std::string::npos);
  for (size_t i = at - 20000; i < at; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  WriteFileBytes(m_package, bytes);
  m_settings.silent = 1;
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  const SfxOutputFailure failure = worker->OutputFailure();
  const int result = FinishJob();
  EXPECT_TRUE(result == SFX_JOB_READ_FAILED || result == SFX_JOB_ENTRY_FAILED) << result;
  EXPECT_TRUE(failure.path.empty());
  EXPECT_NE(failure.library.find(L"sub\\data.bin"), std::wstring::npos)
      << tarn::platform::HostFromWide(failure.library);
}

TEST_F(JobTest, ReplacingAFileLeavesNoTemporaryFileBeside) {
  BuildPackage({}, {{"o.txt", "new"}, {"dir\\p.txt", "new too"}});
  m_settings.silent = 1;
  // The old content is longer than the new, so a replacement that wrote over it without cutting
  // the file would leave a tail and fail the comparison.
  WriteFileBytes(m_tempFolder + "o.txt", "old and longer");
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "o.txt"), "new");
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((m_tempFolder + "~tk*").c_str(), &data);
  // The streamed name is evaluated only when the check fails, which is when FindFirstFileA has
  // found a file and filled in data.
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << data.cFileName;
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// A read that fails anywhere in the job, in the walk that lists the entries
// or in the extraction, never ends in a success that lacks a file: a walk
// cut short is no list of every entry. (A read the job can do without, such
// as the probe for a package container in a plain archive, may fail and the
// job still succeed.)
TEST_F(JobTest, AReadFailureAnywhereIsNoSuccessWithoutEveryFile) {
  namespace tp = tarn::platform;
  // Records and blocks apart from each other, so that the walk and the
  // extraction read the file and not only what a cache kept.
  const std::vector<TestEntry> entries = LetterEntries('c', ".bin", 12000);
  BuildPackage({}, entries);
  m_settings.silent = 1;
  for (uint32_t nth = 1;; ++nth) {
    const std::string out = m_root + "out" + std::to_string(nth) + "\\";
    m_settings.to = out;
    tp::InjectFault(tp::FaultOp::Read, nth, tp::FaultKind::Fail);
    const int result = RunJob();
    const uint32_t reads = tp::FaultCallCount(tp::FaultOp::Read);
    tp::ClearFaults();
    if (result == SFX_JOB_OK) {
      for (const TestEntry& entry : entries)
        EXPECT_EQ(ReadFileBytes(out + entry.name), entry.content) << "read " << nth << " failed; job result 0";
    }
    // The job needed fewer reads than nth: every read has had its turn, and
    // the run without a failure must succeed.
    if (reads < nth) {
      EXPECT_EQ(result, SFX_JOB_OK);
      break;
    }
  }
}

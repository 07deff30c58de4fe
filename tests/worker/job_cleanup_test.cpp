// Clean-up (when, and what it removes) and the run record in the registry.
#include "job_fixture.h"
#include "platform/process.h"

TEST_F(JobTest, CleanUpWaitsForTheApplicationToEnd) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry(), {"data\\f.txt", "x"}});
  SetEnvironmentVariableA("TARN_PROBE_WAIT_MS", "1500");
  const DWORD start = GetTickCount();
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  const DWORD took = GetTickCount() - start;
  // The probe wrote its report just before it ended: the job was still waiting.
  EXPECT_TRUE(ReadProbe().present);
  EXPECT_GE(took, 1500u);
  EXPECT_FALSE(FileExists(m_tempFolder + "probe.exe"));
  EXPECT_FALSE(FolderExists(m_tempFolder + "data"));
  EXPECT_TRUE(FolderExists(m_tempFolder));  // the folder itself stays (exit removes it)
}

TEST_F(JobTest, CleanUpWithoutApplicationIsImmediate) {
  BuildPackage({AHF_CLEAN_UP}, {{"a\\b\\c.txt", "x"}, {"top.txt", "y"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_FALSE(FileExists(m_tempFolder + "top.txt"));
  EXPECT_FALSE(FolderExists(m_tempFolder + "a"));
  EXPECT_TRUE(FolderExists(m_tempFolder));
}

TEST_F(RunRecordTest, CleanUpAfterAFailedStartIsALaunchFailure) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "no_such_program.exe"}, {{"f.txt", "x"}});
  EXPECT_EQ(RunJob(), SFX_JOB_LAUNCH_FAILED);
  EXPECT_FALSE(FileExists(m_tempFolder + "f.txt"));
  EXPECT_EQ(ReadRunRecord("Execute"), m_tempFolder + "no_such_program.exe ");
}

TEST_F(JobTest, DestinationPastMaxPathIsExtractedRunAndCleanedUp) {
  // The data's paths pass 300 characters; the application's stays below
  // MAX_PATH, which Wine's process creation cannot pass.
  std::string dest = m_root + "Deep\\";
  while (dest.size() < 215) dest += std::string(30, 'd') + "\\";
  dest += std::string(240 - dest.size(), 'e') + "\\";
  const std::string data = "data\\" + std::string(60, 'f') + ".txt";
  // Given as -to: the header's field holds 255 characters.
  m_settings.to = dest;
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry(), {data, "x"}});
  ASSERT_GT((dest + data).size(), 300u);
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_TRUE(ReadProbe().present);
  EXPECT_FALSE(FileExists(dest + "probe.exe"));
  EXPECT_FALSE(FolderExists(dest + "data"));
}

TEST_F(JobTest, TemporaryDestinationIsEmptiedWhole) {
  // What the application left in the run's own folder goes as well.
  BuildPackage({AHF_CLEAN_UP}, {{"f.txt", "x"}});
  WriteFileBytes(m_tempFolder + "left_by_app.log", "log");
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_FALSE(FileExists(m_tempFolder + "left_by_app.log"));
  EXPECT_FALSE(FileExists(m_tempFolder + "f.txt"));
}

TEST_F(JobTest, CleanUpSparesWhatTheDestinationHeldBefore) {
  const std::string dest = m_root + "Documents\\";
  MakeFolder(dest);
  MakeFolder(dest + "shared\\");
  WriteFileBytes(dest + "mine.doc", "user data");
  WriteFileBytes(dest + "shared\\notes.txt", "more user data");
  BuildPackage({AHF_EXTRACT_TO_FOLDER | AHF_CLEAN_UP, "", "", dest},
               {{"setup.ini", "a"}, {"shared\\lib.dll", "b"}, {"new\\deep\\x.bin", "c"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(dest + "mine.doc"), "user data");
  EXPECT_EQ(ReadFileBytes(dest + "shared\\notes.txt"), "more user data");
  EXPECT_FALSE(FileExists(dest + "setup.ini"));
  EXPECT_FALSE(FileExists(dest + "shared\\lib.dll"));
  EXPECT_TRUE(FolderExists(dest + "shared"));  // it was there before
  EXPECT_FALSE(FolderExists(dest + "new"));     // made by the job, removed deepest first
  EXPECT_TRUE(FolderExists(dest));
}

TEST_F(JobTest, CleanUpSparesASkippedFile) {
  const std::string dest = m_root + "Keep\\";
  MakeFolder(dest);
  WriteFileBytes(dest + "config.ini", "user's own");
  BuildPackage({AHF_EXTRACT_TO_FOLDER | AHF_CLEAN_UP, "", "", dest}, {{"config.ini", "packaged"}});
  m_window.promptAnswers = {SFX_PROMPT_NO};
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(dest + "config.ini"), "user's own");
}

TEST_F(JobTest, NoCleanUpKeepsTheFiles) {
  BuildPackage({}, {{"f.txt", "x"}});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_TRUE(FileExists(m_tempFolder + "f.txt"));
}

TEST_F(RunRecordTest, HoldsThisRun) {
  WriteRunRecord("LastExecute", "stale");
  WriteRunRecord("LastTemp", "stale");
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe", "-p"}, {ProbeEntry()});
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadRunRecord("LastExecute"), m_package);
  EXPECT_EQ(ReadRunRecord("LastTemp"), m_tempFolder);
  EXPECT_EQ(ReadRunRecord("Execute"), m_tempFolder + "probe.exe -p");
}

TEST_F(RunRecordTest, IsWrittenEvenWhenTheArchiveCannotBeOpened) {
  m_settings.modulePath = m_root + "missing.exe";
  EXPECT_EQ(RunJob(), SFX_JOB_OPEN_FAILED);
  EXPECT_EQ(ReadRunRecord("LastExecute"), m_root + "missing.exe");
  EXPECT_EQ(ReadRunRecord("LastTemp"), m_tempFolder);
}

TEST_F(JobTest, SilentCleanUpNeverDeletesAFileThatWasThereBefore) {
  // Silent runs write over existing files without asking; clean-up then
  // removes only what the run created. The user's file keeps the package's
  // version (README), in whatever case its name was spelt.
  const std::string dest = m_root + "UserFiles\\";
  MakeFolder(dest);
  MakeFolder(dest + "Sub\\");
  WriteFileBytes(dest + "data.txt", "user 1");
  WriteFileBytes(dest + "DATA2.TXT", "user 2");
  WriteFileBytes(dest + "Sub\\Notes.TXT", "user 3");
  BuildPackage({AHF_EXTRACT_TO_FOLDER | AHF_CLEAN_UP, "", "", dest},
               {{"data.txt", "pkg 1"}, {"data2.txt", "pkg 2"}, {"sub\\notes.txt", "pkg 3"},
                {"fresh.txt", "pkg 4"}, {"fresh.txt", "pkg 4 again"}, {"new\\f.txt", "pkg 5"}});
  m_settings.silent = 1;
  EXPECT_EQ(RunJob(), SFX_JOB_OK);
  EXPECT_EQ(ReadFileBytes(dest + "data.txt"), "pkg 1");
  EXPECT_EQ(ReadFileBytes(dest + "DATA2.TXT"), "pkg 2");
  EXPECT_EQ(ReadFileBytes(dest + "Sub\\Notes.TXT"), "pkg 3");
  // What the run brought goes, a name it wrote twice included.
  EXPECT_FALSE(FileExists(dest + "fresh.txt"));
  EXPECT_FALSE(FolderExists(dest + "new"));
  EXPECT_TRUE(FolderExists(dest + "Sub"));
}

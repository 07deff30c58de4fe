// What a deployment script relies on: the application's exit code when the
// package waits for it, silent runs that never wait for a person, and a
// temporary folder that is written to only while it is the one start-up made.
#include "image/package_settings.h"
#include "job_fixture.h"

namespace {

using tarn::image::kPackageExitCodeOfJob;
using tarn::image::kPackageSilentDeclines;
using tarn::image::kPackageWaitForApp;

struct ExitCodeCase {
  const char* label;
  uint32_t headerFlags;
  uint32_t packageFlags;
  long long expected;  // GetAppExitCode(); -1: not known
};

TEST_F(JobTest, ApplicationExitCodeIsKeptOnlyWhenTheJobWaitsForIt) {
  const ExitCodeCase cases[] = {
      {"clean-up waits", AHF_CLEAN_UP, 0, 3},
      {"--wait without clean-up", 0, kPackageWaitForApp, 3},
      {"--exit-code job", AHF_CLEAN_UP, kPackageExitCodeOfJob, -1},
      {"no wait", 0, 0, -1},
  };
  for (const ExitCodeCase& c : cases) {
    SCOPED_TRACE(c.label);
    BuildPackage({AHF_RUN_APPLICATION | c.headerFlags, "probe.exe"}, {ProbeEntry()});
    m_settings.packageFlags = c.packageFlags;
    SetEnvironmentVariableA("TARN_PROBE_EXIT", "3");
    m_window.finished = false;
    StartJob();
    CTestWorker* worker = m_worker;
    ASSERT_TRUE(m_window.WaitFinished(60000));
    EXPECT_EQ(worker->GetAppExitCode(), c.expected);
    EXPECT_EQ(FinishJob(), SFX_JOB_OK);
    WaitForProbe();  // the unwaited probe ends before the next case
  }
}

struct SilentCase {
  const char* label;
  uint32_t headerFlags;
  uint32_t packageFlags;
  int expected;
};

TEST_F(JobTest, SilentRunShowsNoBoxAndAnswersTheQuestionAsThePackageSays) {
  const SilentCase cases[] = {
      {"information skipped", AHF_SHOW_INFORMATION, 0, SFX_JOB_OK},
      {"question taken as yes", AHF_ASK_QUESTION, 0, SFX_JOB_OK},
      {"--ask-silent no declines", AHF_ASK_QUESTION, kPackageSilentDeclines, SFX_JOB_ABANDONED},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.label);
    BuildPackage({c.headerFlags, "", "", "", "Install it?"}, {{"f.txt", "x"}});
    m_settings.silent = 1;
    m_settings.packageFlags = c.packageFlags;
    DeleteFileA((m_tempFolder + "f.txt").c_str());
    m_messageBoxAnswer = IDNO;  // what a box would have answered, if one were shown
    StartJob();
    CTestWorker* worker = m_worker;
    ASSERT_TRUE(m_window.WaitFinished(60000));
    EXPECT_TRUE(worker->messageBoxCaptions.empty());
    EXPECT_EQ(FinishJob(), c.expected);
    EXPECT_EQ(FileExists(m_tempFolder + "f.txt"), c.expected == SFX_JOB_OK);
  }
}

TEST_F(JobTest, TempFolderThatIsNoLongerOursIsNeitherWrittenNorCleaned) {
  BuildPackage({AHF_CLEAN_UP}, {{"f.txt", "x"}});
  const std::string path = m_tempFolder.substr(0, m_tempFolder.size() - 1);
  // Held, the folder cannot be renamed away; where the system lets it go
  // anyway, the job must notice the folder now standing in its place.
  if (!MoveFileA(path.c_str(), (m_root + "moved").c_str())) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    m_heldTemp.Release();
    ASSERT_TRUE(MoveFileA(path.c_str(), (m_root + "moved").c_str()));
  }
  MakeFolder(m_tempFolder);
  WriteFileBytes(m_tempFolder + "someone.txt", "theirs");
  EXPECT_EQ(RunJob(), SFX_JOB_OUTPUT_FAILED);
  EXPECT_FALSE(FileExists(m_tempFolder + "f.txt"));
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "someone.txt"), "theirs");
}

}  // namespace

// Cancel, the run gate, the prompt rendezvous, and the kept result.
#include <memory>

#include "job_fixture.h"

namespace {

// Bytes that do not compress, so that the file takes many blocks.
std::string NoiseBytes(std::size_t n) {
  std::string s(n, '\0');
  // A fixed seed gives the same bytes on each run. It must not be zero: the shifts and
  // exclusive-ors below would keep a zero state at zero and fill the file with equal, highly
  // compressible bytes.
  uint32_t x = 0x12345678u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace

TEST(RunGate, PauseAndResumeAnswerOnlyOnAChange) {
  CSfxWorkThread worker;  // never started: only the gate is used
  EXPECT_TRUE(worker.PauseForCancel());
  EXPECT_FALSE(worker.PauseForCancel());
  EXPECT_TRUE(worker.ResumeAfterCancel());
  EXPECT_FALSE(worker.ResumeAfterCancel());
  EXPECT_EQ(worker.GetJobResult(), -1);
}

TEST_F(JobTest, JobWaitsAtTheGateUntilTheCancelQuestionIsAnswered) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry()});
  // StartJob closes the gate while the thread is still suspended, so the job cannot slip past
  // before the test looks.
  m_pauseBeforeStart = true;  // the cancel question is open
  StartJob();
  m_window.PumpFor(1500);
  EXPECT_FALSE(m_window.finished);
  EXPECT_FALSE(m_window.launchRequested);  // extracted, but not past the gate
  EXPECT_TRUE(FileExists(m_tempFolder + "probe.exe"));
  EXPECT_TRUE(m_worker->ResumeAfterCancel());  // the user said no
  EXPECT_EQ(FinishJob(), SFX_JOB_OK);
  EXPECT_TRUE(m_window.launchRequested);
}

TEST_F(JobTest, CancelConfirmedAtTheGateAbandonsWithCleanUp) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry()});
  m_pauseBeforeStart = true;
  StartJob();
  m_window.PumpFor(1000);
  // Abort comes before resume. The other way round, the job could leave the gate and ask for the
  // launch before it saw the cancel.
  m_worker->AbortJob();
  m_worker->ResumeAfterCancel();
  EXPECT_EQ(FinishJob(), SFX_JOB_ABANDONED);
  EXPECT_FALSE(m_window.launchRequested);
  EXPECT_FALSE(FileExists(m_tempFolder + "probe.exe"));
}

TEST_F(JobTest, AfterTheGateCancelDoesNothing) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "probe.exe"}, {ProbeEntry()});
  SetEnvironmentVariableA("TARN_PROBE_WAIT_MS", "1000");
  StartJob();
  // Starts as TRUE so that the check below also fails if the launch hook never runs.
  BOOL pauseDuringLaunch = TRUE;
  m_window.beforeLaunch = [&] { pauseDuringLaunch = m_worker->PauseForCancel(); };
  EXPECT_EQ(FinishJob(), SFX_JOB_OK);
  EXPECT_FALSE(pauseDuringLaunch);
}

TEST_F(JobTest, CancelDuringExtractionRemovesThePartFileAndAbandons) {
  // 24u << 20 is 25,165,824 bytes, long enough for the abort at the first progress update to land
  // in the middle of big.bin. The small second entry shows that the job does not go on to the next
  // file.
  BuildPackage({}, {{"big.bin", NoiseBytes(24u << 20)}, {"after.txt", "x"}});
  StartJob();
  CTestWorker* worker = m_worker;
  m_window.onFirstProgress = [worker] { worker->AbortJob(); };
  EXPECT_EQ(FinishJob(), SFX_JOB_ABANDONED);
  EXPECT_FALSE(FileExists(m_tempFolder + "big.bin"));
  EXPECT_FALSE(FileExists(m_tempFolder + "after.txt"));
}

TEST_F(JobTest, CancelAtAPromptStopsBeforeTheNextFile) {
  BuildPackage({}, {{"first.txt", "new"}, {"second.txt", "x"}});
  WriteFileBytes(m_tempFolder + "first.txt", "old");
  m_window.promptAnswers = {SFX_PROMPT_CANCEL};
  EXPECT_EQ(RunJob(), SFX_JOB_ABANDONED);
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "first.txt"), "old");
  EXPECT_FALSE(FileExists(m_tempFolder + "second.txt"));
}

TEST_F(JobTest, PromptStaysValidWhenTheWorkerStopsWaiting) {
  BuildPackage({}, {{"first.txt", "new"}});
  WriteFileBytes(m_tempFolder + "first.txt", "old");
  m_window.deferPrompts = true;  // the dialog is slow to answer
  StartJob();
  // The lambda copies this local pointer, and it can only be taken after StartJob, which creates
  // the worker.
  CTestWorker* worker = m_worker;
  m_window.onPrompt = [worker] { worker->AbortJob(); };  // the worker gives up waiting
  ASSERT_TRUE(m_window.WaitFinished(60000));
  EXPECT_EQ(m_window.result, SFX_JOB_ABANDONED);
  EXPECT_EQ(FinishJob(), SFX_JOB_ABANDONED);
  // The worker and the job are gone; the dialog still holds a live request.
  ASSERT_EQ(m_window.deferred.size(), 1u);
  PromptRequestPtr late = m_window.deferred[0];
  m_window.deferred.clear();
  // Once the deferred list is cleared, a count of 1 means that the worker has dropped its share
  // and late is the sole owner. The request and its event therefore outlive the job.
  EXPECT_EQ(late.use_count(), 1);
  AnswerPromptRequest(*late, SFX_PROMPT_YES);
  // A timeout of 0 only polls: the answer must already have set the event. The file check that
  // follows shows that a late Yes overwrites nothing.
  EXPECT_EQ(WaitForSingleObject(late->hAnswered, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ReadFileBytes(m_tempFolder + "first.txt"), "old");
}

TEST_F(JobTest, ResultIsKeptForTheExitCode) {
  BuildPackage({AHF_RUN_APPLICATION | AHF_CLEAN_UP, "nothing_here.exe"}, {});
  StartJob();
  CTestWorker* worker = m_worker;
  ASSERT_TRUE(m_window.WaitFinished(60000));
  // Read the result before FinishJob, which destroys the worker.
  EXPECT_EQ(worker->GetJobResult(), SFX_JOB_LAUNCH_FAILED);
  EXPECT_EQ(FinishJob(), SFX_JOB_LAUNCH_FAILED);
}

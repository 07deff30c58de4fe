// The process exit code of a run: what a deployment script learns.
#include <gtest/gtest.h>

#include "sfx/frontend/sfx_exit_code.h"
#include "sfx/protocol/sfx_messages.h"

namespace {

struct ExitCase {
  int startup;
  int job;
  int expected;
};

TEST(SfxExitCode, JobResultOrStartupStepNeverClaimsSuccessWithoutOne) {
  const ExitCase cases[] = {
      {kSfxNoResult, SFX_JOB_OK, 0},
      {kSfxNoResult, SFX_JOB_OPEN_FAILED, 1},
      {kSfxNoResult, SFX_JOB_OUTPUT_FAILED, 3},
      {kSfxNoResult, SFX_JOB_LAUNCH_FAILED, 5},
      {kSfxNoResult, SFX_JOB_ABANDONED, 6},
      // Start-up stopped before the job: its own code, whatever the worker kept.
      {SFX_JOB_OPEN_FAILED, kSfxNoResult, 1},
      {SFX_JOB_READ_FAILED, kSfxNoResult, 2},
      {SFX_JOB_ABANDONED, SFX_JOB_OK, 6},
      // No result at all, or nonsense: a failure, never 0.
      {kSfxNoResult, kSfxNoResult, 2},
      {kSfxNoResult, 77, 2},
      {SFX_JOB_OK, SFX_JOB_OK, 2},
      {42, kSfxNoResult, 2},
  };
  for (const ExitCase& c : cases) {
    EXPECT_EQ(SfxExitCode(c.startup, c.job), c.expected) << "start-up " << c.startup << ", job " << c.job;
  }
}

TEST(SfxExitCode, ApplicationCodeOnlyAfterASucceededJob) {
  struct AppCase {
    int job;
    long long app;
    int expected;
  };
  const AppCase cases[] = {
      {SFX_JOB_OK, 3, 3},
      {SFX_JOB_OK, 0, 0},
      {SFX_JOB_OK, 0xFFFFFFFFll, -1},  // the whole 32-bit code passes
      {SFX_JOB_OK, kSfxNoAppExitCode, 0},
      // A failed job (the files could not all be cleaned, say) wins.
      {SFX_JOB_READ_FAILED, 3, 2},
      {kSfxNoResult, 3, 2},
  };
  for (const AppCase& c : cases) {
    EXPECT_EQ(SfxExitCode(kSfxNoResult, c.job, c.app), c.expected) << "job " << c.job << ", application " << c.app;
  }
  // Start-up stopped before the job: never the application's code.
  EXPECT_EQ(SfxExitCode(SFX_JOB_ABANDONED, SFX_JOB_OK, 3), SFX_JOB_ABANDONED);
}

}  // namespace

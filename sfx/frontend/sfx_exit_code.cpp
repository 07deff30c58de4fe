#include "sfx/frontend/sfx_exit_code.h"

#include "sfx/protocol/sfx_messages.h"

namespace {
bool IsJobResult(int n) { return n >= SFX_JOB_OK && n <= SFX_JOB_ABANDONED; }
}  // namespace

int SfxExitCode(int nStartupResult, int nJobResult, long long llAppExitCode) {
  if (nStartupResult != kSfxNoResult) {
    // A start-up stop is never a success.
    return IsJobResult(nStartupResult) && nStartupResult != SFX_JOB_OK ? nStartupResult : SFX_JOB_READ_FAILED;
  }
  if (nJobResult == SFX_JOB_OK && llAppExitCode >= 0 && llAppExitCode <= 0xFFFFFFFFll)
    return static_cast<int>(static_cast<unsigned>(llAppExitCode));
  if (IsJobResult(nJobResult)) return nJobResult;
  // No result at all (or one out of range): nothing may claim success.
  return SFX_JOB_READ_FAILED;
}

#pragma once
// The process exit code of a run, for deployment scripts: 0 when the job
// succeeded, otherwise the job result 1 to 6 (sfx/protocol/sfx_messages.h), or
// the result that fits a start-up step that stopped before the job. When the
// package waited for its application and the job succeeded, the
// application's own exit code.

// Neither start-up nor the job has reported a result.
constexpr int kSfxNoResult = -1;
// The application's exit code is not known (not waited for, or the package
// exits with its own result only).
constexpr long long kSfxNoAppExitCode = -1;

// `nStartupResult`: what start-up stopped with (kSfxNoResult when it handed
// over to the job). `nJobResult`: what the job posted (kSfxNoResult when it
// never posted one: the job did not run to any end, which is a failure).
// `llAppExitCode`: the application's exit code (0 to 0xFFFFFFFF) or
// kSfxNoAppExitCode.
int SfxExitCode(int nStartupResult, int nJobResult, long long llAppExitCode = kSfxNoAppExitCode);

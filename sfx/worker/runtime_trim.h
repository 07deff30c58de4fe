#pragma once
// What the stub's runtime (sfx/worker/runtime_trim.cpp) does when memory runs out.
// The stub is built without exceptions, so a failed allocation cannot be
// thrown back to the job: it ends the process with the job's failure code
// (SFX_JOB_READ_FAILED), showing nothing. Before that, the job's failure
// clean-up runs when the allocation failed on the thread that set it here
// (the worker, while a job runs): an emergency reserve is given back to the
// heap for it first. Running out again inside it ends the process at once.
namespace tarn::sfx {

using OutOfMemoryCleanUp = void (*)(void* context);

// Sets clean_up for the calling thread while the object lives. One at a time.
class OutOfMemoryScope {
 public:
  OutOfMemoryScope(OutOfMemoryCleanUp cleanUp, void* context);
  ~OutOfMemoryScope();
  OutOfMemoryScope(const OutOfMemoryScope&) = delete;
  OutOfMemoryScope& operator=(const OutOfMemoryScope&) = delete;
};

// The end of the run when memory is exhausted (or a runtime helper reports a
// failure it could only throw): never returns.
[[noreturn]] void OutOfMemory() noexcept;

}  // namespace tarn::sfx

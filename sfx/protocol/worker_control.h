#pragma once
// What the progress dialog (or a silent run's window) may do with the worker
// and read of it, all on the dialog's thread: start the job, hold it for the
// cancel question and let it go on, abort it, take a snapshot of its
// progress, and name the application it starts. The dialog knows the worker
// through this and the messages (sfx_messages.h) only.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The packager's status path is at most 256 bytes; the snapshot's buffer
// leaves room to spare.
constexpr std::size_t kProgressPathSize = 520;

struct SfxProgressSnapshot {
  uint64_t total;  // all file data of the package; 0 until the job has counted it
  uint64_t done;   // the entries handled so far and the part of the current one
  // The file line stays off: asked for on the command line, or by the
  // package (the job learns that from the archive header).
  int hideFileNames;
  char path[kProgressPathSize];  // the file being written, NUL-terminated
};

// What an output failure (job result 3) concerned: the file or folder, and
// why the system refused it.
struct SfxOutputFailure {
  std::string path;   // empty: not known
  int isFolder = 0;
  uint32_t reason = 0;  // tarn::platform::SystemFailureKind
  uint32_t code = 0;    // the system's own error number; 0: none
  // A failure of the archive library (reading, not output), in the user's
  // language; empty: none to tell. reason and code then give the system's.
  std::wstring library;
};

class CSfxWorkerControl {
 public:
  // Posts the job's start to the worker's thread.
  virtual BOOL PostStart() = 0;
  // Closes the run gate while the cancel question is open; FALSE when the
  // job has passed it for good (the application is being started) or it is
  // closed already.
  virtual BOOL PauseForCancel() = 0;
  // Opens the gate again; FALSE when it was not closed by PauseForCancel.
  virtual BOOL ResumeAfterCancel() = 0;
  // Asks the job to stop at its next step (and the packager mid-file).
  virtual void AbortJob() = 0;
  // The counters as they are now.
  virtual void ReadProgress(SfxProgressSnapshot& progress) = 0;
  // The application the job starts (destination folder + name); what a
  // launch failure names.
  virtual std::string ApplicationPath() const = 0;
  // After job result 3: what could not be made or written, and why.
  virtual SfxOutputFailure OutputFailure() const = 0;

 protected:
  // Nobody deletes a worker through this interface.
  ~CSfxWorkerControl() = default;
};

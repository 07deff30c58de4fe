#pragma once
// A user-interface thread object: a thread with its own message queue whose
// body is the object's Run(). Threads are made from a factory so that the
// object of a derived class exists before its thread starts.
#include <windows.h>

namespace sfxfw {

class CUiThread {
 public:
  CUiThread() = default;
  virtual ~CUiThread();
  CUiThread(const CUiThread&) = delete;
  CUiThread& operator=(const CUiThread&) = delete;

  // First call on the new thread; FALSE ends the thread at once (exit code
  // from ExitInstance).
  virtual BOOL InitInstance() { return FALSE; }
  // The thread's body after InitInstance; the result is the exit code. The
  // default runs a plain message loop, then ExitInstance.
  virtual int Run();
  virtual int ExitInstance() { return 0; }

  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
  DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
  BOOL PostThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageW(m_nThreadID, nMsg, wParam, lParam);
  }

  HANDLE m_hThread = nullptr;  // closed by the destructor when still set
  DWORD m_nThreadID = 0;
  // TRUE: the thread deletes its object when it ends. Owners of stoppable
  // threads clear it and delete the object themselves.
  BOOL m_bAutoDelete = TRUE;

 private:
  static unsigned __stdcall ThreadEntry(void* pParam);
  friend CUiThread* BeginUiThread(CUiThread* (*)(), int, unsigned, DWORD);
};

using UiThreadFactory = CUiThread* (*)();

// Factory for any default-constructible thread class.
template <class T>
CUiThread* NewUiThread() {
  return new T;
}

// Creates an object with `pfnFactory` and its thread with the given priority
// and stack size (0: default). With CREATE_SUSPENDED in `dwCreateFlags` the
// thread waits for the owner's ResumeThread. Null when either cannot be made
// (the object is then deleted).
CUiThread* BeginUiThread(UiThreadFactory pfnFactory, int nPriority = THREAD_PRIORITY_NORMAL,
                         unsigned nStackSize = 0, DWORD dwCreateFlags = 0);

}  // namespace sfxfw

/*
 * Starts a thread around an object and runs that object's life on it. BeginUiThread builds the
 * object, creates the thread suspended and fills in handle and id before letting it go.
 * ThreadEntry then calls InitInstance and either Run or ExitInstance, and the destructor closes
 * the handle.
 */
#include "sfx/framework/ui_thread.h"

#include <process.h>

namespace sfxfw {

CUiThread::~CUiThread() {
  if (m_hThread) {
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
}

int CUiThread::Run() {
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return ExitInstance();
}

unsigned __stdcall CUiThread::ThreadEntry(void* pParam) {
  auto* pThread = static_cast<CUiThread*>(pParam);
  int nExit = pThread->InitInstance() ? pThread->Run() : pThread->ExitInstance();
  // The object is still used here, after Run: owners that delete it
  // themselves wait for the thread handle first.
  if (pThread->m_bAutoDelete) delete pThread;
  return static_cast<unsigned>(nExit);
}

CUiThread* BeginUiThread(UiThreadFactory pfnFactory, int nPriority, unsigned nStackSize, DWORD dwCreateFlags) {
  if (!pfnFactory) return nullptr;
  CUiThread* pThread = pfnFactory();
  if (!pThread) return nullptr;
  unsigned nId = 0;
  // Suspended whatever the caller asked for, so that the new thread cannot use or delete the
  // object before its handle and id are stored.
  uintptr_t h = _beginthreadex(nullptr, nStackSize, &CUiThread::ThreadEntry, pThread, CREATE_SUSPENDED, &nId);
  if (h == 0) {
    delete pThread;
    return nullptr;
  }
  pThread->m_hThread = reinterpret_cast<HANDLE>(h);
  pThread->m_nThreadID = nId;
  ::SetThreadPriority(pThread->m_hThread, nPriority);
  // Last use of the object here: once resumed, an auto-deleting thread may free it at any moment.
  if (!(dwCreateFlags & CREATE_SUSPENDED)) pThread->ResumeThread();
  return pThread;
}

}  // namespace sfxfw

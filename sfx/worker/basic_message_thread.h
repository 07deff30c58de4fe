#pragma once
// A thread with a message queue and a loop of its own. Derived classes run
// long jobs in OnThreadMessage; a thread WM_CLOSE (no window) stops the loop;
// a throwing handler never ends the thread. The object never deletes itself:
// the owner stops it (PostStop, StopAndWait), waits on m_hThread, then
// calls Destroy().
#include <windows.h>

#include <atomic>
#include <string>

#include "sfx/framework/ui_thread.h"

class CBasicMessageThread : public sfxfw::CUiThread {
 public:
  CBasicMessageThread();
  ~CBasicMessageThread() override;

  BOOL InitInstance() override;
  int Run() override;
  int ExitInstance() override;

  // Deletes the object through its virtual destructor (null-safe).
  virtual void Destroy();
  // Posts stop messages every 100 ms until the loop has ended.
  virtual void StopAndWait();
  // Sets m_bStopRequested and posts WM_CLOSE to the thread.
  virtual BOOL PostStop();
  // Called once when the loop is over.
  virtual BOOL OnThreadEnd();
  // Every message the loop takes except the stop message; 0 = not handled.
  virtual BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
  // After m_hStarted is signalled, before the loop; 0 ends the thread.
  virtual BOOL OnThreadReady();
  // First call on the new thread; 0 ends the thread.
  virtual BOOL OnThreadStart();
  // OnThreadMessage threw a string / anything else.
  virtual void OnMessageError(std::string* pError);
  virtual void OnMessageFault();
  // The loop itself (outside the handler) threw a string / anything else.
  virtual void OnLoopError(std::string* pError);
  virtual void OnLoopFault();

  // TRUE when the thread signalled its start within `dwTimeout` ms.
  BOOL WaitForStart(DWORD dwTimeout);
  // On the thread itself: handles what is queued without waiting for more.
  // FALSE only when the quit message was taken.
  BOOL PumpPendingMessages();

  static sfxfw::CUiThread* CreateObject() { return new CBasicMessageThread; }

  HANDLE m_hStarted;
  // Written by one thread, polled by the other; each only goes 0 -> 1.
  std::atomic<LONG> m_bStopRequested;
  std::atomic<LONG> m_bLoopEnded;

 private:
  // DispatchOne offers one taken message to the handler, then translates
  // and dispatches it when unhandled and addressed to a window;
  // HandleMessage does that and drops what the handler throws.
  void HandleMessage(MSG& msg);
  void DispatchOne(MSG& msg);
  // Takes and handles messages until the stop message or the quit message.
  void RunLoop(MSG& msg);
};

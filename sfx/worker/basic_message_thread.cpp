#include "sfx/worker/basic_message_thread.h"

namespace {
constexpr DWORD kStopRetryMs = 100;
}  // namespace

CBasicMessageThread::CBasicMessageThread()
    : m_hStarted(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_bStopRequested(0), m_bLoopEnded(0) {
  // The owner deletes the object, after the thread has ended.
  m_bAutoDelete = FALSE;
}

CBasicMessageThread::~CBasicMessageThread() {
  if (m_hStarted) {
    ::CloseHandle(m_hStarted);
    m_hStarted = nullptr;
  }
  if (m_hThread) {
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
}

BOOL CBasicMessageThread::InitInstance() { return TRUE; }

int CBasicMessageThread::ExitInstance() { return CUiThread::ExitInstance(); }

void CBasicMessageThread::Destroy() { delete this; }

BOOL CBasicMessageThread::PostStop() {
  m_bStopRequested = 1;
  return ::PostThreadMessageW(m_nThreadID, WM_CLOSE, 0, 0);
}

void CBasicMessageThread::StopAndWait() {
  // While a handler runs the stop messages pile up; the loop takes the first
  // as soon as the handler returns.
  // The wait ends as soon as the thread does: no fixed pause at exit.
  while (!m_bLoopEnded) {
    PostStop();
    if (m_hThread == nullptr) {
      ::Sleep(kStopRetryMs);
    } else if (::WaitForSingleObject(m_hThread, kStopRetryMs) == WAIT_OBJECT_0) {
      break;
    }
  }
}

BOOL CBasicMessageThread::OnThreadEnd() { return TRUE; }
BOOL CBasicMessageThread::OnThreadMessage(UINT, WPARAM, LPARAM) { return 0; }
BOOL CBasicMessageThread::OnThreadReady() { return TRUE; }
BOOL CBasicMessageThread::OnThreadStart() { return TRUE; }
void CBasicMessageThread::OnMessageError(std::string*) {}
void CBasicMessageThread::OnMessageFault() {}
void CBasicMessageThread::OnLoopError(std::string*) {}
void CBasicMessageThread::OnLoopFault() {}

BOOL CBasicMessageThread::WaitForStart(DWORD dwTimeout) {
  return m_hStarted && ::WaitForSingleObject(m_hStarted, dwTimeout) == WAIT_OBJECT_0;
}

void CBasicMessageThread::DispatchOne(MSG& msg) {
  if (!OnThreadMessage(msg.message, msg.wParam, msg.lParam) && msg.hwnd) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// The stub is built without exceptions: nothing it runs throws, and a
// handler has nothing to be caught from.
void CBasicMessageThread::HandleMessage(MSG& msg) {
#if __cpp_exceptions
  try {
    DispatchOne(msg);
  } catch (std::string& error) {
    OnMessageError(&error);
  } catch (...) {
    OnMessageFault();
  }
#else
  DispatchOne(msg);
#endif
}

void CBasicMessageThread::RunLoop(MSG& msg) {
  while (!m_bStopRequested && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == WM_CLOSE) {
      m_bStopRequested = 1;
      break;
    }
    HandleMessage(msg);
  }
}

int CBasicMessageThread::Run() {
  if (!OnThreadStart()) {
    m_bLoopEnded = 1;
    ::SetEvent(m_hStarted);
    return -1;
  }
  MSG msg;
  // The system makes the thread's queue at its first message call; only
  // then can anything be posted to the thread.
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  ::SetEvent(m_hStarted);
  if (!OnThreadReady()) {
    m_bLoopEnded = 1;
    return -1;
  }
#if __cpp_exceptions
  try {
    RunLoop(msg);
  } catch (std::string& error) {
    OnLoopError(&error);
  } catch (...) {
    OnLoopFault();
  }
#else
  RunLoop(msg);
#endif
  OnThreadEnd();
  m_bLoopEnded = 1;
  return 0;
}

BOOL CBasicMessageThread::PumpPendingMessages() {
  if (m_bStopRequested) return TRUE;
  MSG msg;
  while (!m_bStopRequested) {
    if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      m_bStopRequested = 1;
      return FALSE;
    }
    if (msg.hwnd == nullptr && msg.message == WM_CLOSE) {
      m_bStopRequested = 1;
      return TRUE;
    }
    HandleMessage(msg);
  }
  return TRUE;
}

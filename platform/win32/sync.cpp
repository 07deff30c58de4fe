/*
 * Wraps Win32 synchronization primitives and threads behind untyped pointers that are cast back at
 * each use. The mutex and condition own heap-allocated structures, while the thread and event hold
 * kernel handles. A thread's function and argument travel in a heap block that Start allocates and
 * the new thread frees.
 */
#include "platform/sync.h"

#include <windows.h>

namespace tarn::platform {

namespace {
CRITICAL_SECTION* Section(void* p) { return static_cast<CRITICAL_SECTION*>(p); }

struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};

DWORD WINAPI RunThread(void* p) {
  // Copied to the stack and freed first, so the block is released even if the function ends the
  // thread without returning.
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.fn(start.arg);
  return 0;
}
}  // namespace

// A critical section, not a kernel mutex: taking a free one costs no system
// call (the block pipeline takes it for every block).
Mutex::Mutex() : m_pImpl(new CRITICAL_SECTION) { InitializeCriticalSection(Section(m_pImpl)); }
Mutex::~Mutex() {
  DeleteCriticalSection(Section(m_pImpl));
  delete Section(m_pImpl);
}
void Mutex::Lock() { EnterCriticalSection(Section(m_pImpl)); }
void Mutex::Unlock() { LeaveCriticalSection(Section(m_pImpl)); }

Condition::Condition() : m_pImpl(new CONDITION_VARIABLE) {
  InitializeConditionVariable(static_cast<CONDITION_VARIABLE*>(m_pImpl));
}
Condition::~Condition() { delete static_cast<CONDITION_VARIABLE*>(m_pImpl); }
// The caller must hold the mutex; it is released while sleeping and held again on return. Wakeups
// can be spurious, so recheck the awaited state in a loop.
void Condition::Wait(Mutex& mutex) {
  SleepConditionVariableCS(static_cast<CONDITION_VARIABLE*>(m_pImpl), Section(mutex.m_pImpl), INFINITE);
}
void Condition::NotifyOne() { WakeConditionVariable(static_cast<CONDITION_VARIABLE*>(m_pImpl)); }
void Condition::NotifyAll() { WakeAllConditionVariable(static_cast<CONDITION_VARIABLE*>(m_pImpl)); }

bool Thread::Start(void (*fn)(void*), void* arg) {
  // One object runs one thread at a time: a second Start fails until Join has cleared the handle.
  if (m_pImpl != nullptr || fn == nullptr) return false;
  auto* start = new ThreadStart{fn, arg};
  HANDLE h = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  if (h == nullptr) {
    // No thread exists to free the block, so it is still owned here.
    delete start;
    return false;
  }
  m_pImpl = h;
  return true;
}

void Thread::Join() {
  if (m_pImpl == nullptr) return;
  WaitForSingleObject(static_cast<HANDLE>(m_pImpl), INFINITE);
  CloseHandle(static_cast<HANDLE>(m_pImpl));
  m_pImpl = nullptr;
}

Event::Event(bool manualReset, bool initiallySet)
    : m_pImpl(CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr)) {}
Event::~Event() {
  if (m_pImpl) CloseHandle(static_cast<HANDLE>(m_pImpl));
}
void Event::Set() { SignalNativeEvent(m_pImpl); }
void Event::Reset() {
  if (m_pImpl) ResetEvent(static_cast<HANDLE>(m_pImpl));
}
bool Event::Wait(uint32_t timeoutMs) {
  if (!m_pImpl) return false;
  // False covers a timeout as well as a failed wait. On an auto-reset event, success also consumes
  // the signal.
  return WaitForSingleObject(static_cast<HANDLE>(m_pImpl), timeoutMs == kWaitForever ? INFINITE : timeoutMs) ==
         WAIT_OBJECT_0;
}

bool SignalNativeEvent(void* handle) { return handle && SetEvent(static_cast<HANDLE>(handle)) != 0; }

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

}  // namespace tarn::platform

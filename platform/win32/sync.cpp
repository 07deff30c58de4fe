#include "platform/sync.h"

#include <windows.h>

namespace tarn::platform {

// A critical section, not a kernel mutex: taking a free one makes no system
// call, and the packager's status lock is taken at every file.
Mutex::Mutex() : m_pImpl(new CRITICAL_SECTION) { InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(m_pImpl)); }
Mutex::~Mutex() {
  DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(m_pImpl));
  delete static_cast<CRITICAL_SECTION*>(m_pImpl);
}
void Mutex::Lock() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(m_pImpl)); }
void Mutex::Unlock() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(m_pImpl)); }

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
  return WaitForSingleObject(static_cast<HANDLE>(m_pImpl), timeoutMs == kWaitForever ? INFINITE : timeoutMs) ==
         WAIT_OBJECT_0;
}

bool SignalNativeEvent(void* handle) { return handle && SetEvent(static_cast<HANDLE>(handle)) != 0; }

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

}  // namespace tarn::platform

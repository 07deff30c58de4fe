#include "platform/sync.h"

#include <windows.h>

namespace tarn::platform {

Mutex::Mutex() : m_pImpl(CreateMutexA(nullptr, FALSE, nullptr)) {}
Mutex::~Mutex() {
  if (m_pImpl) CloseHandle(static_cast<HANDLE>(m_pImpl));
}
void Mutex::Lock() {
  if (m_pImpl) WaitForSingleObject(static_cast<HANDLE>(m_pImpl), INFINITE);
}
void Mutex::Unlock() {
  if (m_pImpl) ReleaseMutex(static_cast<HANDLE>(m_pImpl));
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
  return WaitForSingleObject(static_cast<HANDLE>(m_pImpl), timeoutMs == kWaitForever ? INFINITE : timeoutMs) ==
         WAIT_OBJECT_0;
}

bool SignalNativeEvent(void* handle) { return handle && SetEvent(static_cast<HANDLE>(handle)) != 0; }

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

}  // namespace tarn::platform

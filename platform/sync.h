#pragma once
// A mutex, an event (manual- or auto-reset) and sleeping, over the host's
// own primitives. An Event's native handle is what the packager's event
// notification takes: a Win32 event handle on Windows, the object itself
// elsewhere.
#include <cstdint>

namespace tarn::platform {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();     // waits without limit
  void Unlock();

 private:
  void* m_pImpl;
};

// Holds a Mutex for one scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
  ~MutexLock() { m_mutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_mutex;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class Event {
 public:
  explicit Event(bool manualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set();
  void Reset();
  // True when the event was set within timeoutMs (an auto-reset event is
  // then reset again).
  bool Wait(uint32_t timeoutMs);
  void* NativeHandle() const { return m_pImpl; }

 private:
  void* m_pImpl;
};

// Signals the event behind a native handle (see Event::NativeHandle).
bool SignalNativeEvent(void* handle);

void SleepMilliseconds(uint32_t ms);

}  // namespace tarn::platform

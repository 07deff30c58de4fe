#pragma once
// A mutex, a condition, a thread, an event (manual- or auto-reset) and
// sleeping, over the host's own primitives (no runtime thread library: the
// stub's size counts). An Event's native handle is what the packager's event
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
  friend class Condition;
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

// Waiting for a change that other threads announce under a Mutex.
class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // `mutex` is held by the caller; it is released while waiting and held
  // again on return. Wakes may be spurious: test the state in a loop.
  void Wait(Mutex& mutex);
  void NotifyOne();
  void NotifyAll();

 private:
  void* m_pImpl;
};

// A thread that runs fn(arg). The destructor waits for it.
class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // False when the thread could not be made (or one runs already).
  bool Start(void (*fn)(void*), void* arg);
  // Waits for the thread's end; nothing when none was started.
  void Join();

 private:
  void* m_pImpl = nullptr;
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

/*
 * Builds the mutex, condition, thread and event on the C++ standard library, each hidden behind a
 * void pointer that its methods cast back. An event is a flag guarded by its own mutex, with a
 * condition variable to wake waiters. Event::Set goes through SignalNativeEvent, so setting the
 * object and signalling its native handle are the same operation.
 */
#include "platform/sync.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarn::platform {
namespace {

struct EventState {
  std::mutex lock;
  std::condition_variable changed;
  bool set = false;
  bool manual = false;
};

}  // namespace

Mutex::Mutex() : m_pImpl(new std::mutex) {}
Mutex::~Mutex() { delete static_cast<std::mutex*>(m_pImpl); }
void Mutex::Lock() { static_cast<std::mutex*>(m_pImpl)->lock(); }
void Mutex::Unlock() { static_cast<std::mutex*>(m_pImpl)->unlock(); }

Condition::Condition() : m_pImpl(new std::condition_variable) {}
Condition::~Condition() { delete static_cast<std::condition_variable*>(m_pImpl); }
void Condition::Wait(Mutex& mutex) {
  // The caller holds the mutex: adopt it for the wait, hand it back after.
  std::unique_lock<std::mutex> guard(*static_cast<std::mutex*>(mutex.m_pImpl), std::adopt_lock);
  static_cast<std::condition_variable*>(m_pImpl)->wait(guard);
  // Without this the guard's destructor would unlock a mutex the caller still counts as held.
  guard.release();
}
void Condition::NotifyOne() { static_cast<std::condition_variable*>(m_pImpl)->notify_one(); }
void Condition::NotifyAll() { static_cast<std::condition_variable*>(m_pImpl)->notify_all(); }

bool Thread::Start(void (*fn)(void*), void* arg) {
  if (m_pImpl != nullptr || fn == nullptr) return false;
  try {
    m_pImpl = new std::thread(fn, arg);
  } catch (...) {
    // The constructor throws when no thread can be made; m_pImpl is then still null, so Start may
    // be tried again.
    return false;
  }
  return true;
}

void Thread::Join() {
  auto* t = static_cast<std::thread*>(m_pImpl);
  if (t == nullptr) return;
  t->join();
  delete t;
  // Back to null, so a second Join does nothing and Start can run a new thread.
  m_pImpl = nullptr;
}

Event::Event(bool manualReset, bool initiallySet) {
  auto* state = new EventState;
  state->manual = manualReset;
  state->set = initiallySet;
  m_pImpl = state;
}

Event::~Event() { delete static_cast<EventState*>(m_pImpl); }

void Event::Set() { SignalNativeEvent(m_pImpl); }

void Event::Reset() {
  auto* state = static_cast<EventState*>(m_pImpl);
  std::lock_guard<std::mutex> guard(state->lock);
  state->set = false;
}

bool Event::Wait(uint32_t timeoutMs) {
  auto* state = static_cast<EventState*>(m_pImpl);
  std::unique_lock<std::mutex> guard(state->lock);
  // Testing the flag under the lock covers spurious wakes and a Set that came before the wait.
  auto ready = [state] { return state->set; };
  if (timeoutMs == kWaitForever) {
    state->changed.wait(guard, ready);
  } else if (!state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  // Still under the lock, so one Set lets a single waiter through an auto-reset event.
  if (!state->manual) state->set = false;
  return true;
}

bool SignalNativeEvent(void* handle) {
  if (!handle) return false;
  auto* state = static_cast<EventState*>(handle);
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->set = true;
  }
  // Wakes all waiters for both kinds; with auto-reset, the first to take the lock clears the flag
  // and the others go on waiting.
  state->changed.notify_all();
  return true;
}

void SleepMilliseconds(uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  // The remainder keeps tv_nsec below one second, as nanosleep requires: 2500 ms becomes 2 s and
  // 500000000 ns.
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // An interrupted nanosleep stores the time left in ts, so the loop sleeps only the rest.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace tarn::platform

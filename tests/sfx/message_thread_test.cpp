// The message thread: start gate, stop message, quit message, throwing
// handlers, pumping from inside a handler, and the owner's stop sequence.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "sfx/worker/basic_message_thread.h"

namespace {

// These numbers lie in the WM_APP range, so they cannot collide with WM_CLOSE, WM_QUIT or the
// WM_USER + 7 that a test posts as an unknown message.
constexpr UINT kMsgWork = 0x8001;    // handled: counts
constexpr UINT kMsgSleep = 0x8002;   // handled: sleeps wParam ms
constexpr UINT kMsgThrowStr = 0x8003;
constexpr UINT kMsgThrowInt = 0x8004;
constexpr UINT kMsgPump = 0x8005;    // waits for the test, then pumps
// Upper limit in milliseconds for waits that should end much sooner, so that a broken thread fails
// the test instead of hanging it.
constexpr DWORD kGenerous = 10000;

// Records what the thread calls and lets a message choose the handler's behaviour. The counters
// are atomic because the test thread reads them while this thread runs.
class CProbeThread : public CBasicMessageThread {
 public:
  CProbeThread() {
    // Both events are manual-reset: once set they stay set, so it does not matter whether the wait
    // or the signal comes first.
    hInHandler = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    hGoPump = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CProbeThread() override {
    ::CloseHandle(hInHandler);
    ::CloseHandle(hGoPump);
  }

  // Counts the stop posts made by StopAndWait as well as those made by the test, since both go
  // through this override.
  BOOL PostStop() override {
    ++stopPosts;
    return CBasicMessageThread::PostStop();
  }
  BOOL OnThreadStart() override { return startResult; }
  BOOL OnThreadEnd() override {
    ++endCalls;
    return TRUE;
  }
  BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM) override {
    switch (nMsg) {
      case kMsgWork:
        ++handled;
        return TRUE;
      case kMsgSleep:
        ::SetEvent(hInHandler);
        ::Sleep(static_cast<DWORD>(wParam));
        // Taken after the sleep, so the busy stop test can measure how long the loop needs to end
        // once the handler is free.
        handlerEndTick = ::GetTickCount();
        return TRUE;
      case kMsgThrowStr:
        // A thrown std::string is reported to OnMessageError, and the int below to OnMessageFault.
        throw std::string("handler failed");
      case kMsgThrowInt:
        throw 42;
      case kMsgPump:
        // Runs before hInHandler is set. The test queues its messages only after that signal, so
        // this pump meets an empty queue.
        pumpEmpty = PumpPendingMessages();
        ::SetEvent(hInHandler);
        ::WaitForSingleObject(hGoPump, kGenerous);
        pumpFirst = PumpPendingMessages();
        // Saved between the two pumps, to tell what the first one handled from what the second
        // might add.
        handledAfterFirstPump = handled.load();
        pumpSecond = PumpPendingMessages();
        return TRUE;
      default:
        ++unhandled;
        return FALSE;
    }
  }
  // lastError is a plain string. The test reads it only after a later message has raised the
  // atomic handled count, which makes the write visible to it.
  void OnMessageError(std::string* pError) override { lastError = pError ? *pError : "(null)"; }
  void OnMessageFault() override { ++faults; }

  static sfxfw::CUiThread* CreateObject() { return new CProbeThread; }

  HANDLE hInHandler;
  HANDLE hGoPump;
  BOOL startResult = TRUE;
  std::atomic<int> stopPosts{0};
  std::atomic<int> endCalls{0};
  std::atomic<int> handled{0};
  std::atomic<int> unhandled{0};
  std::atomic<int> faults{0};
  std::atomic<DWORD> handlerEndTick{0};
  std::string lastError;
  BOOL pumpEmpty = -1, pumpFirst = -1, pumpSecond = -1;
  int handledAfterFirstPump = -1;
};

// Owner side: create suspended, resume, wait for the start signal.
CProbeThread* StartProbe(BOOL startResult = TRUE) {
  // Created suspended so that startResult is in place before OnThreadStart reads it. Callers use
  // WaitForStart themselves.
  auto* p = static_cast<CProbeThread*>(
      sfxfw::BeginUiThread(&CProbeThread::CreateObject, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  if (!p) return nullptr;
  p->startResult = startResult;
  // The object must outlive its thread, because the tests read its counters and thread handle
  // after the loop has ended. Destroy releases it.
  p->m_bAutoDelete = FALSE;
  p->ResumeThread();
  return p;
}

// The owner's exit sequence; returns the thread's exit code.
DWORD StopAndDestroy(CProbeThread* p) {
  // Also used by tests whose loop is already over. The order matters: the loop ends first, then
  // the thread, and the exit code is read before Destroy, after which p must not be used.
  p->PostStop();
  p->StopAndWait();
  EXPECT_EQ(::WaitForSingleObject(p->m_hThread, kGenerous), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeThread(p->m_hThread, &code);
  p->Destroy();
  return code;
}

bool WaitUntil(const std::atomic<LONG>& flag) {
  // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
  // current value of 0x10 give 0x20, or 32 ms.
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kGenerous; ::Sleep(5))
    if (flag) return true;
  return false;
}

TEST(MessageThread, WaitForStartFailsBeforeResumeAndSucceedsAfter) {
  auto* p = static_cast<CProbeThread*>(
      sfxfw::BeginUiThread(&CProbeThread::CreateObject, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->m_bAutoDelete) << "the owner deletes the object";
  EXPECT_NE(p->m_nThreadID, 0u);
  // A zero timeout only polls, so the test does not block on a thread that is still suspended.
  EXPECT_FALSE(p->WaitForStart(0));
  ::Sleep(50);
  EXPECT_FALSE(p->WaitForStart(0)) << "a suspended thread never starts";
  p->ResumeThread();
  EXPECT_TRUE(p->WaitForStart(INFINITE));
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, StopWhileIdleEndsLoopOnce) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  // One message handled first: the loop is then running and idle (a stop
  // posted before the loop starts ends it before any message, by design).
  ASSERT_TRUE(::PostThreadMessageW(p->m_nThreadID, kMsgWork, 0, 0));
  for (DWORD start = ::GetTickCount(); p->handled.load() == 0 && ::GetTickCount() - start < kGenerous;) ::Sleep(5);
  ASSERT_EQ(p->handled.load(), 1);
  DWORD t0 = ::GetTickCount();
  p->PostStop();
  p->StopAndWait();
  std::printf("[ figures ] idle stop: %lu ms, %d stop posts\n", ::GetTickCount() - t0, p->stopPosts.load());
  EXPECT_TRUE(p->m_bLoopEnded);
  EXPECT_TRUE(p->m_bStopRequested);
  // Checked before StopAndDestroy, which posts another stop to the finished thread.
  EXPECT_EQ(p->endCalls.load(), 1);
  EXPECT_EQ(p->handled.load(), 1) << "the stop itself is no message for the handler";
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, StopWhileHandlerRunsEndsAfterHandler) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  // The handler sleeps 3 seconds and cannot take a stop message meanwhile.
  ASSERT_TRUE(::PostThreadMessageW(p->m_nThreadID, kMsgSleep, 3000, 0));
  ASSERT_EQ(::WaitForSingleObject(p->hInHandler, kGenerous), WAIT_OBJECT_0);
  // PostStop is not called first, so the posts counted here are those StopAndWait makes while it
  // waits.
  p->StopAndWait();
  DWORD done = ::GetTickCount();
  DWORD lag = done - p->handlerEndTick.load();
  int posts = p->stopPosts.load();
  std::printf("[ figures ] busy stop: %d stop posts, loop ended %lu ms after the handler\n", posts, lag);
  EXPECT_TRUE(p->m_bLoopEnded);
  EXPECT_EQ(p->endCalls.load(), 1);
  // About 30 posts and about 100 ms: only wide bounds are checked.
  EXPECT_GE(posts, 10);
  // Over a 3000 ms handler, 10 to 60 posts correspond to one every 300 to 50 ms.
  EXPECT_LE(posts, 60);
  EXPECT_LT(lag, 1500u);
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, ThrowingHandlersDoNotEndTheLoop) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  ::PostThreadMessageW(p->m_nThreadID, kMsgThrowStr, 0, 0);
  ::PostThreadMessageW(p->m_nThreadID, kMsgWork, 0, 0);
  ::PostThreadMessageW(p->m_nThreadID, kMsgThrowInt, 0, 0);
  ::PostThreadMessageW(p->m_nThreadID, kMsgWork, 0, 0);
  // The second work message is queued behind both throwing ones, so a count of 2 proves that the
  // loop survived the string and the int.
  for (DWORD start = ::GetTickCount(); p->handled < 2 && ::GetTickCount() - start < kGenerous;) ::Sleep(5);
  EXPECT_EQ(p->handled.load(), 2);
  EXPECT_EQ(p->lastError, "handler failed");
  EXPECT_EQ(p->faults.load(), 1);
  EXPECT_FALSE(p->m_bLoopEnded);
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, ThreadCloseMessageEndsLoopWithoutPostStop) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  ASSERT_FALSE(p->m_bStopRequested);
  ASSERT_TRUE(::PostThreadMessageW(p->m_nThreadID, WM_CLOSE, 0, 0));
  ASSERT_TRUE(WaitUntil(p->m_bLoopEnded));
  EXPECT_TRUE(p->m_bStopRequested) << "the loop records the stop it took";
  EXPECT_EQ(p->unhandled.load(), 0) << "the stop message is not offered to the handler";
  EXPECT_EQ(p->endCalls.load(), 1);
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, QuitMessageEndsLoopWithoutStopRequest) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  ASSERT_TRUE(::PostThreadMessageW(p->m_nThreadID, WM_QUIT, 0, 0));
  ASSERT_TRUE(WaitUntil(p->m_bLoopEnded));
  // Unlike WM_CLOSE, WM_QUIT ends the loop without recording a stop. This has to be checked before
  // StopAndDestroy posts one.
  EXPECT_FALSE(p->m_bStopRequested);
  EXPECT_EQ(p->endCalls.load(), 1);
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, OtherMessagesReachTheHandler) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  ::PostThreadMessageW(p->m_nThreadID, WM_USER + 7, 0, 0);
  ::PostThreadMessageW(p->m_nThreadID, kMsgWork, 0, 0);
  // Posted messages arrive in order, so once the work message is counted the unknown one has
  // already been through the handler.
  for (DWORD start = ::GetTickCount(); p->handled < 1 && ::GetTickCount() - start < kGenerous;) ::Sleep(5);
  EXPECT_EQ(p->unhandled.load(), 1);
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

TEST(MessageThread, PumpFromHandlerHandlesQueueAndHonoursStop) {
  CProbeThread* p = StartProbe();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  ::PostThreadMessageW(p->m_nThreadID, kMsgPump, 0, 0);
  // Waiting here keeps the messages below out of the handler's first pump, which must find the
  // queue empty.
  ASSERT_EQ(::WaitForSingleObject(p->hInHandler, kGenerous), WAIT_OBJECT_0);
  // Queued while the handler waits: work, the stop message, more work.
  ::PostThreadMessageW(p->m_nThreadID, kMsgWork, 0, 0);
  ::PostThreadMessageW(p->m_nThreadID, WM_CLOSE, 0, 0);
  ::PostThreadMessageW(p->m_nThreadID, kMsgWork, 0, 0);
  ::SetEvent(p->hGoPump);
  ASSERT_TRUE(WaitUntil(p->m_bLoopEnded));
  EXPECT_TRUE(p->pumpEmpty) << "an empty queue returns TRUE at once";
  EXPECT_TRUE(p->pumpFirst);
  EXPECT_EQ(p->handledAfterFirstPump, 1) << "the pump stops at the stop message";
  EXPECT_TRUE(p->pumpSecond);
  // The first pump handles one work message and takes WM_CLOSE. The second work message is left
  // over, and neither the second pump nor the main loop may handle it.
  EXPECT_EQ(p->handled.load(), 1) << "after the stop nothing more is handled";
  EXPECT_EQ(StopAndDestroy(p), 0u);
}

// The handler posts WM_QUIT to its own thread and then pumps, so the nested pump takes the message
// and the main loop does not see it.
TEST(MessageThread, PumpReportsQuitMessage) {
  struct CQuitPump : CBasicMessageThread {
    BOOL OnThreadMessage(UINT nMsg, WPARAM, LPARAM) override {
      if (nMsg != kMsgPump) return FALSE;
      ::PostThreadMessageW(::GetCurrentThreadId(), WM_QUIT, 0, 0);
      result = PumpPendingMessages();
      return TRUE;
    }
    static sfxfw::CUiThread* CreateObject() { return new CQuitPump; }
    // Starts at -1, which differs from FALSE, so a pump that never ran cannot pass for one that
    // reported the quit.
    std::atomic<int> result{-1};
  };
  // Not created suspended, as nothing has to be set on the object before the thread starts.
  auto* p = static_cast<CQuitPump*>(sfxfw::BeginUiThread(&CQuitPump::CreateObject, THREAD_PRIORITY_NORMAL, 0, 0));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->WaitForStart(INFINITE));
  ::PostThreadMessageW(p->m_nThreadID, kMsgPump, 0, 0);
  ASSERT_TRUE(WaitUntil(p->m_bLoopEnded));
  EXPECT_EQ(p->result.load(), FALSE);
  // With WM_QUIT already removed from the queue, the recorded stop request is what tells the main
  // loop to end. A quit taken by the main loop itself leaves this flag unset.
  EXPECT_TRUE(p->m_bStopRequested);
  ::WaitForSingleObject(p->m_hThread, kGenerous);
  p->Destroy();
}

// When OnThreadStart returns FALSE, the start signal is still given, the loop counts as ended and
// OnThreadEnd is not called.
TEST(MessageThread, FailedStartSignalsAndEnds) {
  CProbeThread* p = StartProbe(FALSE);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->WaitForStart(kGenerous)) << "the owner's start wait must not hang";
  ASSERT_EQ(::WaitForSingleObject(p->m_hThread, kGenerous), WAIT_OBJECT_0);
  EXPECT_TRUE(p->m_bLoopEnded);
  EXPECT_EQ(p->endCalls.load(), 0);
  DWORD code = 0;
  ::GetExitCodeThread(p->m_hThread, &code);
  // Exit codes are unsigned, so -1 is read back as 0xFFFFFFFF; a normal stop gives 0.
  EXPECT_EQ(code, static_cast<DWORD>(-1));
  p->StopAndWait();  // returns at once: the loop is over
  p->Destroy();
}

}  // namespace

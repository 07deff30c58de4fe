#pragma once
// Telling another thread that something happened, without waiting for it:
// a posted window message (Windows only) or a signalled event.
#include <cstdint>

#if defined(_WIN32)
struct HWND__;
using NotifyWindow = HWND__*;   // the system's window handle type
#else
using NotifyWindow = void*;
#endif

namespace tarn::platform {

// Posts message (both parameters 0) to window; never waits for the
// receiver. False where windows do not exist or the post fails.
bool PostNotifyMessage(NotifyWindow window, uint32_t message);

}  // namespace tarn::platform

/*
 * Returns milliseconds since system start, wrapping after about 49.7 days.
 */
#include "platform/tick.h"

#include <windows.h>

namespace tarn::platform {
uint32_t TickCount() { return GetTickCount(); }
}  // namespace tarn::platform

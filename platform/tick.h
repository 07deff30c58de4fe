#pragma once
#include <cstdint>

namespace tarn::platform {
// Milliseconds since the system started (wraps after 49.7 days).
uint32_t TickCount();
}  // namespace tarn::platform

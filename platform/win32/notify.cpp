/*
 * Posts a window message without waiting for its handling; null windows yield false.
 */
#include "platform/notify.h"

#include <windows.h>

namespace tarn::platform {

bool PostNotifyMessage(NotifyWindow window, uint32_t message) {
  return window && PostMessageA(window, message, 0, 0) != 0;
}

}  // namespace tarn::platform

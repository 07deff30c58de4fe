#include "platform/notify.h"

namespace tarn::platform {

// No window system here: window notification is not available.
bool PostNotifyMessage(NotifyWindow, uint32_t) { return false; }

}  // namespace tarn::platform

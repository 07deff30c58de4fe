// Headless hosts have nobody to ask: every question is declined, so the
// operation that needed an answer fails cleanly instead of waiting.
#include "platform/prompt.h"

namespace tarn::platform {

Prompt& HostPrompt() { return DecliningPrompt(); }

}  // namespace tarn::platform

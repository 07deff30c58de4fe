#include "platform/prompt.h"

namespace tarn::platform {
namespace {
Prompt* g_installed = nullptr;
}  // namespace

Prompt::~Prompt() = default;

Prompt& ActivePrompt() { return g_installed ? *g_installed : HostPrompt(); }

void SetActivePrompt(Prompt* prompt) { g_installed = prompt; }

}  // namespace tarn::platform

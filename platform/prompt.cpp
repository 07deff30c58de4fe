/*
 * Chooses the prompt in use: ActivePrompt reads the installed pointer on each call and falls back
 * to HostPrompt while it is null.
 */
#include "platform/prompt.h"

namespace tarn::platform {
namespace {
Prompt* g_installed = nullptr;

class Declining final : public Prompt {
 public:
  void ShowMessage(const char*, const char*) override {}
  bool AskYesNo(const char*, const char*) override { return false; }
  bool BrowseForFile(const char*, std::string&) override { return false; }
};
}  // namespace

Prompt& DecliningPrompt() {
  // One stateless object, built on the first call and shared by all callers.
  static Declining prompt;
  return prompt;
}

Prompt::~Prompt() = default;

Prompt& ActivePrompt() { return g_installed ? *g_installed : HostPrompt(); }

void SetActivePrompt(Prompt* prompt) { g_installed = prompt; }

}  // namespace tarn::platform

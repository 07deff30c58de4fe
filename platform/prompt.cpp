#include "platform/prompt.h"

namespace tarn::platform {
namespace {
Prompt* g_installed = nullptr;

class Declining final : public Prompt {
 public:
  bool LocateVolume(const std::string&, std::string&) override { return false; }
  void RefuseVolume(VolumeRefusal, const std::string&) override {}
};
}  // namespace

Prompt& DecliningPrompt() {
  static Declining prompt;
  return prompt;
}

// No host words the questions: the program that wants them asked installs
// its own prompt.
Prompt& HostPrompt() { return DecliningPrompt(); }

Prompt::~Prompt() = default;

Prompt& ActivePrompt() { return g_installed ? *g_installed : HostPrompt(); }

void SetActivePrompt(Prompt* prompt) { g_installed = prompt; }

}  // namespace tarn::platform

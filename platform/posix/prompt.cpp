// Headless hosts have nobody to ask: every question is declined, so the
// operation that needed an answer fails cleanly instead of waiting.
#include "platform/prompt.h"

namespace tarn::platform {
namespace {

class HeadlessPrompt : public Prompt {
 public:
  void ShowMessage(const char*, const char*) override {}
  bool AskYesNo(const char*, const char*) override { return false; }
  bool BrowseForFile(const char*, std::string&) override { return false; }
};

}  // namespace

Prompt& HostPrompt() {
  static HeadlessPrompt prompt;
  return prompt;
}

}  // namespace tarn::platform

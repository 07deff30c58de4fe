#include "platform/prompt.h"

namespace tarn::platform {
namespace {
class Declining final : public Prompt {
 public:
  bool LocateVolume(const std::string&, std::string&) override { return false; }
  void RefuseVolume(VolumeRefusal, const std::string&) override {}
};
}  // namespace

Prompt& DecliningPrompt() {
  // One stateless object, built on the first call and shared by all callers.
  static Declining prompt;
  return prompt;
}

Prompt::~Prompt() = default;

}  // namespace tarn::platform

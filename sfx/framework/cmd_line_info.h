#pragma once
// Base of parsed command-line objects. Portable (no Win32 types) so that the
// stub's parser also builds natively for tests and fuzzing.
namespace sfxfw {

class CCmdLineInfoBase {
 public:
  CCmdLineInfoBase() = default;
  virtual ~CCmdLineInfoBase() = default;
};

}  // namespace sfxfw

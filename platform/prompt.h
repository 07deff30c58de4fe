#pragma once
// What the library may need of the user (a missing or wrong volume), as
// facts: which volume is missing, which file was refused and why. The
// caller that opens an archive passes the prompt that words and shows the
// questions (the stub, in the user's language; tarnpack, its own that
// remembers them); without one every question is declined, so the operation
// that asked fails cleanly. Tests pass a scripted prompt.
#include <string>

namespace tarn::platform {

// Why a file opened as a volume of a set was refused.
enum class VolumeRefusal {
  kNotTheVolume,  // no volume header, or the header of another volume number
  kOtherSet,      // the right volume number of a different set
};

class Prompt {
 public:
  virtual ~Prompt();
  // The volume at `expectedPath` cannot be opened. True when the user chose
  // a file to take its place; `chosen` then holds its full path.
  virtual bool LocateVolume(const std::string& expectedPath, std::string& chosen) = 0;
  // The file at `path`, opened as a volume, is not the one wanted.
  virtual void RefuseVolume(VolumeRefusal why, const std::string& path) = 0;
};

// A prompt that shows nothing and declines every question: what the
// library asks when its caller passed none.
Prompt& DecliningPrompt();

}  // namespace tarn::platform

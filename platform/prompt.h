#pragma once
// What the library may need of the user (a missing or wrong volume), as
// facts: which volume is missing, which file was refused and why. Whoever
// installs a prompt words and shows the questions (the stub, in the user's
// language); without one, and on headless hosts, every question is
// declined, so the operation that asked fails cleanly. Tests install a
// scripted prompt.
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

// The prompt the library uses: the one installed with SetActivePrompt, or
// the host's own.
Prompt& ActivePrompt();
// Installs prompt (not owned); null restores the host's own.
void SetActivePrompt(Prompt* prompt);

// The host's own prompt: declines (the library words no questions itself).
Prompt& HostPrompt();

// A prompt that shows nothing and declines every question: for tools and
// unattended runs, where a dialog would wait for nobody.
Prompt& DecliningPrompt();

}  // namespace tarn::platform

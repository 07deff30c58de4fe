#pragma once
// Questions the library may put to the user (a missing or wrong volume).
// The Win32 build shows modal message boxes and the open-file dialog, owned
// by the active window; headless hosts decline every question, so the
// operation that asked fails cleanly. Tests install a scripted prompt.
#include <string>

namespace tarn::platform {

class Prompt {
 public:
  virtual ~Prompt();
  // A message with an OK button.
  virtual void ShowMessage(const char* text, const char* caption) = 0;
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const char* text, const char* caption) = 0;
  // The open-file dialog. filter is in "Text|pattern|...||" form. True when
  // the user confirmed a file; path then holds its full path.
  virtual bool BrowseForFile(const char* filter, std::string& path) = 0;
};

// The prompt the library uses: the one installed with SetActivePrompt, or
// the host's own.
Prompt& ActivePrompt();
// Installs prompt (not owned); null restores the host's own.
void SetActivePrompt(Prompt* prompt);

// The host's own prompt (Win32: message boxes and dialog; elsewhere: declines).
Prompt& HostPrompt();

// A prompt that shows nothing and declines every question: for tools and
// unattended runs, where a dialog would wait for nobody.
Prompt& DecliningPrompt();

}  // namespace tarn::platform

#pragma once
// The stub's answers to the volume questions of a spanned package: the
// missing volume's question and the browse dialog, worded from the language
// tables and owned by the progress dialog, the browse dialog centred on it
// and opened in the volume's folder with its file name filled in. Start-up
// passes it to the archives of runs that show windows; a silent run passes
// none, and the library declines.
#include <windows.h>

#include <string>

#include "platform/prompt.h"

class CSfxMediaPrompt : public tarn::platform::Prompt {
 public:
  // For the job that starts now: the window that owns the boxes (null:
  // none) and the package's title for their captions (empty: the stub's).
  void Begin(HWND owner, const std::u16string& title);
  // Whether the user declined to find a volume since Begin: the run then
  // ends as abandoned, without a failure box.
  bool UserDeclined() const { return m_bDeclined; }

  bool LocateVolume(const std::string& expectedPath, std::string& chosen) override;
  void RefuseVolume(tarn::platform::VolumeRefusal why, const std::string& path) override;

  // The question for a missing volume, naming its clean path.
  static std::wstring MissingVolumeText(const std::string& expectedPath);

 private:
  bool BrowseFor(const std::wstring& expectedPath, std::string& chosen) const;

  HWND m_owner = nullptr;
  std::u16string m_title;
  volatile bool m_bDeclined = false;
};

// The one prompt of the program.
CSfxMediaPrompt& SfxMediaPrompt();

// A path as a person should read it: '/' as '\', and a run of separators as
// one (the two that begin a network path stay).
std::wstring CleanDisplayPath(const std::wstring& path);

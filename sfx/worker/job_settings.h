#pragma once
// What the job takes from the run, handed to the worker when start-up wires
// it up (before its thread runs): the package file, the run's temporary
// folder, the command line's choices, the package's own settings and the
// options dialog's choices, and who answers the volume questions. The
// worker reads nothing else of the process.
#include <cstdint>
#include <string>

namespace sfxfw {
class CHeldFolder;
}
namespace tarn::platform {
class Prompt;
}

struct SfxJobSettings {
  std::string modulePath;  // the program's own file, which carries the archive
  std::string tempFolder;  // the run's temporary folder, with its backslash
  // Start-up's hold on that folder: the job extracts into it and empties it
  // only while it is intact. Null: the folder is never ours.
  const sfxfw::CHeldFolder* heldTempFolder = nullptr;

  // From the command line.
  int silent = 0;
  int noFileUI = 0;
  std::string to;           // -to: the destination
  std::string exe;          // -exe: the application instead of the header's
  std::string cmdLine;      // -cmdln: its parameters, '%' already made '"'
  std::string extraParams;  // the arguments that are passed on

  uint32_t packageFlags = 0;  // tarn::image::kPackage* of the package's settings
  std::u16string title;       // the package's title; empty: the stub's own captions
  // Who answers the archive's volume questions (not owned); null: declined.
  tarn::platform::Prompt* mediaPrompt = nullptr;

  // The options dialog's choices; when it was shown they replace the
  // header's destination, application and clean-up.
  int optionsShown = 0;
  std::string destination;
  int execute = 0;
  int cleanUp = 0;
};

#pragma once
// Why an archive cannot be used, in the words a user reads: "no such file",
// "is a folder", "is not a TarnKit archive or package", "volume setup.1 is
// missing". The library reports a missing or wrong volume only as a failed
// read; the prompt it asks instead (declined, as a tool has nobody to ask)
// tells which volume it was.
#include <string>

#include "platform/prompt.h"

namespace tarnpack {

// The declining prompt that remembers what the library asked for, for the
// archives tarnpack opens: a command-line tool never stops to ask for a
// volume, a missing or wrong one fails the command with its code.
tarn::platform::Prompt* VolumeWatch();

// Forgets what was asked so far (before each archive is opened).
void ResetVolumeWatch();

// The volume problem seen since the last reset ("volume setup.1 is
// missing"), or empty.
std::string VolumeProblem();

// The message for result of opening or reading path; libraryText is what
// the library said about the failure (its GetErrorText), used where the
// file itself shows nothing more telling.
std::string ArchiveProblem(const std::string& path, int result, const std::string& libraryText = std::string());

// What the library said about a failure ("PATH: what"), without the
// subject's own name when the message already shows it; the result's
// text when the library said nothing.
std::string FailureText(const std::string& libraryText, int result, const std::string& subject = std::string());

}  // namespace tarnpack

#pragma once
// Why an archive cannot be used, in the words a user reads: "no such file",
// "is a folder", "is not a TarnKit archive or package", "volume setup.1 is
// missing". The library reports a missing or wrong volume only as a failed
// read; the prompt it asks instead (declined, as a tool has nobody to ask)
// tells which volume it was.
#include <string>

namespace tarnpack {

// Installs the declining prompt that remembers what the library asked for.
void InstallVolumeWatch();

// Forgets what was asked so far (before each archive is opened).
void ResetVolumeWatch();

// The volume problem seen since the last reset ("volume setup.1 is
// missing"), or empty.
std::string VolumeProblem();

// The message for result of opening or reading path.
std::string ArchiveProblem(const std::string& path, int result);

}  // namespace tarnpack

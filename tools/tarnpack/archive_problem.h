#pragma once
// Why an archive cannot be used, in the words a user reads: "no such file",
// "is a folder", "is not a TarnKit archive or package", "volume setup.1 is
// missing". The library reports a missing or wrong volume as a failed read
// whose facts name the volume and its file; the prompt it asks (declined, as
// a tool has nobody to ask) tells why a file was refused.
#include <string>

#include "base/status.h"
#include "platform/prompt.h"

namespace tarnpack {

// The declining prompt for the archives tarnpack opens: a command-line tool
// never stops to ask for a volume, a missing or wrong one fails the command
// with its code. It remembers why a file was refused as a volume.
tarn::platform::Prompt* VolumeWatch();

// The volume problem a failure's facts show ("volume setup.1 is missing",
// "volume 1 (setup.1) cannot be opened: access is denied", "a volume of the
// set is not the right one (...)"), or empty.
std::string VolumeProblem(const tarn::Status& failure);
// The same from an object's last failure, only when it gave result: a
// later failure of another code is not about this one.
std::string VolumeProblem(const tarn::Status& last, int result);

// The message for result of opening or reading path; libraryText is what
// the library said about the failure (its LastStatus()), used where the
// file itself shows nothing more telling.
std::string ArchiveProblem(const std::string& path, int result, const tarn::Status& failure);

// What the library said about a failure ("PATH: what"), without the
// subject's own name when the message already shows it; the result's
// text when the library said nothing.
std::string FailureText(const std::string& libraryText, int result, const std::string& subject = std::string());
// The same from an object's last failure: its words when it gave result (a
// failure of another code is not about this one), else the result's text.
std::string FailureText(const tarn::Status& last, int result, const std::string& subject = std::string());

}  // namespace tarnpack

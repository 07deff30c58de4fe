#pragma once
// The options step of start-up: prepares the options dialog from the archive
// header, runs it, and stores the user's choices in the application object,
// where the worker takes them instead of the header's own settings.
#include <string>

class CTarnArchive;
class CTarnSfxApp;

// The folder token of the header's extract folder and its fallback value.
constexpr const char* kProgramFilesToken = "%PROGRAM FILES%";
constexpr const char* kProgramFilesFallback = "C:\\Program Files";

// 1 to go on (app.m_bOptionsShown, m_bExecute, m_bCleanUp and
// m_strDestination are set), 0 to stop start-up: the header cannot be read
// (after an error box) or the user cancelled.
int ShowExtractOptions(CTarnSfxApp& app, CTarnArchive& archive);

// Replaces every "%PROGRAM FILES%" (case-sensitive) by the registry's
// program-files folder, or by "C:\Program Files" when that cannot be read.
std::string ExpandProgramFilesToken(const std::string& folder);
// The same with the registry's value given: null when it could not be read.
std::string ExpandProgramFilesToken(const std::string& folder, const std::string* registryValue);

// Every occurrence of `token` in `text` replaced by `value`.
std::string ReplaceAllText(const std::string& text, const std::string& token,
                           const std::string& value);

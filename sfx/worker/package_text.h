#pragma once
// The one place where the stub turns a package's stored texts into its own
// text. A package stores its entry names and header texts in the code page
// its header records (1252 without a record); the stub holds UTF-8 and
// hands it to the system's wide calls, so the names and texts are right
// whatever the system's code page is.
#include <string>

struct ARCHIVE_HEADER;

namespace sfx_package_text {

// The code page the header records, 1252 when it records none.
unsigned CodePageOf(const ARCHIVE_HEADER& header);

// An entry name as the stub's text. False, with name cleared, when its bytes
// are no text of the code page (or this system cannot read that code page):
// such a name is refused, never guessed at.
bool EntryName(const char* stored, unsigned codePage, std::string* name);

// The header's texts as the stub's text; bytes that form no character of
// the package's code page show as the system's replacement character.
struct HeaderTexts {
  std::string appName;
  std::string appParameters;
  std::string extractFolder;
  std::string message;
};
HeaderTexts ReadHeaderTexts(const ARCHIVE_HEADER& header);

}  // namespace sfx_package_text

#pragma once
// tarnpack handles names and texts as UTF-8 on every host; a package stores
// them in the ANSI code page chosen when it was built (recorded in its
// header, archive/format/header_code_page.h). These convert between the
// two and say, for a message, why a text cannot be stored.
#include <string>

class CTarnArchive;

namespace tarnpack {

// The --codepage value: one of the package code pages, as a number.
bool ParseCodePageOption(const std::string& text, unsigned* codePage, std::string* error);

// utf8 in the package's code page. False with the reason in why ("the
// character 'ō' (U+014D) has no form in code page 1252", "is not UTF-8").
bool EncodeForPackage(const std::string& utf8, unsigned codePage, std::string* stored, std::string* why);

// A stored text as UTF-8; bytes the code page does not define show as U+FFFD.
std::string DecodeFromPackage(const std::string& stored, unsigned codePage);
// The same, for a name a file is written under: false (utf8 then shows the
// bytes as above, for a message) when they are no text of the code page. A
// code page this host cannot convert gives the bytes as they are.
bool DecodeNameFromPackage(const std::string& stored, unsigned codePage, std::string* utf8);

// The code page of the open archive's texts (1252 when it has no record).
unsigned ArchiveCodePage(CTarnArchive& archive);

}  // namespace tarnpack

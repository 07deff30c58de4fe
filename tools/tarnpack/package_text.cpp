#include "tools/tarnpack/package_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/format/header_code_page.h"
#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"
#include "platform/text_codepage.h"

namespace tp = tarn::platform;

namespace tarnpack {
namespace {

// Expects one whole, non-empty UTF-8 sequence. The mask keeps the lead byte's payload bits: 0x1F
// for two bytes, 0x0F for three, 0x07 for four. C5 8D gives 5, then (5 << 6) | 0x0D = 0x14D.
uint32_t CodePoint(const std::string& c) {
  const auto* s = reinterpret_cast<const unsigned char*>(c.data());
  if (c.size() == 1) return s[0];
  uint32_t cp = s[0] & (0x7F >> c.size());
  for (size_t i = 1; i < c.size(); ++i) cp = (cp << 6) | (s[i] & 0x3F);
  return cp;
}

// The first character of utf8 that the code page cannot take, for the message.
std::string FirstUnrepresentable(const std::string& utf8, unsigned codePage) {
  for (size_t i = 0; i < utf8.size();) {
    // A length of 0 is taken as one byte, so the loop still moves on.
    const size_t n = tp::Utf8SequenceLength(utf8, i);
    const std::string c = utf8.substr(i, n ? n : 1);
    std::string ignored;
    if (tp::Utf8ToCodePage(c, codePage, &ignored) != tp::TextConversion::Ok) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "U+%04X", static_cast<unsigned>(CodePoint(c)));
      return "'" + c + "' (" + hex + ")";
    }
    i += c.size();
  }
  return "a character";
}

}  // namespace

bool ParseCodePageOption(const std::string& text, unsigned* codePage, std::string* error) {
  // "932", "cp932", "CP1252", "windows-1252" and "utf-8" all name one.
  std::string number = text;
  for (const char* prefix : {"cp", "CP", "windows-", "Windows-"})
    if (number.rfind(prefix, 0) == 0) number.erase(0, std::strlen(prefix));
  if (number == "utf-8" || number == "UTF-8" || number == "utf8" || number == "UTF8") number = "65001";
  char* end = nullptr;
  // strtoul alone would skip blanks and accept a sign, so a digit must come first. Otherwise value
  // is 0 and end stays null, which is why the check below tests value before it reads *end.
  const unsigned long value =
      number.empty() || number[0] < '0' || number[0] > '9' ? 0 : std::strtoul(number.c_str(), &end, 10);
  if (value == 0 || *end != '\0' || !tp::IsPackageCodePage(static_cast<unsigned>(value))) {
    *error = "--codepage '" + text + "' is not one of 932, 936, 1250 to 1258, 65001";
    return false;
  }
  *codePage = static_cast<unsigned>(value);
  return true;
}

bool EncodeForPackage(const std::string& utf8, unsigned codePage, std::string* stored, std::string* why) {
  switch (tp::Utf8ToCodePage(utf8, codePage, stored)) {
    case tp::TextConversion::Ok: return true;
    case tp::TextConversion::InvalidInput: *why = "is not UTF-8 text"; return false;
    case tp::TextConversion::Unsupported:
      *why = "cannot be converted: this system has no tables for code page " + std::to_string(codePage);
      return false;
    case tp::TextConversion::Unrepresentable: break;
  }
  *why = "cannot be stored: the character " + FirstUnrepresentable(utf8, codePage) + " has no form in code page " +
         std::to_string(codePage) + " (--codepage 65001 holds every name)";
  return false;
}

std::string DecodeFromPackage(const std::string& stored, unsigned codePage) {
  std::string utf8;
  // Only Unsupported falls back to the raw bytes; after any other result the converted text is
  // returned.
  if (tp::CodePageToUtf8(stored, codePage, &utf8) == tp::TextConversion::Unsupported) {
    // A code page this host cannot read: show the bytes as they are.
    return stored;
  }
  return utf8;
}

bool DecodeNameFromPackage(const std::string& stored, unsigned codePage, std::string* utf8) {
  const tp::TextConversion result = tp::CodePageToUtf8(stored, codePage, utf8);
  // A code page no package is built in: the bytes as they are, as ever.
  if (result == tp::TextConversion::Unsupported) *utf8 = stored;
  return result != tp::TextConversion::InvalidInput;
}

unsigned ArchiveCodePage(CTarnArchive& archive) {
  ARCHIVE_HEADER header;
  // A header that cannot be read yields the default page, not an error.
  if (archive.ReadArchiveHeader(&header) != TARN_OK) return HEADER_CODE_PAGE_DEFAULT;
  return HeaderCodePage(header);
}

}  // namespace tarnpack

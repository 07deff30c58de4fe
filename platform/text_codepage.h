#pragma once
// Text between UTF-8 (what tarnpack handles on every host) and the ANSI code
// page a package stores its names and settings in. POSIX hosts convert with
// the C library's iconv, Windows with the system's code-page tables.
#include <cstddef>
#include <string>

namespace tarn::platform {

// The code page of packages without a record of their own: Western European.
constexpr unsigned kDefaultPackageCodePage = 1252;
constexpr unsigned kCodePageUtf8 = 65001;

// The code pages a package may be built in: 932 (Japanese), 936 (Simplified
// Chinese), 1250 to 1258 and 65001 (UTF-8).
bool IsPackageCodePage(unsigned codePage);

enum class TextConversion {
  Ok,
  Unrepresentable,  // a character the code page has no exact form for
  InvalidInput,     // the input is not valid text of its own encoding
  Unsupported,      // the host cannot convert this code page
};

// UTF-8 to the code page, exactly or not at all (no best fit, no default
// character): out is only set on Ok.
TextConversion Utf8ToCodePage(const std::string& utf8, unsigned codePage, std::string* out);

// Length of the well-formed UTF-8 sequence at text[at] (no overlong forms,
// surrogates or values past U+10FFFF; 1 for ASCII), 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t at);

// The code page's bytes as UTF-8. Bytes that do not form a character are
// written as U+FFFD and give InvalidInput with the rest converted in out.
TextConversion CodePageToUtf8(const std::string& text, unsigned codePage, std::string* out);

}  // namespace tarn::platform

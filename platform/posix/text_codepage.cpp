// Code-page conversion through the C library's iconv. No transliteration:
// a character without an exact form fails the conversion.
#include "platform/text_codepage.h"
#include "platform/text_codepage_rules.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace tarn::platform {
namespace {

constexpr const char kReplacementUtf8[] = "\xEF\xBF\xBD";

std::string IconvName(unsigned codePage) {
  return codePage == kCodePageUtf8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Usable()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Usable() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts all of in; on a bad sequence stops there and returns its errno.
  int Run(const char*& in, size_t& left, std::string& out) {
    char buffer[1024];
    while (left > 0) {
      char* next = buffer;
      size_t room = sizeof(buffer);
      char* from = const_cast<char*>(in);
      const size_t result = iconv(m_cd, &from, &left, &next, &room);
      in = from;
      out.append(buffer, static_cast<size_t>(next - buffer));
      if (result == static_cast<size_t>(-1) && errno != E2BIG) return errno;
    }
    char* next = buffer;
    size_t room = sizeof(buffer);
    iconv(m_cd, nullptr, nullptr, &next, &room);  // the end of a stateful sequence
    out.append(buffer, static_cast<size_t>(next - buffer));
    return 0;
  }

 private:
  iconv_t m_cd;
};

}  // namespace

TextConversion Utf8ToCodePage(const std::string& utf8, unsigned codePage, std::string* out) {
  if (!IsPackageCodePage(codePage)) return TextConversion::Unsupported;
  if (!IsWellFormedUtf8(utf8)) return TextConversion::InvalidInput;
  if (codePage == kCodePageUtf8) {
    *out = utf8;
    return TextConversion::Ok;
  }
  Converter convert(IconvName(codePage), "UTF-8");
  if (!convert.Usable()) return TextConversion::Unsupported;
  const char* in = utf8.data();
  size_t left = utf8.size();
  std::string text;
  if (convert.Run(in, left, text) != 0) return TextConversion::Unrepresentable;
  if (!KeepsOneByteEach(utf8, text, codePage)) return TextConversion::Unrepresentable;
  // The converter drops some characters it calls ignorable (the tag
  // characters of plane 14, for one) without an error: only a text that
  // reads back as it came is exact.
  std::string back;
  if (CodePageToUtf8(text, codePage, &back) != TextConversion::Ok || back != utf8)
    return TextConversion::Unrepresentable;
  *out = text;
  return TextConversion::Ok;
}

TextConversion CodePageToUtf8(const std::string& text, unsigned codePage, std::string* out) {
  out->clear();
  if (!IsPackageCodePage(codePage)) return TextConversion::Unsupported;
  if (codePage == kCodePageUtf8) return RepairUtf8(text, out) ? TextConversion::Ok : TextConversion::InvalidInput;
  Converter convert("UTF-8", IconvName(codePage));
  if (!convert.Usable()) return TextConversion::Unsupported;
  const char* in = text.data();
  size_t left = text.size();
  TextConversion result = TextConversion::Ok;
  while (left > 0 && convert.Run(in, left, *out) != 0) {
    // 1252 leaves five bytes undefined; Windows reads them as the C1
    // controls of the same value, and so do we. Any other bad byte is shown.
    const unsigned char bad = static_cast<unsigned char>(*in);
    if (codePage == kDefaultPackageCodePage && bad >= 0x80 && bad < 0xA0) {
      out->push_back(static_cast<char>(0xC2));
      out->push_back(static_cast<char>(bad));
    } else {
      out->append(kReplacementUtf8);
      result = TextConversion::InvalidInput;
    }
    ++in;
    --left;
  }
  return result;
}

}  // namespace tarn::platform

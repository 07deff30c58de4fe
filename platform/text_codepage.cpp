#include "platform/text_codepage.h"
#include "platform/text_codepage_rules.h"

namespace tarn::platform {

bool IsPackageCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || (codePage >= 1250 && codePage <= 1258) ||
         codePage == kCodePageUtf8;
}

bool KeepsOneByteEach(const std::string& utf8, const std::string& stored, unsigned codePage) {
  if (codePage < 1250 || codePage > 1258) return true;
  size_t characters = 0;
  for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
  return stored.size() == characters;
}

}  // namespace tarn::platform

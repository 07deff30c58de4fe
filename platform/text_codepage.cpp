#include "platform/text_codepage.h"

namespace tarn::platform {

bool IsPackageCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || (codePage >= 1250 && codePage <= 1258) ||
         codePage == kCodePageUtf8;
}

}  // namespace tarn::platform

#include "sfx/worker/package_text.h"

#include "archive/format/archive_header.h"
#include "archive/format/header_code_page.h"
#include "platform/text_codepage.h"
#include "support/text_fields.h"

namespace sfx_package_text {
namespace {

namespace tp = tarn::platform;

std::string FieldAsHostText(const char* field, std::size_t width, unsigned codePage) {
  const std::string stored = tarn::text::FieldText(field, width);
  std::string text;
  // A code page this system has no tables for: the bytes as they are.
  if (tp::CodePageToUtf8(stored, codePage, &text) == tp::TextConversion::Unsupported) return stored;
  return text;
}

}  // namespace

unsigned CodePageOf(const ARCHIVE_HEADER& header) { return HeaderCodePage(header); }

bool EntryName(const char* stored, unsigned codePage, std::string* name) {
  if (tp::CodePageToUtf8(stored, codePage, name) == tp::TextConversion::Ok) return true;
  name->clear();
  return false;
}

HeaderTexts ReadHeaderTexts(const ARCHIVE_HEADER& header) {
  const unsigned codePage = CodePageOf(header);
  HeaderTexts texts;
  texts.appName = FieldAsHostText(header.szAppName, sizeof(header.szAppName), codePage);
  texts.appParameters = FieldAsHostText(header.szAppParameters, sizeof(header.szAppParameters), codePage);
  texts.extractFolder = FieldAsHostText(header.szExtractFolder, sizeof(header.szExtractFolder), codePage);
  texts.message = FieldAsHostText(header.szMessage, sizeof(header.szMessage), codePage);
  return texts;
}

}  // namespace sfx_package_text

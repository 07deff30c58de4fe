#include "sfx/worker/worker_texts.h"

#include <windows.h>

#include "platform/win32/wide_text.h"
#include "sfx/framework/win_text.h"
#include "resources/resource_ids.h"
#include "support/text_fields.h"

namespace {

const char* EnglishText(unsigned id) {
  switch (id) {
    case IDS_ASK_OVERWRITE_READONLY:
      return "The file %s exists and is read-only.  Overwrite this file?";
    case IDS_ASK_OVERWRITE:
      return "The file %s already exists.  Overwrite this file?";
    default:
      return "%s";
  }
}

std::string LoadProgramText(unsigned id) {
  const std::wstring text = sfxfw::LoadResString(id);
  if (text.empty()) return EnglishText(id);
  return tarn::platform::HostFromWide(text);
}

}  // namespace

std::string FormatWorkerText(unsigned id, const std::string& argument) {
  // Only the first "%s" is the argument; the path itself is never read as a
  // format, so a % in a file name stays as it is.
  return tarn::text::FillPlaceholder(LoadProgramText(id), argument);
}

#include "sfx/worker/worker_texts.h"

#include <windows.h>

#include "archive/format/result_codes.h"
#include "platform/system_failure.h"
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
    case IDS_FAIL_VOLUME_MISSING:
      return "The media %s cannot be found.";
    case IDS_FAIL_VOLUME_REFUSED:
      return "The file %s is not the media this package needs.";
    case IDS_FAIL_ENTRY_DAMAGED:
      return "The file %s in the archive is damaged.";
    case IDS_FAIL_ENTRY_UNREADABLE:
      return "The file %s cannot be read from the archive.";
    case IDS_FAIL_INDEX_DAMAGED:
      return "The archive's table of contents is damaged.";
    default:
      return "%s";
  }
}

// The program's text id in the user's language, else in English.
std::wstring ProgramTextW(unsigned id) {
  std::wstring text = sfxfw::LoadResString(id);
  if (text.empty()) text = tarn::platform::WideFromHost(EnglishText(id));
  return text;
}

std::string LoadProgramText(unsigned id) { return tarn::platform::HostFromWide(ProgramTextW(id)); }

std::wstring WordedText(unsigned id, const std::string& argument) {
  return tarn::text::FillPlaceholder(ProgramTextW(id), tarn::platform::WideFromHost(argument));
}

bool IsDamage(int code) {
  return code == TARN_ERR_BAD_BLOCK || code == TARN_ERR_DECODE || code == TARN_ERR_TOO_LONG;
}

}  // namespace

std::string FormatWorkerText(unsigned id, const std::string& argument) {
  // Only the first "%s" is the argument; the path itself is never read as a
  // format, so a % in a file name stays as it is.
  return tarn::text::FillPlaceholder(LoadProgramText(id), argument);
}

std::wstring LibraryFailureText(const tarn::Status& failure, const std::string& entry) {
  if (failure.IsOk()) return std::wstring();
  // Only a volume that could not be had names its file; a refused one was
  // there, so the system reported nothing.
  if (failure.Volume() >= 0 && !failure.Path().empty())
    return WordedText(failure.SystemError() != 0 ? IDS_FAIL_VOLUME_MISSING : IDS_FAIL_VOLUME_REFUSED, failure.Path());
  if (failure.Code() == TARN_ERR_DAMAGED_INDEX) return WordedText(IDS_FAIL_INDEX_DAMAGED, std::string());
  if (failure.Entry().empty() || entry.empty()) return std::wstring();
  return WordedText(IsDamage(failure.Code()) ? IDS_FAIL_ENTRY_DAMAGED : IDS_FAIL_ENTRY_UNREADABLE, entry);
}

void KeepLibraryFailure(SfxOutputFailure& shown, int result, const tarn::Status& last, const std::string& entry) {
  const tarn::Status failure = last.Code() == result ? last : tarn::Status::Failure(result, nullptr, nullptr);
  shown.library = LibraryFailureText(failure, entry);
  if (failure.SystemError() == 0) return;
  const tarn::platform::SystemFailure why = tarn::platform::ClassifySystemError(failure.SystemError());
  shown.reason = static_cast<uint32_t>(why.kind);
  shown.code = why.code;
}

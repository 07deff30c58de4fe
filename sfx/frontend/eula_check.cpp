#include "sfx/frontend/eula_check.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "packager/entry_list.h"
#include "resources/resource_ids.h"
#include "sfx/frontend/eula_dlg.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/worker/media_prompt.h"

EulaRead ReadEulaText(CTarnArchive& archive, const EntryList& entries, std::string& text) {
  text.clear();
  const ListedEntry* licence = entries.Find(kEulaEntryName);
  if (licence == nullptr) return EulaRead::kNoEntry;

  CLongFileDescriptor entry(&archive);
  if (entry.Open(licence->id, licence->sub) != 0) return EulaRead::kOpenFailed;
  LONG_FILE_DATA info = {};
  if (entry.GetFileInfo(&info) != 0) {
    entry.Close();
    return EulaRead::kReadFailed;
  }
  uint32_t remaining = info.dwFileSize;
  std::vector<char> buffer(kEulaBufferSize);
  while (remaining > 0) {
    std::memset(buffer.data(), 0, buffer.size());
    uint32_t length = 0;
    // A block that decodes to nothing would never finish the loop; one that
    // decodes past the recorded size means the size was damaged.
    if (entry.ReadCompressedBlock(buffer.data(), tarn_codec::READER_BLOCK_LIMITS, length) != 0 || length == 0 ||
        length > kEulaBlockCapacity || length > remaining) {
      entry.Close();
      text.clear();
      return EulaRead::kReadFailed;
    }
    text.append(buffer.data(), strnlen(buffer.data(), length));
    remaining -= length;
  }
  // Data left after the recorded size: damaged as extraction judges it, so
  // the licence shown is never a part of the one stored.
  uint32_t pointer = 0;
  uint32_t dataSize = 0;
  const bool endsThere =
      entry.GetFilePointer(pointer) == 0 && entry.GetFileDataSize(dataSize) == 0 && pointer == dataSize;
  entry.Close();
  if (!endsThere) {
    text.clear();
    return EulaRead::kReadFailed;
  }
  return EulaRead::kRead;
}

int CheckEulaAgreement(CTarnArchive& archive, const EntryList& entries) {
  std::string text;
  switch (ReadEulaText(archive, entries, text)) {
    case EulaRead::kNoEntry:
      return 1;
    case EulaRead::kOpenFailed:
      if (!SfxMediaPrompt().UserDeclined()) GetTarnSfxApp().ShowError(IDS_EULA_OPEN_FAILED);
      return 0;
    case EulaRead::kReadFailed:
      if (!SfxMediaPrompt().UserDeclined()) GetTarnSfxApp().ShowError(IDS_EULA_READ_FAILED);
      return 0;
    case EulaRead::kRead:
      break;
  }
  CEulaDlg dialog;
  dialog.SetText(text);
  return dialog.DoModal() == IDOK ? 1 : 0;
}

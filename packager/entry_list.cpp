#include "packager/entry_list.h"

#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "support/entry_name_rules.h"

int EntryList::Collect(CTarnArchive& archive, const std::atomic<int>* stop) {
  m_entries.clear();
  m_names.clear();
  m_complete = false;
  m_walked = true;
  CTarnFindFile finder(&archive);
  int found = finder.FindFirstFileA(nullptr);
  for (; found == TARN_OK; found = finder.FindNextFileA()) {
    if (stop && stop->load()) return TARN_ERR_ABORTED;
    m_entries.push_back({finder.m_dwFoundId, finder.m_bFoundSub, finder.m_dwFoundSize,
                         static_cast<uint32_t>(m_names.size())});
    // The found name is NUL-terminated within its field.
    m_names.append(finder.m_szFoundName).push_back('\0');
  }
  if (stop && stop->load()) return TARN_ERR_ABORTED;
  if (found != TARN_ERR_NO_MORE_ENTRIES) return found;
  m_complete = true;
  return TARN_OK;
}

const ListedEntry* EntryList::Find(const char* name) const {
  for (const ListedEntry& entry : m_entries) {
    if (EntryNamesMatch(name, NameOf(entry))) return &entry;
  }
  return nullptr;
}

uint64_t EntryList::TotalSize() const {
  uint64_t total = 0;
  for (const ListedEntry& entry : m_entries) total += entry.size;
  return total;
}

#pragma once
// An archive's live entries, in chain order, from one walk over its chain,
// for a caller whose steps each need them (the stub: its licence, the size
// total, the extraction): the chain is then read once, not once a step.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CTarnArchive;

struct ListedEntry {
  uint32_t id;
  unsigned char sub;
  uint32_t size;
  uint32_t nameAt;  // where its stored name starts in the list's names
};

class EntryList {
 public:
  // Walks the open archive's entries into the list. TARN_OK; TARN_ERR_ABORTED
  // when stop (if given) is set, as seen between entries; or the search's
  // failure, with the archive's LastStatus() saying why. Only a walk that
  // reached the end leaves the list complete.
  int Collect(CTarnArchive& archive, const std::atomic<int>* stop = nullptr);
  bool IsComplete() const { return m_complete; }
  // Collect ran at least once, completely or not.
  bool WasWalked() const { return m_walked; }

  const std::vector<ListedEntry>& Entries() const { return m_entries; }
  // The stored name, as the search gives it (the package's code page).
  const char* NameOf(const ListedEntry& entry) const { return m_names.c_str() + entry.nameAt; }
  // The first entry with that name, compared as the archive's search
  // compares (A-Z equal to a-z); null when there is none.
  const ListedEntry* Find(const char* name) const;
  uint64_t TotalSize() const;

 private:
  std::vector<ListedEntry> m_entries;
  // Every name in chain order, each ended by its NUL: one allocation, not
  // one a name.
  std::string m_names;
  bool m_complete = false;
  bool m_walked = false;
};

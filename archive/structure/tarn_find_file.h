#pragma once
// Enumerates the live file entries of an archive in chain order, by name
// (compared without regard to ASCII case) or all of them.
#include <cstdint>

#include "archive/format/descriptor_records.h"
#include "archive/format/file_entry_records.h"
#include "archive/format/tarn_api.h"

class CTarnArchive;

class TARN_API CTarnFindFile {
 public:
  CTarnFindFile();
  explicit CTarnFindFile(CTarnArchive* archive);
  virtual ~CTarnFindFile();

  int SetArchive(CTarnArchive* archive);
  // name null, empty or "*.*": every live entry.
  int FindFirstFileA(const char* name);
  int FindNextFileA();

  // Result of the last match.
  char m_szFoundName[ENTRY_NAME_SIZE];
  uint32_t m_dwFoundId;
  unsigned char m_bFoundSub;
  uint32_t m_dwFoundSize;

 protected:
  void InitData();
  int Scan();

  char m_szPattern[ENTRY_NAME_SIZE];
  uint32_t m_dwBlockNumber;
  unsigned char m_bNextSlot;
  int64_t m_llBlockPosition;  // the next block as the last one read names it; 0 once the chain is exhausted
  unsigned char m_abBlock[DESCRIPTOR_BLOCK_SIZE];
  CTarnArchive* m_pArchive;
  LONG_FILE_DATA m_entry;
  int m_bMatchAll;
};

#pragma once
// A descriptor as a stream: its data is one contiguous run in the archive,
// read and written at a movable data pointer.
#include <cstdint>
#include <string>

#include "archive/format/descriptor_records.h"
#include "archive/format/tarn_api.h"
#include "base/status_keeper.h"

class CTarnArchive;

class TARN_API CTarnDescriptor : public tarn::StatusKeeper {
 public:
  CTarnDescriptor();
  explicit CTarnDescriptor(CTarnArchive* archive);
  virtual ~CTarnDescriptor();

  int SetArchive(CTarnArchive* archive);
  int Create(DESCRIPTOR* record);
  int Open(uint32_t id, unsigned char sub);
  int Read(void* buffer, uint32_t length);
  int Write(const void* buffer, uint32_t length);
  int SetDataPointer(int64_t value);
  int GetDataPointer(int64_t& value);
  int Close();
  int Delete();

  int IsOpen() const { return m_bOpen; }
  uint32_t GetId() const { return m_dwId; }
  unsigned char GetSubIndex() const { return m_bSub; }
  uint32_t GetDataSize() const { return m_dwDataSize; }
  int64_t GetDataPosition() const { return m_llDataPosition; }
  int64_t GetDescriptorPosition() const { return m_llDescriptorPosition; }
  const DESCRIPTOR& GetRecord() const { return m_record; }
  CTarnArchive* GetArchive() const { return m_pArchive; }

  // After a call refused by this descriptor (not open, no archive, a bad
  // argument): what was refused and why; failures of the archive's reads
  // and writes are the archive's LastStatus().
  const std::string& GetErrorText() const { return m_status.Message(); }
  const tarn::Status& LastStatus() const { return m_status; }

 protected:
  // Clears everything except the archive and the last failure.
  void InitData();
  // Keeps a failure as the last one and gives its code: "descriptor id.sub:
  // what" while open, "descriptor: what" otherwise.
  int Fail(int code, const char* what);
  // The refusal of a call that needs the descriptor open.
  int NotOpen();
  int NullArgument();
  // TARN_OK when archive is set and open, else the refusal.
  int CheckArchive(CTarnArchive* archive);

  int m_bOpen;
  uint32_t m_dwId;
  unsigned char m_bSub;
  int64_t m_llDescriptorPosition;
  int64_t m_llDataPosition;
  int64_t m_llDataPointer;
  uint32_t m_dwDataSize;
  CTarnArchive* m_pArchive;
  DESCRIPTOR m_record;
};

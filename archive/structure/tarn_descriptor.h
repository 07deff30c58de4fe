#pragma once
// A descriptor as a stream: its data is one contiguous run in the archive,
// read and written at a movable data pointer.
#include <cstdint>

#include "archive/format/descriptor_records.h"
#include "archive/format/tarn_api.h"

class CTarnArchive;

class TARN_API CTarnDescriptor {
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

 protected:
  // Clears everything except the archive.
  void InitData();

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

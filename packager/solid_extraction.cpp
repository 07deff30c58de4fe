// Extraction of an entry that lives in a solid group: its bytes come from
// the group's reader, each chunk checked before it is handed out, and go
// straight to the temporary file; a damaged chunk discards the file.
#include <utility>

#include "archive/format/result_codes.h"
#include "packager/file_packager.h"
#include "packager/solid_reader.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

struct CFilePackager::SolidMemberWriter : SolidSink {
  enum class Stop { None, Aborted, WriteFailed };
  SolidMemberWriter(CFilePackager& packager, fs::FileHandle output) : m_packager(packager), m_output(output) {}

  bool Take(const uint8_t* bytes, size_t length) override {
    CFilePackager& p = m_packager;
    if (p.m_pRunGate) p.m_pRunGate->Wait(fs::kWaitForever);
    if (p.m_bAbort) return Stopped(Stop::Aborted);
    if (!p.WriteOutput(m_output, bytes, static_cast<uint32_t>(length))) return Stopped(Stop::WriteFailed);
    p.m_dwStatusRemaining -= static_cast<uint32_t>(length);
    p.SendNotify(1);
    return true;
  }
  bool Stopped(Stop why) {
    m_stop = why;
    return false;
  }

  CFilePackager& m_packager;
  fs::FileHandle m_output;
  Stop m_stop = Stop::None;
};

int CFilePackager::WriteSolidMember(const SolidMember& member, fs::FileHandle output, const char* path,
                                    const char* part) {
  // The catalogue's size and the group's agree (the index checks it); a
  // record changed since the index was built is not read past.
  if (member.size != m_dwStatusRemaining) {
    DiscardOutput(output, part);
    return Fail(tarn::Status::Failure(TARN_ERR_TOO_LONG, path, "the entry's size differs from its place in the solid group")
                    .WithEntry(m_fileData.szFileName));
  }
  SolidMemberWriter writer(*this, output);
  const tarn::Status status = m_pSolidReader->Read(member, writer);
  const int result = status.Code();
  switch (writer.m_stop) {
    case SolidMemberWriter::Stop::Aborted: return FinishAbortedExtraction(output, part);
    case SolidMemberWriter::Stop::WriteFailed:
      DiscardOutput(output, part);
      return Fail(TARN_ERR_WRITE, path, "cannot write the file (disk full?)");
    case SolidMemberWriter::Stop::None: break;
  }
  if (result == TARN_OK) return TARN_OK;
  DiscardOutput(output, part);
  if (result == TARN_ERR_BAD_BLOCK)
    return Fail(tarn::Status::Failure(result, path, "its solid group is damaged: " + status.Message())
                    .WithEntry(m_fileData.szFileName));
  if (result == TARN_ERR_NO_SCRATCH) return Fail(result, path, status.Message());
  tarn::Status failure = tarn::Status::Failure(result, path, "cannot read its solid group from the archive");
  // The archive's last failure is about this one when it gave this code.
  const tarn::Status& archive = m_pArchive->LastStatus();
  if (archive.Code() == result && !archive.Message().empty()) failure.Add(": ").Add(archive.Message());
  return Fail(std::move(failure.WithEntry(m_fileData.szFileName)));
}

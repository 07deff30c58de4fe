// Extraction of an entry that lives in a solid group: its bytes come from
// the group's reader, each chunk checked before it is handed out, and go
// straight to the temporary file; a damaged chunk discards the file.
#include <utility>

#include "archive/format/result_codes.h"
#include "packager/extraction_output.h"
#include "packager/file_packager.h"
#include "packager/solid_reader.h"
#include "platform/fs.h"

namespace fs = tarn::platform;

struct CFilePackager::SolidMemberWriter : SolidSink {
  SolidMemberWriter(CFilePackager& packager, fs::FileHandle output) : m_out(packager, output) {}

  bool Take(const uint8_t* bytes, size_t length) override {
    CFilePackager& p = m_out.m_packager;
    if (!m_out.MayGoOn() || !m_out.Write(bytes, static_cast<uint32_t>(length))) return false;
    p.m_dwStatusRemaining -= static_cast<uint32_t>(length);
    p.SendNotify(1);
    return true;
  }

  OutputWriter m_out;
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
  if (writer.m_out.HasStopped()) return writer.m_out.Ending(path, part);
  if (result == TARN_OK) return TARN_OK;
  DiscardOutput(output, part);
  if (result == TARN_ERR_BAD_BLOCK)
    return Fail(tarn::Status::Failure(result, path, "its solid group is damaged: " + status.Message())
                    .WithEntry(m_fileData.szFileName));
  if (result == TARN_ERR_NO_SCRATCH) return Fail(result, path, status.Message());
  tarn::Status failure = tarn::Status::Failure(result, path, "cannot read its solid group from the archive");
  // The archive's last failure is about this one when it gave this code.
  const tarn::Status& archive = m_pArchive->LastStatus();
  if (archive.Code() == result) {
    if (!archive.Message().empty()) failure.Add(": ").Add(archive.Message());
    failure.WithFactsOf(archive);
  }
  return Fail(std::move(failure.WithEntry(m_fileData.szFileName)));
}

// The stub's image of the archive library only reads: a package never
// writes archives, and the writing side (each layer's write/ folder:
// archive and package creation, the package image build, the block
// encoders, the block pipeline) would be a fifth of the stub. tarnsfx.exe
// links the reading side's targets alone; here the exported members the
// writing side defines keep their names in the export table and refuse, so
// a caller bound to them gets a result, never a missing entry. Linked into
// tarnsfx.exe only; tarnpack and the tests have the full library.
#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/structure/tarn_archive.h"
#include "packager/block_pipeline.h"

int CArchiveMedia::CreateBasic(const char*, ARCHIVE_HEADER*) { return TARN_ERR_NO_WRITING_SIDE; }
int CArchiveMedia::CreateBasic(const char*, ARCHIVE_HEADER*, unsigned) { return TARN_ERR_NO_WRITING_SIDE; }
int CArchiveMedia::AttachNewPayload(const char*, ARCHIVE_HEADER*) { return TARN_ERR_NO_WRITING_SIDE; }
int CArchiveMedia::WriteRDAHeader(const char*) { return TARN_ERR_NO_WRITING_SIDE; }
int CArchiveMedia::ExtractStubResource(const char*) { return TARN_ERR_NO_WRITING_SIDE; }
int CArchiveMedia::ExtractStubResource(const char*, unsigned) { return TARN_ERR_NO_WRITING_SIDE; }
int CArchiveMedia::CreatePackageStorage(const char*, ARCHIVE_HEADER*, unsigned) { return TARN_ERR_NO_WRITING_SIDE; }

int CTarnArchive::CreateArchive(const char*, ARCHIVE_HEADER*) { return TARN_ERR_NO_WRITING_SIDE; }
int CTarnArchive::CreateArchive(const char*, ARCHIVE_HEADER*, unsigned int) { return TARN_ERR_NO_WRITING_SIDE; }
int CTarnArchive::CreateInitialDescriptorBlock() { return TARN_ERR_NO_WRITING_SIDE; }
int CTarnArchive::CreateNewDescriptor(uint32_t&, unsigned char&, int64_t&, DESCRIPTOR*) {
  return TARN_ERR_NO_WRITING_SIDE;
}
int CTarnArchive::UpdateSubHeader() { return TARN_ERR_NO_WRITING_SIDE; }
int CTarnArchive::WritePackedIndex() { return TARN_ERR_NO_WRITING_SIDE; }
// Only records the strings for a package that is never built here.
int CTarnArchive::SetExeVersionInformation(EXE_VERSION_INFO* info) { return m_media.SetExeVersionInformation(info); }

// CompressBlock stores a block it cannot shrink: with no encoder every block
// is stored, which any reader takes.
int CCompressor::EncodeStream(uint8_t*, uint16_t&, const uint8_t*, uint16_t) { return CODEC_INCOMPRESSIBLE; }

// No pipeline is ever built in this image; the packager reaches these only
// through a pipeline handed in from outside, which cannot be one of ours.
int CBlockPipeline::NextFile(const char*, PreparedFile&) { return TARN_ERR_NO_WRITING_SIDE; }
int CBlockPipeline::NextBlock(PreparedBlock&) { return TARN_ERR_NO_WRITING_SIDE; }
void CBlockPipeline::SkipRestOfFile() {}

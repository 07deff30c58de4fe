#pragma once
// The storage under every archive: one flat, 64-bit addressed byte space
// (archive positions) held in the payload entry of a package container, in
// a plain file, or in a volume set.
#include <cstdint>
#include <string>

#include "archive/format/archive_header.h"
#include "archive/format/exe_version_info.h"
#include "archive/format/tarn_api.h"
#include "archive/media/rda_container.h"
#include "archive/media/spanned_media.h"
#include "base/status_keeper.h"

// The stub image resource that CreateBasic (without an image) takes from
// the running program unless another is named.
constexpr unsigned STUB_RESOURCE_ID = 3000;

// A new package's image: the stub with its version resource and image
// options in place (tarn::image::BuildPackageImage). Creation writes it and
// appends the container; the bytes are not kept.
struct PackageImage {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

class CArchiveMedia;

// The running program's stub resource (RT_RCDATA resourceId); a failure
// that says so when it carries none.
tarn::Status FindStubResource(unsigned resourceId, const uint8_t** bytes, size_t* length);

// Deletes what a create that failed after CreateBasic succeeded had made
// (its header already says "archive"): the package or archive file and the
// volume files of its set. For a media closed after that create.
void RemoveCreatedStorage(const CArchiveMedia& media);

class TARN_API CArchiveMedia : public tarn::StatusKeeper {
 public:
  CArchiveMedia();
  virtual ~CArchiveMedia();
  CArchiveMedia(const CArchiveMedia&) = delete;
  CArchiveMedia& operator=(const CArchiveMedia&) = delete;

  // Opens an existing package, bare container, plain archive or volume set
  // and checks its header. TARN_OK, or TARN_ERR_MEDIA_OPEN, _NULL_POINTER,
  // _OPEN, _READ, _HEADER_VERSION or _DAMAGED_INDEX (the first volume of the
  // set does not match the header).
  int OpenArchiveFile(const char* path, int readOnly);
  // Creates the storage of a new archive and writes its header and an empty
  // sub-header; a package (AHF_SELF_EXTRACTOR) starts with `image`, which a
  // plain archive does not use. TARN_OK, or TARN_ERR_MEDIA_OPEN,
  // _NULL_POINTER, _SETUP, _WRITE, and for a package _STUB_RESOURCE or
  // _SOURCE_OPEN (the stub's image of the library: _NO_WRITING_SIDE).
  int CreateBasic(const char* path, ARCHIVE_HEADER* header, const PackageImage& image);
  // The same with a package image built here from the running program's
  // stub resource, the version strings given to SetExeVersionInformation and
  // no image options.
  int CreateBasic(const char* path, ARCHIVE_HEADER* header);
  int CreateBasic(const char* path, ARCHIVE_HEADER* header, unsigned resourceId);
  int Close();
  int IsOpen() const { return m_bOpen != 0; }
  int IsReadOnly() const { return m_bReadOnly != 0; }

  int RawRead(int64_t position, char* buffer, uint32_t length);
  int RawWrite(int64_t position, const char* data, uint32_t length);
  int ReadArchiveHeader(ARCHIVE_HEADER* header);
  int WriteArchiveHeader(ARCHIVE_HEADER* header);
  int SetExeVersionInformation(EXE_VERSION_INFO* info);
  // Who answers the volume questions of the sets opened from now on (not
  // owned; null: every question is declined, the operation that asked fails).
  void SetPrompt(tarn::platform::Prompt* prompt) { m_volumes.SetPrompt(prompt); }
  tarn::platform::Prompt* GetPrompt() const { return m_volumes.GetPrompt(); }
  // The format's minor version the next CreateBasic writes: ARCHIVE_VERSION_MINOR
  // (the default), ARCHIVE_VERSION_MINOR_COMPACT, _SOLID or _PACKED_INDEX.
  void SetCreateVersionMinor(uint32_t minor) { m_createVersionMinor = minor; }
  // The minor version of the archive open now (as read or as created).
  uint32_t GetVersionMinor() const { return m_versionMinor; }
  // After a call that did not return 0: what failed, with the path it
  // concerned ("PATH: cannot create the volume file"), the words of
  // LastStatus().
  const std::string& GetErrorText() const { return m_status.Message(); }
  // The last failed call's outcome: its code (what the call returned), its
  // words and its facts (the volume missing or refused, the system's error).
  // A caller takes it as the why of a result of the same code.
  const tarn::Status& LastStatus() const { return m_status; }
  // The file opened or created last (a package, or volume 0 of a set).
  const std::string& GetPath() const { return m_strPath; }

  // The largest position + length of any successful RawWrite since
  // construction; the archive writer appends there.
  int64_t GetEndPosition() const { return m_llEndPosition; }
  // The archive's length where it is known without touching other files
  // (the payload entry of a package that keeps its body inside, a plain
  // archive opened read-only in one volume); -1 else.
  int64_t GetKnownLength() const;

  // How the open media stores its bytes (for inspection tools).
  int IsInContainer() const { return m_bInContainer != 0; }
  int IsSpanned() const { return m_bSpanned != 0; }
  uint32_t GetContainerBase() const { return m_container.dwBase; }
  const CSpannedMedia& GetVolumes() const { return m_volumes; }
  const EXE_VERSION_INFO& GetExeVersionInformation() const { return m_versionInfo; }
  // What was found when the last open gave TARN_ERR_DAMAGED_INDEX; empty
  // otherwise.
  const std::string& GetDamage() const { return m_damage; }

 protected:
  void InitData();
  int ExtractStubResource(const char* path);
  int ExtractStubResource(const char* path, unsigned resourceId);
  // The package half of CreateBasic (the image written, container, payload
  // entry, body volumes), with the image built from the stub resource.
  int CreatePackageStorage(const char* path, ARCHIVE_HEADER* header, unsigned resourceId);
  // Opens the container the image at path already carries, creates the
  // payload entry and, for AHF_SPANNED, creates the body's volume set.
  int AttachNewPayload(const char* path, ARCHIVE_HEADER* header);

  int m_bOpen;
  int m_bReadOnly;
  int m_bInContainer;
  int m_bSpanned;
  RDA_FILE m_container;
  int m_nEntry;
  CSpannedMedia m_volumes;
  EXE_VERSION_INFO m_versionInfo;
  int64_t m_llEndPosition;
  uint32_t m_createVersionMinor = ARCHIVE_VERSION_MINOR;
  uint32_t m_versionMinor = ARCHIVE_VERSION_MINOR;
  std::string m_damage;
  // The file opened or created last (the package, the container or volume 0).
  std::string m_strPath;

  // A failed transfer (TARN_ERR_READ or _WRITE) of length bytes at position,
  // with the facts of the volume set's failure when it was the set's.
  int FailTransfer(int result, uint32_t length, int64_t position, bool inContainerFile, const tarn::Status* volume);

 private:
  int WriteRDAHeader(const char* path);
  // A package body's volume 0 must hold no more than its recorded size, and
  // not exactly the header's size when the two sizes disagree.
  int CheckFirstVolume(const ARCHIVE_HEADER& header);
};

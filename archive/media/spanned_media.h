#pragma once
// A volume set: a byte stream (positions 0 .. 2^32-1) stored in one or more
// volume files of a fixed data size, each starting with a VOLUME_HEADER. A
// plain archive file is volume 0; with volume size 0 it is the only one.
// A failure says which volume it concerned and the system's error; one of a
// volume that cannot be had (missing, or refused as not of the set) also
// names the file (Path()), and only a missing one carries a system error.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/format/volume_records.h"
#include "base/status.h"
#include "platform/file_handle.h"
#include "platform/prompt.h"

class CSpannedMedia {
 public:
  CSpannedMedia();
  virtual ~CSpannedMedia();
  CSpannedMedia(const CSpannedMedia&) = delete;
  CSpannedMedia& operator=(const CSpannedMedia&) = delete;

  // Who answers the questions for a missing or wrong volume (not owned;
  // null, the default: every question is declined).
  void SetPrompt(tarn::platform::Prompt* prompt) { m_prompt = prompt; }
  tarn::platform::Prompt* GetPrompt() const { return m_prompt; }

  // Only while closed: resets the state, stores path of volume 0 and size.
  tarn::Status SetBasePath(const char* path, uint32_t volumeSize);
  // Opens volume 0: create (truncate) or open existing; readOnly selects
  // read access and, without create, missing volumes are asked for.
  tarn::Status Open(bool create, bool readOnly);
  tarn::Status Seek(uint32_t position);
  tarn::Status Read(void* buffer, uint32_t count);
  tarn::Status Write(const void* data, uint32_t count);
  // Seek, then Read into readInto or (when it is null) Write writeFrom.
  tarn::Status TransferAt(uint32_t position, void* readInto, const void* writeFrom, uint32_t count);
  // Closes the current volume file and marks the set closed. A set created
  // by Open(true, ...) first gets its content-derived id in every volume
  // header; a failure there leaves the set unusable.
  tarn::Status CloseVolumeFile();

  int IsOpen() const { return m_bOpen; }
  uint32_t GetVolumeSize() const { return m_dwVolumeSize; }
  // The bytes after the volume header of a set kept in one volume (volume
  // size 0), whose end is the archive's end; -1 for a set of volumes, where
  // a later volume may be missing rather than the data absent.
  int64_t GetSingleVolumeLength() const;
  uint32_t GetSetId() const { return m_dwSetId; }
  uint16_t GetVolumeCount() const { return m_wVolumeCount; }
  uint16_t GetCurrentVolume() const { return m_wVolume; }
  uint32_t GetPosition() const { return m_dwPosition; }
  const std::string& GetBasePath() const { return m_strBasePath; }
  // Whether the current volume's file holds a data byte at offset (past its
  // header); for checking a volume's length against its recorded size.
  bool HoldsDataByteAt(uint32_t offset);

  // File name of volume n of the set whose volume 0 is basePath.
  static std::string VolumePath(const std::string& basePath, uint16_t volume);
  // Splits path into directory part (drive and directory, with its trailing
  // separator), file name without extension, and extension (with its dot).
  static void SplitVolumePath(const char* path, std::string& directory, std::string& name,
                              std::string& extension);
  // The id that the data of volumes 0 .. count-1 of a set give.
  static uint32_t ContentSetId(const std::string& basePath, uint16_t volumeCount, uint32_t volumeSize, bool* ok);

 protected:
  void InitData();
  void ResetState();
  tarn::Status OpenVolume(const std::string& requested);
  int PromptForVolume(std::string& path);
  int FindSubstitute(std::string& path) const;
  // Writes or checks the volume header of the file just opened (existed:
  // whether a file was there before; path: its name, for a refusal). A
  // refused file is closed.
  tarn::Status HandleVolumeHeader(bool existed, const std::string& path);
  // Moves past chunk bytes just transferred, opening the next volume at a
  // volume's end.
  tarn::Status Transfer(char* readInto, const char* writeFrom, uint32_t count);
  tarn::Status Advance(uint32_t chunk);
  tarn::Status StampContentSetId();
  // A failure of the current volume's file, with the system's error.
  tarn::Status VolumeFailure(int code, const std::string& path, const char* what) const;
  tarn::Status VolumeFailure(int code, const char* what) const;
  // The current volume cannot be had: its file could not be opened, the
  // system saying openError.
  tarn::Status Missing(const std::string& path, uint32_t openError) const;
  tarn::platform::Prompt& Asked() const {
    return m_prompt ? *m_prompt : tarn::platform::DecliningPrompt();
  }

  std::vector<std::string> m_substitutions;  // (requested, browsed) pairs
  std::string m_strBasePath;
  uint32_t m_dwSetId;
  uint32_t m_dwShareMode;
  tarn::platform::FileCreation m_dwCreation;
  uint32_t m_dwAccess;
  uint32_t m_dwVolumeSize;
  uint32_t m_dwVolumeOffset;
  uint32_t m_dwPosition;
  uint16_t m_wVolumeCount;
  uint16_t m_wVolume;
  tarn::platform::FileHandle m_hFile;
  int m_bOpen;
  tarn::platform::Prompt* m_prompt = nullptr;
  bool m_bCreatedSet = false;  // opened with create: its id follows its content
  // The volume file's pointer is known to stand at m_dwPosition, so a seek
  // there can be skipped (sequential reads make no system seek at all).
  bool m_bPointerAtPosition = false;
};

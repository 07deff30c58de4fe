#pragma once
// ARCHIVE_HEADER: the 2080-byte record at archive position 0 that identifies
// an archive and carries the package settings the stub obeys.
#include <cstdint>

constexpr uint32_t ARCHIVE_HEADER_SIZE = 2080;
constexpr int64_t ARCHIVE_HEADER_POSITION = 0;
constexpr uint32_t ARCHIVE_SIGNATURE = 0x1A2B3C4D;  // stored as 4D 3C 2B 1A
constexpr uint32_t ARCHIVE_VERSION_MAJOR = 1;
constexpr uint32_t ARCHIVE_VERSION_MINOR = 0;
// Version 1.1: an archive with compact records (catalogue_records.h). Only
// readers that know the catalogue accept it; every older one refuses the
// version at open instead of finding no files.
constexpr uint32_t ARCHIVE_VERSION_MINOR_COMPACT = 1;
// Version 1.2, solid groups, is in solid_group_records.h; version 1.3, the
// same with a packed chain of descriptor blocks, in packed_index_records.h.

// Widths of the string fields, NUL included.
constexpr uint32_t ARCHIVE_TEXT_SIZE = 256;
constexpr uint32_t ARCHIVE_MESSAGE_SIZE = 1024;

// Option bits of dwFlags; every other bit is ignored.
constexpr uint32_t AHF_SPANNED = 0x0001;            // package body lies in a volume set
constexpr uint32_t AHF_RUN_APPLICATION = 0x0002;
constexpr uint32_t AHF_EXTRACT_TO_FOLDER = 0x0004;
constexpr uint32_t AHF_SHOW_OPTIONS = 0x0008;
constexpr uint32_t AHF_CLEAN_UP = 0x0010;
constexpr uint32_t AHF_SELF_EXTRACTOR = 0x0080;     // consulted only when creating
constexpr uint32_t AHF_SHOW_INFORMATION = 0x0100;
constexpr uint32_t AHF_ASK_QUESTION = 0x0200;
constexpr uint32_t AHF_SHELL_OPEN = 0x0400;
constexpr uint32_t AHF_HIDE_FILE_NAMES = 0x0800;
constexpr uint32_t AHF_OVERWRITE_ALL = 0x1000;

#pragma pack(push, 1)
struct ARCHIVE_HEADER {
  uint32_t dwSignature;                        // ARCHIVE_SIGNATURE
  uint32_t dwFlags;                            // AHF_*
  uint32_t dwReserved;                         // stored as given, never read
  uint32_t dwVersionMajor;                     // must be 1
  uint32_t dwVersionMinor;                     // 0, 1 with compact records, 2 with solid groups, 3 packed index
  char szAppName[ARCHIVE_TEXT_SIZE];
  char szAppParameters[ARCHIVE_TEXT_SIZE];
  char szExtractFolder[ARCHIVE_TEXT_SIZE];     // may hold "%PROGRAM FILES%"
  uint32_t dwVolumeSize;                       // bytes per volume file, 0 = one volume
  uint8_t abReserved[8];
  char szVolumeSetName[ARCHIVE_TEXT_SIZE];     // first volume's file name (spanned package)
  char szMessage[ARCHIVE_MESSAGE_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(ARCHIVE_HEADER) == ARCHIVE_HEADER_SIZE);

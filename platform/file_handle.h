#pragma once
// Files by handle (the volume files of a volume set): open with access,
// creation and sharing, read, write, seek from the start, close.
#include <cstdint>
#include <string>

namespace tarn::platform {

// An opaque file handle; kInvalidFile when there is none.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

// Access rights (combinable).
constexpr uint32_t FILE_ACCESS_READ = 1;
constexpr uint32_t FILE_ACCESS_WRITE = 2;

// Sharing granted to other openers (combinable; ignored where the host has none).
constexpr uint32_t FILE_SHARE_READ_ACCESS = 1;
constexpr uint32_t FILE_SHARE_WRITE_ACCESS = 2;

enum class FileCreation {
  CreateAlways,  // create, truncating an existing file
  OpenExisting,  // fail when missing
  OpenAlways,    // open, creating when missing
};

FileHandle OpenFileHandle(const char* path, uint32_t access, FileCreation creation,
                          uint32_t share);

// True when the whole count was moved; *done receives the bytes moved.
bool ReadFileHandle(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
bool WriteFileHandle(FileHandle file, const void* data, uint32_t count, uint32_t* done);

// Moves the file pointer to offset from the start.
bool SeekFileHandle(FileHandle file, uint64_t offset);

void CloseFileHandle(FileHandle file);

// True when a file (not a directory) exists at path.
bool IsExistingFile(const char* path);

// Compares two paths as the host's file names compare: without regard to
// case (multibyte-aware on Windows, ASCII elsewhere).
bool SamePathText(const char* a, const char* b);

// The host's path separator and whether c separates path components.
char PathSeparator();
bool IsPathSeparator(char c);

// directory (non-empty, as path splitting returns it, usually with its
// trailing separator) joined with name. Windows always inserts a backslash
// (a doubled one is accepted there); other hosts add a separator only when
// directory does not already end with one.
std::string JoinDirectoryAndName(const std::string& directory, const std::string& name);

}  // namespace tarn::platform

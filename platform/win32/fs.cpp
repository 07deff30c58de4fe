#include "platform/fs.h"

#include <windows.h>
#include <sddl.h>
#include <winternl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/host_text_internal.h"

namespace tarn::platform {
namespace {

FILETIME ToFiletime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

uint64_t FromFiletime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Building a descriptor from its text costs thousands of heap calls: each
// rule text is converted once per process and kept (the few texts are
// program constants, so the kept descriptors are bounded).
struct KeptDescriptor {
  std::string sddl;
  PSECURITY_DESCRIPTOR descriptor;  // null: the text could not be converted
};

PSECURITY_DESCRIPTOR DescriptorFor(const char* sddl) {
  static SRWLOCK lock = SRWLOCK_INIT;
  static std::vector<KeptDescriptor>* kept = new std::vector<KeptDescriptor>();
  AcquireSRWLockExclusive(&lock);
  PSECURITY_DESCRIPTOR found = nullptr;
  bool known = false;
  for (const KeptDescriptor& k : *kept) {
    if (k.sddl == sddl) {
      found = k.descriptor;
      known = true;
      break;
    }
  }
  if (!known) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &found, nullptr))
      found = nullptr;
    kept->push_back({sddl, found});
  }
  ReleaseSRWLockExclusive(&lock);
  return found;
}

}  // namespace

CreateFolderResult CreateFolder(const char* path, const char* sddl) {
  if (!path || !*path) return CreateFolderResult::Failed;
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof(sa);
  // A descriptor that cannot be built leaves the system's default rules.
  sa.lpSecurityDescriptor = sddl ? DescriptorFor(sddl) : nullptr;
  sa.bInheritHandle = FALSE;
  const BOOL ok = CreateDirectoryW(WidePath(path), &sa);
  const DWORD error = ok ? 0 : GetLastError();
  if (ok) return CreateFolderResult::Created;
  if (error == ERROR_ALREADY_EXISTS) return CreateFolderResult::AlreadyExists;
  return CreateFolderResult::Failed;
}

// RemoveDirectory takes away a junction or a folder link itself, never
// what it points to.
bool RemoveFolder(const char* path) { return path && RemoveDirectoryW(WidePath(path)) != 0; }

bool DeleteFilePath(const char* path) {
  if (!path) return false;
  const WidePath wide(path);
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return DeleteFileW(wide) != 0;
}

uint32_t GetPathAttributes(const char* path) {
  if (!path) return FS_INVALID_ATTRIBUTES;
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  return attributes == INVALID_FILE_ATTRIBUTES ? FS_INVALID_ATTRIBUTES : attributes;
}

bool SetPathAttributes(const char* path, uint32_t attributes) {
  return path && SetFileAttributesW(WidePath(path), attributes) != 0;
}

bool IsLink(const char* path) {
  if (!path) return false;
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

PathKind GetPathKind(const char* path) {
  if (!path) return PathKind::Missing;
  // The attributes of a link are its own: the query does not follow it.
  const DWORD attributes = GetFileAttributesW(WidePath(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Special;
  return PathKind::File;
}

FileHandle CreateNewFile(const char* path, uint32_t attributes) {
  if (!path || !*path) return kInvalidFile;
  DWORD kept = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
  // CREATE_NEW fails on anything already there, a link included, and
  // writes are allowed whatever read-only attribute the new file gets.
  // DELETE: the finished file is renamed through this handle.
  HANDLE h = CreateFileW(WidePath(path), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         kept | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

namespace {

// Renames an open file to a full drive path (X:\...), replacing what is
// there; other path forms, and a refusal, are left to the path-based move.
bool RenameByHandle(HANDLE file, const char* to) {
  // The system takes the name as it stands: no forward slashes in it.
  if (!(to[0] && to[1] == ':' && to[2] == '\\') || std::strchr(to, '/')) return false;
  const std::wstring wide = WideFromHost(to);
  if (wide.empty()) return false;
  const size_t chars = wide.size() + 1;
  static const wchar_t kPrefix[] = L"\\??\\";
  const size_t prefix = sizeof(kPrefix) / sizeof(wchar_t) - 1;
  const size_t nameBytes = (prefix + chars - 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  wchar_t* name = info->FileName;
  for (size_t i = 0; i < prefix; ++i) name[i] = kPrefix[i];
  for (size_t i = 0; i < chars; ++i) name[prefix + i] = wide.c_str()[i];
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

namespace {

// Making and renaming files by name in an open folder takes the native
// calls: the Win32 ones accept full paths only.
using QueryDirectoryCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                            FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

struct NativeFileCalls {
  decltype(&NtCreateFile) create = nullptr;
  decltype(&NtSetInformationFile) setInformation = nullptr;
  QueryDirectoryCall queryDirectory = nullptr;
  decltype(&NtQueryInformationFile) queryInformation = nullptr;
};

const NativeFileCalls& Native() {
  static const NativeFileCalls calls = [] {
    NativeFileCalls found;
    // ntdll is in every process: nothing is loaded from a search path.
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      found.create = reinterpret_cast<decltype(&NtCreateFile)>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
      found.setInformation = reinterpret_cast<decltype(&NtSetInformationFile)>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
      found.queryDirectory = reinterpret_cast<QueryDirectoryCall>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryFile")));
      found.queryInformation = reinterpret_cast<decltype(&NtQueryInformationFile)>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    }
    return found;
  }();
  return calls;
}

constexpr NTSTATUS kStatusSuccess = 0;

// A name the native calls take as it stands: one component, and nothing
// the Win32 path rules would change (they drop trailing dots and blanks).
bool IsPlainName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  if (name.back() == L'.' || name.back() == L' ') return false;
  return name.find_first_of(L"\\/:") == std::wstring::npos;
}

}  // namespace

namespace {

constexpr NTSTATUS kStatusNameCollision = static_cast<NTSTATUS>(0xC0000035L);
// Held folders share reading and writing but not deletion: while the run
// holds one nobody can rename it away or remove it.
constexpr ULONG kHeldFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kHeldFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// A name (or a path below) in an open folder, as NtCreateFile takes it.
struct RelativeName {
  RelativeName(FolderHandle folder, std::wstring name) : wide(std::move(name)) {
    text.Buffer = &wide[0];
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = static_cast<USHORT>(text.Length + sizeof(wchar_t));
    InitializeObjectAttributes(&where, &text, OBJ_CASE_INSENSITIVE, reinterpret_cast<HANDLE>(folder), nullptr);
  }
  RelativeName(const RelativeName&) = delete;
  RelativeName& operator=(const RelativeName&) = delete;

  std::wstring wide;
  UNICODE_STRING text;
  OBJECT_ATTRIBUTES where;
};

// NtCreateFile of one name in an open folder; the reparse point itself is
// opened, never what it points to.
NTSTATUS OpenRelative(FolderHandle folder, const char* name, ACCESS_MASK access, ULONG share, ULONG disposition,
                      ULONG options, HANDLE& out) {
  out = nullptr;
  const NativeFileCalls& native = Native();
  if (folder == kInvalidFolder || !name || !native.create) return static_cast<NTSTATUS>(0xC000000DL);
  std::wstring wide = WideFromHost(name);
  if (!IsPlainName(wide)) return static_cast<NTSTATUS>(0xC0000033L);
  RelativeName relative(folder, std::move(wide));
  IO_STATUS_BLOCK io;
  return native.create(&out, access | SYNCHRONIZE, &relative.where, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
}

bool AttributesOf(HANDLE h, DWORD& attributes) {
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof(info))) return false;
  attributes = info.FileAttributes;
  return true;
}

bool IsRealFolder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The file's volume and number in one query where the system has it (the
// full handle information also asks for the volume's label, which costs a
// lookup of its own per call under Wine); the same form on every call.
struct FileIdInformation {
  ULONGLONG volume;
  BYTE id[16];
};
constexpr FILE_INFORMATION_CLASS kFileIdInformation = static_cast<FILE_INFORMATION_CLASS>(59);

bool IdentityOf(HANDLE h, FolderIdentity& identity) {
  // A system without the class answers that it does not know it, and the
  // full information is used from then on. Where the class works, a volume
  // that lacks it (a share) still gets the full information: each volume
  // always answers the same way, so its identities compare alike.
  static std::atomic<int> haveFileId{-1};
  const NativeFileCalls& native = Native();
  if (haveFileId.load() != 0 && native.queryInformation) {
    FileIdInformation info;
    IO_STATUS_BLOCK io;
    const NTSTATUS status = native.queryInformation(h, &io, &info, sizeof(info), kFileIdInformation);
    if (status == kStatusSuccess) {
      haveFileId = 1;
      uint64_t low = 0, high = 0;
      std::memcpy(&low, info.id, 8);
      std::memcpy(&high, info.id + 8, 8);
      identity.volume = info.volume;
      identity.index = low ^ (high * 0x9E3779B97F4A7C15ull);
      return true;
    }
    if (haveFileId.load() != 1) haveFileId = 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool MarkForDeletion(HANDLE h) {
  FILE_DISPOSITION_INFO dispose;
  dispose.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof(dispose)) != 0;
}

}  // namespace

// A read-only file refuses to be replaced: the caller chose to replace it,
// so its attribute goes (and comes back if the move still fails). Found by
// name in the held folder, never by a path.
template <typename Move>
bool ReplaceReadOnlyIn(FolderHandle folder, const char* name, Move move) {
  HANDLE h = nullptr;
  if (OpenRelative(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE,
                   h) != kStatusSuccess)
    return false;
  DWORD attributes = 0;
  bool moved = false;
  if (AttributesOf(h, attributes) && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic))) {
      moved = move();
      if (!moved) {
        basic.FileAttributes = attributes;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic));
      }
    }
  }
  CloseHandle(h);
  return moved;
}

FolderHandle OpenFolder(const char* path) {
  if (!path || !*path) return kInvalidFolder;
  // The link itself is opened, not what it points to, and then refused.
  HANDLE h = CreateFileW(WidePath(path), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kInvalidFolder;
  // The attributes alone: the full information also asks for the volume's.
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof(info)) ||
      !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(h);
    return kInvalidFolder;
  }
  return reinterpret_cast<FolderHandle>(h);
}

void CloseFolder(FolderHandle folder) {
  if (folder != kInvalidFolder) CloseHandle(reinterpret_cast<HANDLE>(folder));
}

FileHandle CreateNewFileIn(FolderHandle folder, const char* name, uint32_t attributes) {
  const NativeFileCalls& native = Native();
  if (folder == kInvalidFolder || !name || !native.create) return kInvalidFile;
  std::wstring wide = WideFromHost(name);
  if (!IsPlainName(wide)) return kInvalidFile;
  DWORD kept = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
  RelativeName relative(folder, std::move(wide));
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  // As CreateNewFile: a new file only (a link there fails too), writable
  // whatever its attributes; DELETE for the rename through this handle.
  const NTSTATUS status =
      native.create(&h, GENERIC_WRITE | DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &relative.where, &io, nullptr,
                    kept, FILE_SHARE_READ, FILE_CREATE,
                    FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_SEQUENTIAL_ONLY, nullptr, 0);
  return status == kStatusSuccess ? reinterpret_cast<FileHandle>(h) : kInvalidFile;
}

bool CommitNewFileIn(FileHandle file, FolderHandle from, const char* temporaryName, FolderHandle to,
                     const char* name) {
  const NativeFileCalls& native = Native();
  bool moved = false;
  const std::wstring wide = name ? WideFromHost(name) : std::wstring();
  if (file != kInvalidFile && from != kInvalidFolder && to != kInvalidFolder && temporaryName &&
      native.setInformation && IsPlainName(wide)) {
    const size_t nameBytes = wide.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = reinterpret_cast<HANDLE>(to);
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, wide.data(), nameBytes);
    IO_STATUS_BLOCK io;
    const auto rename = [&] {
      return native.setInformation(reinterpret_cast<HANDLE>(file), &io, info, static_cast<ULONG>(buffer.size()),
                                   FileRenameInformation) == kStatusSuccess;
    };
    moved = rename() || ReplaceReadOnlyIn(to, name, rename);
  }
  CloseFileHandle(file);
  return moved;
}

bool GetFolderIdentity(FolderHandle folder, FolderIdentity& identity) {
  return folder != kInvalidFolder && IdentityOf(reinterpret_cast<HANDLE>(folder), identity);
}

FolderHandle OpenDestinationFolder(const char* path) {
  if (!path || !*path) return kInvalidFolder;
  HANDLE h = CreateFileW(WidePath(path), kHeldFolderAccess, kHeldFolderShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kInvalidFolder;
  DWORD attributes = 0;
  if (!AttributesOf(h, attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return kInvalidFolder;
  }
  return reinterpret_cast<FolderHandle>(h);
}

// What the folder's own listing says of name: opening it would follow a
// link on some hosts (Wine opens what a host link points to), the listing
// tells the entry itself. The folder is opened afresh for the query, since a
// handle keeps the first name pattern it was asked for.
PathKind GetPathKindIn(FolderHandle folder, const char* name) {
  const NativeFileCalls& native = Native();
  if (folder == kInvalidFolder || !name || !native.create || !native.queryDirectory) return PathKind::Missing;
  std::wstring wide = WideFromHost(name);
  if (!IsPlainName(wide) || wide.find_first_of(L"*?<>\"") != std::wstring::npos) return PathKind::Missing;
  UNICODE_STRING none = {0, 0, nullptr};
  OBJECT_ATTRIBUTES where;
  InitializeObjectAttributes(&where, &none, 0, reinterpret_cast<HANDLE>(folder), nullptr);
  IO_STATUS_BLOCK io;
  HANDLE listing = nullptr;
  if (native.create(&listing, FILE_LIST_DIRECTORY | SYNCHRONIZE, &where, &io, nullptr, 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0) != kStatusSuccess)
    return PathKind::Missing;
  UNICODE_STRING mask;
  mask.Buffer = &wide[0];
  mask.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  mask.MaximumLength = mask.Length;
  alignas(8) unsigned char buffer[sizeof(FILE_DIRECTORY_INFORMATION) + 520 * sizeof(wchar_t)];
  const NTSTATUS status = native.queryDirectory(listing, nullptr, nullptr, nullptr, &io, buffer, sizeof(buffer),
                                                FileDirectoryInformation, TRUE, &mask, TRUE);
  CloseHandle(listing);
  if (status != kStatusSuccess) return PathKind::Missing;
  const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer);
  if (!SameWideText(std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t)), wide))
    return PathKind::Missing;
  const DWORD attributes = entry->FileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Special;
  return PathKind::File;
}

FolderHandle OpenFolderIn(FolderHandle folder, const char* name) {
  HANDLE h = nullptr;
  if (OpenRelative(folder, name, kHeldFolderAccess, kHeldFolderShare, FILE_OPEN, FILE_DIRECTORY_FILE, h) !=
      kStatusSuccess)
    return kInvalidFolder;
  DWORD attributes = 0;
  if (!AttributesOf(h, attributes) || !IsRealFolder(attributes)) {
    CloseHandle(h);
    return kInvalidFolder;
  }
  return reinterpret_cast<FolderHandle>(h);
}

CreateFolderResult CreateFolderIn(FolderHandle folder, const char* name, FolderHandle& made) {
  made = kInvalidFolder;
  HANDLE h = nullptr;
  // No descriptor of its own: the folder takes what its parent passes on.
  const NTSTATUS status =
      OpenRelative(folder, name, kHeldFolderAccess, kHeldFolderShare, FILE_CREATE, FILE_DIRECTORY_FILE, h);
  if (status == kStatusNameCollision) return CreateFolderResult::AlreadyExists;
  if (status != kStatusSuccess) return CreateFolderResult::Failed;
  made = reinterpret_cast<FolderHandle>(h);
  return CreateFolderResult::Created;
}

bool FolderIsAt(FolderHandle folder, const char* name, const FolderIdentity& expected) {
  HANDLE h = nullptr;
  if (OpenRelative(folder, name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_OPEN, FILE_DIRECTORY_FILE, h) != kStatusSuccess)
    return false;
  // The link itself is opened: its identity is its own, never the folder's,
  // so the identity alone tells (one query: this runs once per file).
  FolderIdentity found;
  const bool same = IdentityOf(h, found) && found == expected;
  CloseHandle(h);
  return same;
}

bool FolderIsAtPath(FolderHandle folder, const char* relative, const FolderIdentity& expected) {
  const NativeFileCalls& native = Native();
  if (folder == kInvalidFolder || !relative || !*relative || !native.create) return false;
  std::wstring wide = WideFromHost(relative);
  if (wide.empty()) return false;
  RelativeName below(folder, std::move(wide));
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  if (native.create(&h, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &below.where, &io, nullptr, 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr,
                    0) != kStatusSuccess)
    return false;
  // The link itself is opened: its identity is its own, never the folder's,
  // so the identity alone tells (one query: this runs once per file).
  FolderIdentity found;
  const bool same = IdentityOf(h, found) && found == expected;
  CloseHandle(h);
  return same;
}

bool DeleteFileIn(FolderHandle folder, const char* name) {
  HANDLE h = nullptr;
  if (OpenRelative(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0, h) != kStatusSuccess)
    return false;
  DWORD attributes = 0;
  bool deleted = false;
  // A folder link goes as a link; a real folder is never deleted here.
  if (AttributesOf(h, attributes) && !IsRealFolder(attributes)) {
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    FILE_BASIC_INFO basic = {};
    if (readOnly) {
      basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic));
    }
    deleted = MarkForDeletion(h);
    // A file that stays keeps the attribute it had.
    if (readOnly && !deleted) {
      basic.FileAttributes = attributes;
      SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic));
    }
  }
  CloseHandle(h);
  return deleted;
}

bool RemoveFolderIn(FolderHandle folder, const char* name, const FolderIdentity& expected) {
  HANDLE h = nullptr;
  if (OpenRelative(folder, name, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_OPEN, FILE_DIRECTORY_FILE, h) != kStatusSuccess)
    return false;
  DWORD attributes = 0;
  FolderIdentity found;
  // The very object opened is checked and deleted: nothing can be swapped
  // in between. A folder that still holds something refuses the deletion.
  const bool removed = AttributesOf(h, attributes) && IsRealFolder(attributes) && IdentityOf(h, found) &&
                       found == expected && MarkForDeletion(h);
  CloseHandle(h);
  return removed;
}

bool ListFolder(FolderHandle folder, std::vector<FolderEntry>& out) {
  out.clear();
  if (folder == kInvalidFolder) return false;
  HANDLE h = reinterpret_cast<HANDLE>(folder);
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(h, kind, buffer.data(), static_cast<DWORD>(buffer.size())))
      return GetLastError() == ERROR_NO_MORE_FILES;
    kind = FileIdBothDirectoryInfo;
    size_t at = 0;
    for (;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        const EntryKind entryKind = (e->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                                    : (e->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                                                                                       : EntryKind::File;
        out.push_back({HostFromWide(name.c_str()), entryKind});
      }
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

bool CommitNewFile(FileHandle file, const char* temporary, const char* final) {
  if (file == kInvalidFile || !temporary || !final) return false;
  const bool moved = RenameByHandle(reinterpret_cast<HANDLE>(file), final);
  CloseFileHandle(file);
  return moved || ReplaceWithFile(temporary, final);
}

bool ReplaceWritableWithFile(const char* from, const char* to) {
  return from && to && MoveFileExW(WidePath(from), WidePath(to), MOVEFILE_REPLACE_EXISTING);
}

bool AddFileName(const char* existing, const char* link) {
  return existing && link && CreateHardLinkW(WidePath(link), WidePath(existing), nullptr) != 0;
}

bool ReplaceWithFile(const char* from, const char* to) {
  if (!from || !to) return false;
  if (ReplaceWritableWithFile(from, to)) return true;
  // A read-only file refuses to be replaced: the caller chose to replace
  // it, so its attribute goes (and comes back if the move still fails).
  const DWORD attributes = GetFileAttributesW(WidePath(to));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  if (!SetFileAttributesW(WidePath(to), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  if (MoveFileExW(WidePath(from), WidePath(to), MOVEFILE_REPLACE_EXISTING)) return true;
  SetFileAttributesW(WidePath(to), attributes);
  return false;
}

bool FindMatching(const char* pattern, std::vector<FolderEntry>& out) {
  out.clear();
  if (!pattern) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(WidePath(pattern), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
  }
  do {
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
    EntryKind kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                     : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                                                                            : EntryKind::File;
    out.push_back({HostFromWide(name), kind});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

bool GetHandleTimes(FileHandle file, FileTimes& times) {
  if (file == kInvalidFile) return false;
  FILETIME c, a, w;
  if (!GetFileTime(reinterpret_cast<HANDLE>(file), &c, &a, &w)) return false;
  times.creation = FromFiletime(c);
  times.lastAccess = FromFiletime(a);
  times.lastWrite = FromFiletime(w);
  return true;
}

bool SetHandleTimes(FileHandle file, const FileTimes& times) {
  if (file == kInvalidFile) return false;
  FILETIME c = ToFiletime(times.creation), a = ToFiletime(times.lastAccess), w = ToFiletime(times.lastWrite);
  // A zero time means "not recorded"; the system leaves such a time alone.
  return SetFileTime(reinterpret_cast<HANDLE>(file), times.creation ? &c : nullptr,
                     times.lastAccess ? &a : nullptr, times.lastWrite ? &w : nullptr) != 0;
}

bool GetHandleFacts(FileHandle file, HandleFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info;
  if (file == kInvalidFile || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info)) return false;
  facts.attributes = info.dwFileAttributes;
  facts.times.creation = FromFiletime(info.ftCreationTime);
  facts.times.lastAccess = FromFiletime(info.ftLastAccessTime);
  facts.times.lastWrite = FromFiletime(info.ftLastWriteTime);
  facts.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  return true;
}

FileHandle OpenFileForReading(const char* path, HandleFacts& facts) {
  const FileHandle file = OpenFileHandle(path, FILE_ACCESS_READ, FileCreation::OpenExisting, FILE_SHARE_READ_ACCESS);
  if (file == kInvalidFile || GetHandleFacts(file, facts)) return file;
  CloseFileHandle(file);
  return kInvalidFile;
}

bool GetHandleSize(FileHandle file, uint64_t& size) {
  if (file == kInvalidFile) return false;
  LARGE_INTEGER value;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &value)) return false;
  size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

uint64_t CurrentFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFiletime(now);
}

}  // namespace tarn::platform

namespace tarn::platform {
bool PathStartsWith(const char* path, const char* prefix) {
  if (!path || !prefix) return false;
  const std::wstring widePath = WideFromHost(path), widePrefix = WideFromHost(prefix);
  if (widePath.size() < widePrefix.size()) return false;
  return SameWideText(widePath.substr(0, widePrefix.size()), widePrefix);
}
}  // namespace tarn::platform

namespace tarn::platform {
std::string ResolvedPath(const char* path) {
  if (!path) return {};
  // Backup semantics open folders too; the final name follows links and junctions.
  HANDLE h = CreateFileW(WidePath(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  // Asked first for its length: a long path has no fixed bound.
  std::wstring buffer(GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
  const DWORD n = buffer.empty() ? 0
                                 : GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                             FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return HostFromWide(buffer);
}
}  // namespace tarn::platform

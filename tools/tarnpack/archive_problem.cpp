#include "tools/tarnpack/archive_problem.h"

#include <map>
#include <mutex>
#include <string>

#include "archive/format/result_codes.h"
#include "archive/media/spanned_media.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/system_failure.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

// Remembers why the library refused the files it was given as volumes: the
// failure's facts say which volume and file, the prompt says why.
class Watcher : public fs::Prompt {
 public:
  void RefuseVolume(fs::VolumeRefusal why, const std::string& path) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_refusals[path] = why;
  }
  bool LocateVolume(const std::string&, std::string&) override { return false; }

  bool Refusal(const std::string& path, fs::VolumeRefusal& why) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_refusals.find(path);
    if (found == m_refusals.end()) return false;
    why = found->second;
    return true;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, fs::VolumeRefusal> m_refusals;
};

Watcher& Watch() {
  static Watcher watch;
  return watch;
}

// Whether the file begins as a package (an executable image) or as volume 0
// of an archive does; anything else is no archive at all.
bool StartsLikeArchive(const std::string& path) {
  fs::FileHandle h = fs::OpenFileHandle(path.c_str(), fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting,
                                        fs::FILE_SHARE_READ_ACCESS);
  if (h == fs::kInvalidFile) return true;  // unreadable: let the result speak
  unsigned char start[2] = {};
  uint32_t done = 0;
  // A file shorter than two bytes counts as not read and so as no archive.
  const bool read = fs::ReadFileHandle(h, start, sizeof(start), &done) && done == sizeof(start);
  fs::CloseFileHandle(h);
  if (!read) return false;
  const uint16_t word = static_cast<uint16_t>(start[0] | (start[1] << 8));
  return (start[0] == 'M' && start[1] == 'Z') || word == VOLUME_SIGNATURE;
}

// Whether the volume's file could not be opened at all: a file that was
// there and refused reported no system error, but a folder in its place may
// not have set one either.
bool VolumeUnopened(const tarn::Status& failure) {
  const uint32_t attributes = fs::GetPathAttributes(failure.Path().c_str());
  return failure.SystemError() != 0 || attributes == fs::FS_INVALID_ATTRIBUTES ||
         (attributes & fs::FS_ATTRIBUTE_DIRECTORY) != 0;
}

// Why a volume file that is there could not be opened.
std::string OpenFailureReason(const std::string& path, uint32_t code) {
  if (fs::GetPathAttributes(path.c_str()) & fs::FS_ATTRIBUTE_DIRECTORY) return "it is a folder";
  switch (fs::ClassifySystemError(code).kind) {
    case fs::SystemFailureKind::kAccessDenied: return "access is denied";
    case fs::SystemFailureKind::kPathTooLong: return "the path is too long";
    case fs::SystemFailureKind::kNameRefused: return "the file system does not accept the name";
    default: return code != 0 ? "system error " + std::to_string(code) : "it is not a plain file";
  }
}

std::string UnopenedVolume(const tarn::Status& failure) {
  if (fs::GetPathAttributes(failure.Path().c_str()) == fs::FS_INVALID_ATTRIBUTES)
    return "volume " + failure.Path() + " is missing";
  return "volume " + std::to_string(failure.Volume()) + " (" + failure.Path() +
         ") cannot be opened: " + OpenFailureReason(failure.Path(), failure.SystemError());
}

}  // namespace

fs::Prompt* VolumeWatch() { return &Watch(); }

std::string VolumeProblem(const tarn::Status& failure) {
  // Only a volume that could not be had names its file.
  if (failure.IsOk() || failure.Volume() < 0 || failure.Path().empty()) return std::string();
  if (VolumeUnopened(failure)) return UnopenedVolume(failure);
  fs::VolumeRefusal why = fs::VolumeRefusal::kNotTheVolume;
  Watch().Refusal(failure.Path(), why);
  return why == fs::VolumeRefusal::kOtherSet
             ? "a volume of the set is not the right one (it belongs to a different set)"
             : "a volume of the set is not the right one (it is not the volume wanted)";
}

std::string VolumeProblem(const tarn::Status& last, int result) {
  return last.Code() == result ? VolumeProblem(last) : std::string();
}

std::string FailureText(const std::string& libraryText, int result, const std::string& subject) {
  if (libraryText.empty()) return TarnResultText(result);
  const std::string prefix = subject + ": ";
  // With subject "a.exe", the text "a.exe: bad block" becomes "bad block"; an empty subject leaves
  // the text whole.
  if (!subject.empty() && libraryText.compare(0, prefix.size(), prefix) == 0) return libraryText.substr(prefix.size());
  return libraryText;
}

std::string FailureText(const tarn::Status& last, int result, const std::string& subject) {
  return FailureText(last.Code() == result ? last.Message() : std::string(), result, subject);
}

std::string ArchiveProblem(const std::string& path, int result, const tarn::Status& failure) {
  const uint32_t attributes = fs::GetPathAttributes(path.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES) return "no such file";
  if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) return "is a folder";
  if (!StartsLikeArchive(path)) return "is not a TarnKit archive or package";
  const std::string volume = VolumeProblem(failure);
  // A missing volume is named first; a file that is no archive at all is
  // also "the wrong volume 0" to the library.
  if (!volume.empty() && VolumeUnopened(failure)) return volume;
  if (result == TARN_ERR_OPEN) return "is not a TarnKit archive or package";
  if (!volume.empty()) return volume;
  const std::string& libraryText = failure.Message();
  switch (result) {
    case TARN_ERR_HEADER_VERSION: return "is a TarnKit archive of a version this tarnpack cannot read";
    case TARN_ERR_READ:
      if (!libraryText.empty()) return FailureText(libraryText, result, path);
      return "cannot be read: the archive is cut short or damaged, or a volume of its set is missing";
    default:
      if (!libraryText.empty()) return FailureText(libraryText, result, path);
      return std::string(TarnResultText(result)) + " (" + std::to_string(result) + ")";
  }
}

}  // namespace tarnpack

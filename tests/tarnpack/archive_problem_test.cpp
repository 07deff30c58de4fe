// The words tarnpack gives for a volume that cannot be had: "missing" only
// when its file is not there; a file that is there but cannot be opened says
// why; a file opened and refused is the wrong volume. The failures are made
// as the volume set reports them (volume, file and system error).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "archive/format/result_codes.h"
#include "base/status.h"
#include "tests/common/test_files.h"
#include "tools/tarnpack/archive_problem.h"

namespace tarnpack {
namespace {

using tarn_test::TempFolder;
using tarn_test::WriteFileBytes;

#if defined(_WIN32)
// Hands VolumeProblem and ArchiveProblem hand-made Status values and compares the sentences that
// come back. Two inputs meet in each volume case: the path and system error carried by the Status,
// and what really lies at that path, so the tests make a file or a folder in a temporary folder or
// leave the name absent. The error numbers are the host's own, while the expected words are the
// same for both branches.
constexpr uint32_t kNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr uint32_t kAccessDenied = 5;  // ERROR_ACCESS_DENIED
#else
constexpr uint32_t kNotFound = ENOENT;
constexpr uint32_t kAccessDenied = EACCES;
#endif

// The message says "missing" even when the path exists, so the expected words cannot simply be
// copied from it. The volume number is fixed at 1, which is the 1 in "volume 1 (...)".
tarn::Status VolumeFailure(const std::string& path, uint32_t systemError) {
  tarn::Status failure = tarn::Status::Failure(TARN_ERR_READ, path.c_str(), "the volume is missing");
  failure.WithVolume(1).WithPath(path).WithSystemError(systemError);
  return failure;
}

TEST(ArchiveProblemTest, VolumeWordsFollowWhatIsThere) {
  TempFolder dir("tarnpack");
  const std::string file = dir.PathOf("set.1");
  const std::string folder = dir.PathOf("folder.1");
  const std::string absent = dir.PathOf("absent.1");
  WriteFileBytes(file, {1, 2, 3});
  std::filesystem::create_directory(folder);
  struct Case {
    const char* what;
    std::string path;
    uint32_t systemError;
    std::string expected;
  };
  // What is on disk outranks the system error: a folder is called a folder even with access
  // denied, and an absent file is missing even with error 0.
  const Case cases[] = {
      {"not there", absent, kNotFound, "volume " + absent + " is missing"},
      {"not there, no error", absent, 0, "volume " + absent + " is missing"},
      {"unreadable", file, kAccessDenied, "volume 1 (" + file + ") cannot be opened: access is denied"},
      {"a folder", folder, 0, "volume 1 (" + folder + ") cannot be opened: it is a folder"},
      {"a folder, with error", folder, kAccessDenied, "volume 1 (" + folder + ") cannot be opened: it is a folder"},
      {"opened and refused", file, 0, "a volume of the set is not the right one (it is not the volume wanted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VolumeProblem(VolumeFailure(c.path, c.systemError)), c.expected);
    EXPECT_EQ(VolumeProblem(VolumeFailure(c.path, c.systemError), TARN_ERR_READ), c.expected);
  }
}

TEST(ArchiveProblemTest, OnlyTheFailureReportedNamesAVolume) {
  TempFolder dir("tarnpack");
  const tarn::Status missing = VolumeFailure(dir.PathOf("absent.1"), kNotFound);
  // The Status holds TARN_ERR_READ; asked about a different result, it yields no words.
  EXPECT_EQ(VolumeProblem(missing, TARN_ERR_WRITE), "");
  EXPECT_EQ(VolumeProblem(tarn::Status::Ok(), TARN_OK), "");
  // The codes agree here, but the Status carries no volume.
  EXPECT_EQ(VolumeProblem(tarn::Status::Failure(TARN_ERR_READ, "damaged"), TARN_ERR_READ), "");
}

TEST(ArchiveProblemTest, AnUnopenedVolumeIsNamedBeforeTheOpenResult) {
  TempFolder dir("tarnpack");
  const std::string package = dir.PathOf("set.exe");
  const std::string folder = dir.PathOf("set.1");
  WriteFileBytes(package, {'M', 'Z', 0, 0});
  std::filesystem::create_directory(folder);
  // TARN_ERR_OPEN differs from the Status's TARN_ERR_READ, yet the volume is named: ArchiveProblem
  // does not need the codes to agree here, unlike VolumeProblem above.
  EXPECT_EQ(ArchiveProblem(package, TARN_ERR_OPEN, VolumeFailure(folder, 0)),
            "volume 1 (" + folder + ") cannot be opened: it is a folder");
  EXPECT_EQ(ArchiveProblem(package, TARN_ERR_OPEN, VolumeFailure(dir.PathOf("absent.1"), kNotFound)),
            "volume " + dir.PathOf("absent.1") + " is missing");
}

}  // namespace
}  // namespace tarnpack

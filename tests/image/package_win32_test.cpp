// Packages of a real stub built through the system's resource update and
// through our portable PE writer: the system's version functions must read
// the same strings and numbers from both, and both images must still run.
#include <gtest/gtest.h>
#include <windows.h>
#include <imagehlp.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/media/rda_container.h"
#include "image/write/image_resources.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/write/pe_rewrite.h"
#include "image/write/version_resource.h"
#include "platform/resources.h"
#include "tests/image/pe_fixture.h"

namespace fs = std::filesystem;

namespace {

// FileVersion is included because the numeric file version is derived from it. ProductVersion is
// left out, so the numeric product version must stay as it is in the stub.
const char* const kPairs[][2] = {
    {"CompanyName", "Korvane Builder"},
    {"FileVersion", "2.7.1.9"},
    {"ProductName", "Wine Check"},
    {"LegalCopyright", "(c) test"},
};

// dwCount starts at 0 and serves as the next free slot, so it ends at 4. strcpy checks no bounds:
// a text added to kPairs must fit its field with the terminator.
EXE_VERSION_INFO Pairs() {
  EXE_VERSION_INFO info{};
  for (const auto& pair : kPairs) {
    std::strcpy(info.aPairs[info.dwCount].szName, pair[0]);
    std::strcpy(info.aPairs[info.dwCount].szValue, pair[1]);
    ++info.dwCount;
  }
  return info;
}

// The tests share this folder and reuse file names, so each build has to write its package afresh
// rather than expect a clean folder.
std::string Dir() {
  fs::path dir = fs::path(tarn::test::TempPath("win32pkg"));
  fs::create_directories(dir);
  return dir.string();
}

// The package of the system path: CreateBasic with the stub resource 3000
// that this test program carries.
std::string BuildThroughSystem() {
  std::string path = Dir() + "\\system.exe";
  CArchiveMedia media;
  EXE_VERSION_INFO info = Pairs();
  media.SetExeVersionInformation(&info);
  ARCHIVE_HEADER header{};
  header.dwFlags = AHF_SELF_EXTRACTOR;
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns a string.
  EXPECT_EQ(media.CreateBasic(path.c_str(), &header), TARN_OK);
  // The payload entry's size is recorded at close, so this must come before the path is handed to
  // a caller that reads or runs the package.
  media.Close();
  return path;
}

// The same package made the way a host without the resource functions makes
// it: our PE writer, then the container and payload entry.
std::string BuildThroughPortableWriter(std::vector<uint8_t>* rewrittenImage) {
  const uint8_t* stub = nullptr;
  size_t length = 0;
  EXPECT_TRUE(tarn::platform::FindApplicationResource(10, STUB_RESOURCE_ID, &stub, &length));
  std::vector<uint8_t> image(stub, stub + length);
  std::vector<uint8_t> version;
  EXPECT_EQ(tarn::pe::FindResourceBytes(image.data(), image.size(), 16, 1, tarn::pe::kAnyLanguage, &version),
            tarn::pe::PeStatus::Ok);
  tarn::image::CVersionResource model;
  model.LoadFromBytes(version.data(), version.size());
  model.ClearStrings();
  for (const auto& pair : kPairs) {
    std::string n = pair[0], v = pair[1];
    model.SetString(std::u16string(n.begin(), n.end()).c_str(), std::u16string(v.begin(), v.end()).c_str());
  }
  std::vector<uint8_t> built;
  EXPECT_TRUE(model.BuildResource(&built).IsOk());
  EXPECT_EQ(tarn::pe::ReplaceResource(&image, 16, 1, 1033, built), tarn::pe::PeStatus::Ok);
  *rewrittenImage = image;
  std::string path = Dir() + "\\portable.exe";
  EXPECT_TRUE(tarn::test::WriteFile(path, image));
  EXPECT_EQ(RDAstartimage(path.c_str()), TARN_OK);
  RDA_FILE container{};
  EXPECT_EQ(RDAopenfile(path.c_str(), 0, &container), 0);
  int entry = RDAcreat(&container);
  EXPECT_GE(entry, 0);
  std::vector<char> body(2620, 0);
  EXPECT_EQ(RDAwrite(&container, entry, body.data(), uint32_t(body.size())), 2620);
  RDAclose(&container, entry);
  RDAdetach(&container);
  return path;
}

// The key names the string table for language 0409 and code page 04b0, so strings filed under
// another table count as absent. The returned pointer leads into info, hence the copy. The marker
// text lets a caller compare a missing string like any other value.
std::string QueryString(const std::vector<char>& info, const char* name) {
  std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "<absent>";
  return std::string(value);
}

// ASSERT leaves only this function, so a caller continues with its own checks after a failure
// here.
void ExpectVersionAndRun(const std::string& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << path;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data())) << path;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength));
  // Each half packs two numbers of 16 bits: 2.7 gives 0x00020007, and 1.9 below gives 0x00010009.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020007u) << path;
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010009u) << path;
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u) << path;  // the stub's, untouched
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000003u) << path;
  for (const auto& pair : kPairs) EXPECT_EQ(QueryString(info, pair[0]), pair[1]) << path;
  EXPECT_EQ(QueryString(info, "FileDescription"), "<absent>") << path;  // the stub's own strings are gone

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The quotes keep a temporary path with spaces together as one argument.
  std::string command = "\"" + path + "\"";
  ASSERT_TRUE(CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << path << " error " << GetLastError();
  // The wait is limited to 30 seconds, so a stub that hangs fails the test instead of blocking the
  // run.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  // Starting at 1 makes a failed query count as a failed run. A process still running reports 259,
  // which is not 0 either.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u) << path;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

// The system path ends in the same checks as the portable one, so any difference between the two
// shows up against equal expectations.
TEST(PackageWin32, SystemPathReadsBackAndRuns) { ExpectVersionAndRun(BuildThroughSystem()); }

TEST(PackageWin32, PortablePathReadsBackAndRuns) {
  // Receives the image as it was before the container was appended. The checksum below covers
  // those bytes, not the finished package on disk.
  std::vector<uint8_t> image;
  std::string path = BuildThroughPortableWriter(&image);
  ExpectVersionAndRun(path);
  // Our checksum is the one the system computes for the rewritten image.
  DWORD headerSum = 0, computed = 0;
  // Yields both the checksum stored in the header and a freshly computed one, and returns null if
  // the bytes are not a usable image.
  ASSERT_NE(CheckSumMappedFile(image.data(), DWORD(image.size()), &headerSum, &computed), nullptr);
  EXPECT_EQ(headerSum, computed);
}

TEST(PackageWin32, BothPathsCarryTheSameVersionResource) {
  std::string a = BuildThroughSystem();
  std::vector<uint8_t> image;
  std::string b = BuildThroughPortableWriter(&image);
  std::vector<uint8_t> va, vb;
  ASSERT_EQ(tarn::image::ReadImageResource(a.c_str(), 16, 1, &va), tarn::image::ImageResourceResult::Ok);
  ASSERT_EQ(tarn::image::ReadImageResource(b.c_str(), 16, 1, &vb), tarn::image::ImageResourceResult::Ok);
  // A byte comparison, so lengths, padding and the order of the strings must agree too, not just
  // the values that the version functions return.
  EXPECT_EQ(va, vb);
  // Both images keep every other resource of the stub.
  std::vector<uint8_t> pa = tarn::test::ReadFile(a), pb = tarn::test::ReadFile(b);
  // Both packages are parsed with the container still attached. The parser therefore has to accept
  // bytes after the last section.
  tarn::pe::PeLayout la, lb;
  ASSERT_EQ(tarn::pe::ParsePe32(pa, &la), tarn::pe::PeStatus::Ok);
  ASSERT_EQ(tarn::pe::ParsePe32(pb, &lb), tarn::pe::PeStatus::Ok);
  std::vector<tarn::pe::ResourceItem> ra, rb;
  ASSERT_EQ(tarn::pe::ReadResourceTree(pa.data(), pa.size(), la, &ra), tarn::pe::PeStatus::Ok);
  ASSERT_EQ(tarn::pe::ReadResourceTree(pb.data(), pb.size(), lb, &rb), tarn::pe::PeStatus::Ok);
  EXPECT_EQ(ra.size(), rb.size());
}

TEST(PackageWin32, PortableWriterMovesTheRelocationsOfARealStubAndItStillRuns) {
  const uint8_t* stub = nullptr;
  size_t length = 0;
  ASSERT_TRUE(tarn::platform::FindApplicationResource(10, STUB_RESOURCE_ID, &stub, &length));
  std::vector<uint8_t> image(stub, stub + length);
  tarn::pe::PeLayout before;
  ASSERT_EQ(tarn::pe::ParsePe32(image, &before), tarn::pe::PeStatus::Ok);
  // A version larger than a page, so every section after the resources moves.
  tarn::image::CVersionResource model;
  std::u16string value(250, u'w');
  for (int i = 0; i < 32; ++i) model.SetString((u"Name" + std::u16string(1, char16_t(u'A' + i))).c_str(), value.c_str());
  model.SetString(u"FileVersion", u"2.7.1.9");
  model.SetString(u"ProductVersion", u"1.0.0.3");
  std::vector<uint8_t> built;
  ASSERT_TRUE(model.BuildResource(&built).IsOk());
  ASSERT_GT(built.size(), 0x1000u);
  ASSERT_EQ(tarn::pe::ReplaceResource(&image, 16, 1, 1033, built), tarn::pe::PeStatus::Ok);
  tarn::pe::PeLayout after;
  ASSERT_EQ(tarn::pe::ParsePe32(image, &after), tarn::pe::PeStatus::Ok);
  EXPECT_GT(after.optional.SizeOfImage, before.optional.SizeOfImage);
  std::string path = Dir() + "\\moved.exe";
  ASSERT_TRUE(tarn::test::WriteFile(path, image));

  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  EXPECT_EQ(QueryString(info, "NoSuchName"), "<absent>");
  EXPECT_EQ(QueryString(info, "NameF"), std::string(250, 'w'));
  DWORD headerSum = 0, computed = 0;
  ASSERT_NE(CheckSumMappedFile(image.data(), DWORD(image.size()), &headerSum, &computed), nullptr);
  EXPECT_EQ(headerSum, computed);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + path + "\"";
  ASSERT_TRUE(CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

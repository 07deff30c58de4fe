// make_demo OUT_DIR: writes one sample of every storage kind that
// `tarnpack info` recognises: a package (an MZ stub with a container
// appended), a bare container, a plain archive and a plain volume set.
// The archives hold a header and an empty sub-header only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "platform/crt_file.h"
#include "platform/file_handle.h"

namespace {

namespace tp = tarn::platform;

constexpr size_t kStubSize = 3000;  // not a multiple of 1024: shows the padding

ARCHIVE_HEADER DemoHeader(uint32_t flags) {
  ARCHIVE_HEADER h;
  std::memset(&h, 0, sizeof(h));
  h.dwSignature = ARCHIVE_SIGNATURE;
  h.dwFlags = flags;
  h.dwVersionMajor = ARCHIVE_VERSION_MAJOR;
  h.dwVersionMinor = ARCHIVE_VERSION_MINOR;
  std::strcpy(h.szAppName, "setup.exe");
  std::strcpy(h.szAppParameters, "/quiet");
  std::strcpy(h.szExtractFolder, "%PROGRAM FILES%\\TarnKit Demo");
  std::strcpy(h.szMessage, "This is the TarnKit demo package.");
  return h;
}

bool WriteFile(const std::string& path, const std::vector<char>& bytes) {
  int error = 0;
  int fd = tp::CrtOpen(path.c_str(), tp::CrtMode::CreateReadWrite, &error);
  if (fd < 0) return false;
  bool ok = tp::CrtWrite(fd, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
            static_cast<int32_t>(bytes.size());
  return tp::CrtClose(fd) == 0 && ok;
}

// A DOS header that says "MZ" and nothing else of note, padded out.
std::vector<char> Stub() {
  std::vector<char> stub(kStubSize, 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  const char note[] = "TarnKit demo stub: not a runnable program.";
  std::memcpy(&stub[64], note, sizeof(note));
  return stub;
}

// Appends a container to the image at path and stores header + sub-header
// in its payload entry.
int WritePackage(const std::string& path, const ARCHIVE_HEADER& header) {
  if (!WriteFile(path, Stub())) return TARN_ERR_OUTPUT_CREATE;
  int result = RDAstartimage(path.c_str());
  if (result != TARN_OK) return result;
  RDA_FILE container;
  if (RDAopenfile(path.c_str(), 0, &container) != 0) return TARN_ERR_SETUP;
  int entry = RDAcreat(&container);
  if (entry < 0 || !RDAisopen(&container, entry)) {
    RDAdetach(&container);
    return TARN_ERR_SETUP;
  }
  std::vector<char> archive(ARCHIVE_HEADER_SIZE + 540, 0);
  std::memcpy(archive.data(), &header, sizeof(header));
  int written = RDAwrite(&container, entry, archive.data(), static_cast<uint32_t>(archive.size()));
  int closed = RDAclose(&container, entry);
  RDAdetach(&container);
  return written == static_cast<int>(archive.size()) && closed == 0 ? TARN_OK : TARN_ERR_WRITE;
}

int WritePlain(const std::string& path, uint32_t volumeSize, uint32_t bodyBytes) {
  ARCHIVE_HEADER header = DemoHeader(AHF_RUN_APPLICATION);
  header.dwVolumeSize = volumeSize;
  CArchiveMedia media;
  int result = media.CreateBasic(path.c_str(), &header);
  if (result != TARN_OK) return result;
  std::vector<char> body(bodyBytes, 'x');
  if (bodyBytes) result = media.RawWrite(media.GetEndPosition(), body.data(), bodyBytes);
  int closed = media.Close();
  return result != TARN_OK ? result : closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: make_demo OUT_DIR\n");
    return argc == 2 ? 0 : 2;
  }
  std::string dir = argv[1];
  auto at = [&](const char* name) { return tp::JoinDirectoryAndName(dir, name); };
  struct Job {
    const char* name;
    int result;
  } jobs[] = {
      {"demo-package.exe", WritePackage(at("demo-package.exe"), DemoHeader(0x00000092))},
      {"demo-plain.arc", WritePlain(at("demo-plain.arc"), 0, 0)},
      {"demo-volumes.arc", WritePlain(at("demo-volumes.arc"), 1000, 2500)},
  };
  int status = 0;
  for (const Job& j : jobs) {
    if (j.result == TARN_OK) {
      std::printf("make_demo: wrote %s\n", at(j.name).c_str());
    } else {
      std::fprintf(stderr, "make_demo: %s: %d (%s)\n", j.name, j.result, TarnResultText(j.result));
      status = 1;
    }
  }
  // The bare container: the package's bytes from its container base on.
  std::vector<char> all;
  {
    int error = 0;
    int fd = tp::CrtOpen(at("demo-package.exe").c_str(), tp::CrtMode::ReadOnly, &error);
    int64_t length = fd >= 0 ? tp::CrtLength(fd) : -1;
    if (length > 0) {
      all.resize(static_cast<size_t>(length));
      if (tp::CrtRead(fd, all.data(), static_cast<uint32_t>(length)) != length) all.clear();
    }
    if (fd >= 0) tp::CrtClose(fd);
  }
  size_t base = (kStubSize + RDA_IMAGE_ALIGNMENT - 1) / RDA_IMAGE_ALIGNMENT * RDA_IMAGE_ALIGNMENT;
  if (all.size() > base && WriteFile(at("demo-container.rda"), std::vector<char>(all.begin() + base, all.end()))) {
    std::printf("make_demo: wrote %s\n", at("demo-container.rda").c_str());
  } else {
    std::fprintf(stderr, "make_demo: demo-container.rda could not be written\n");
    status = 1;
  }
  return status;
}

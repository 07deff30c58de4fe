// Opens arbitrary bytes as a package, bare container, plain archive or
// volume set, reads the header and a few positions, and walks the container
// directory directly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/media/archive_media.h"

namespace {


std::string TempPath() {
  static std::string path = "/tmp/tarn-media-fuzz-" + std::to_string(getpid()) + ".bin";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  {
    CArchiveMedia media;
    if (media.OpenArchiveFile(path.c_str(), 1) == 0) {
      ARCHIVE_HEADER header;
      media.ReadArchiveHeader(&header);
      char buf[5000];
      media.RawRead(2080, buf, 540);
      media.RawRead(2620, buf, sizeof(buf));
      media.RawRead(0x7FFFFF00, buf, 512);
      media.Close();
    }
  }
  RDA_FILE c;
  if (RDAopenfile(path.c_str(), 1, &c) == 0) {
    int h = RDAopen(&c);
    if (h >= 0) {
      char buf[9000];
      RDAread(&c, h, buf, 100);
      RDAread(&c, h, buf, sizeof(buf));
      RDAlseek(&c, h, 1);
      RDAread(&c, h, buf, 10);
    }
    RDAdetach(&c);
  }
  std::remove(path.c_str());
  return 0;
}

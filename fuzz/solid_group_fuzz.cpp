// The solid group path: a real archive of one solid group (made once, at
// start, with and without the x86 branch filter) whose group data the
// input changes, then opened, indexed and read as tarnpack and the stub
// read it; raw LZMA streams of any properties and declared length through
// the readers' decoder, fed in small pieces; and any bytes through the x86
// filter and the writer's look at executables. Nothing may read or write
// outside its buffers, allocate past the dictionary limit, loop forever or
// leak, and the filter must give back what it was given.
//
// Byte 0: bit 0 set, bit 2 clear: the rest is [5 property bytes][2 bytes
// length][stream] for the decoder alone. Bits 0 and 2 set: the rest is
// [4 bytes start position][bytes] for the filter. Bit 0 clear: bytes 1-2
// give an offset into the group's data, the rest is XORed in there; bit 1
// restamps the group's table checksum afterwards, so that changes to the
// header and the chunk checksums reach the reader instead of stopping at
// open; bit 2 takes the filtered group.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive/compression/lzma_decoder.h"
#include "archive/compression/write/x86_branch_encoder.h"
#include "archive/compression/x86_branch_filter.h"
#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"
#include "packager/solid_reader.h"
#include "packager/write/solid_writer.h"
#include "packager/write/x86_content.h"

namespace {

std::string TempPath(const char* what) {
  return "/tmp/solid_group_fuzz." + std::to_string(getpid()) + "." + what;
}

struct Template {
  std::vector<uint8_t> file;
  int64_t groupAt = 0;  // file offset of the group's data
  uint32_t groupSize = 0;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Three files (text, a repeat, an empty one) in one group of small chunks,
// the text led by a call or jump every few bytes when filtered.
Template MakeTemplate(bool filtered) {
  std::vector<SolidFile> files;
  const char* code = "alpha \xE8\x10\x20\xFF\xFF gamma \xE9\x01\xFF\xFF\xFF\n";
  const char* texts[] = {filtered ? code : "alpha beta gamma delta\n", "0123456789", ""};
  for (int i = 0; i < 3; ++i) {
    std::string body;
    for (int r = 0; r < (i == 1 ? 900 : 300); ++r) body += texts[i];
    const std::string path = TempPath(("src" + std::to_string(i)).c_str());
    WriteBytes(path, std::vector<uint8_t>(body.begin(), body.end()));
    files.push_back({path, "f" + std::to_string(i), body.size()});
  }
  const std::string archivePath = TempPath(filtered ? "template-x86" : "template");
  CTarnArchive archive;
  archive.SetCompactRecords(true);
  archive.SetSolidGroups(true);
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  archive.CreateArchive(archivePath.c_str(), &header);
  SolidWriteSettings settings;
  settings.groupSize = 1 << 20;
  settings.encoding.lzma.preset = 1;
  settings.encoding.lzma.extreme = false;
  settings.encoding.chunkSize = SOLID_CHUNK_MIN;
  settings.encoding.x86Filter = filtered ? SolidX86Filter::kAlways : SolidX86Filter::kNever;
  SolidWriter writer(archive, settings);
  writer.Write(files, nullptr);
  archive.Close();
  Template t;
  t.file = ReadBytes(archivePath);
  CTarnArchive opened;
  opened.AcceptSolidGroups(true);
  if (opened.OpenArchiveFile(archivePath.c_str(), 1) == TARN_OK && !SolidGroupsOf(opened).Groups().empty()) {
    t.groupAt = SolidGroupsOf(opened).Groups()[0].position + 12;  // after the volume header
    t.groupSize = SolidGroupsOf(opened).Groups()[0].dataSize;
  }
  opened.Close();
  std::remove(archivePath.c_str());
  for (const SolidFile& f : files) std::remove(f.path.c_str());
  return t;
}

class Discard : public SolidSink {
 public:
  bool Take(const uint8_t*, size_t) override { return true; }
};

void ReadArchive(const std::string& path) {
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  if (archive.OpenArchiveFile(path.c_str(), 1) != TARN_OK) return;
  const SolidIndex& index = SolidGroupsOf(archive);
  {
    SolidReader reader(archive, index);
    Discard sink;
    for (const SolidGroup& g : index.Groups())
      for (uint32_t slot : g.members)
        if (const SolidMember* m = index.Find(slot)) reader.Read(*m, sink);
  }
  archive.Close();
}

void DecodeStream(const uint8_t* data, size_t size) {
  if (size < 7) return;
  const uint64_t length = data[5] | (uint64_t{data[6]} << 8);
  tarn_codec::LzmaStreamDecoder decoder;
  if (!decoder.Start(data, length, tarn_codec::LZMA_DICTIONARY_LIMIT).IsOk()) return;
  std::vector<uint8_t> out(static_cast<size_t>(length));
  size_t in = 7, made = 0;
  for (int idle = 0; idle < 3 && !decoder.Finished();) {
    size_t consumed = 0, produced = 0;
    const size_t give = std::min<size_t>(13, size - in);
    if (decoder.Decode(data + in, give, consumed, out.data() + made, std::min<size_t>(97, out.size() - made),
                       produced) != TARN_OK)
      return;
    in += consumed;
    made += produced;
    idle = consumed == 0 && produced == 0 ? idle + 1 : 0;
  }
}

void Filter(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const uint32_t start = data[0] | (uint32_t{data[1]} << 8) | (uint32_t{data[2]} << 16) | (uint32_t{data[3]} << 24);
  std::vector<uint8_t> bytes(data + 4, data + size);
  IsX86Executable(bytes.data(), bytes.size());
  const size_t encoded = tarn::X86BranchEncode(bytes.data(), bytes.size(), start);
  if (tarn::X86BranchDecode(bytes.data(), bytes.size(), start) != encoded ||
      !std::equal(bytes.begin(), bytes.end(), data + 4))
    __builtin_trap();
  tarn::X86BranchDecode(bytes.data(), bytes.size(), start);  // any bytes, the other way
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Template kTemplates[2] = {MakeTemplate(false), MakeTemplate(true)};
  if (size == 0) return 0;
  if ((data[0] & 5) == 5) {
    Filter(data + 1, size - 1);
    return 0;
  }
  if (data[0] & 1) {
    DecodeStream(data + 1, size - 1);
    return 0;
  }
  const Template& kTemplate = kTemplates[(data[0] >> 2) & 1];
  if (size < 3 || kTemplate.groupSize == 0) return 0;
  std::vector<uint8_t> file = kTemplate.file;
  const size_t start = (data[1] | (size_t{data[2]} << 8)) % kTemplate.groupSize;
  for (size_t i = 3; i < size && start + i - 3 < kTemplate.groupSize; ++i)
    file[static_cast<size_t>(kTemplate.groupAt) + start + i - 3] ^= data[i];
  if (data[0] & 2) {
    SOLID_GROUP_HEADER header;
    std::memcpy(&header, file.data() + kTemplate.groupAt, sizeof header);
    const uint64_t chunks = header.dwChunkSize ? SolidChunkCount(header.qwDecodedSize, header.dwChunkSize) : 0;
    if (chunks * 4 <= kTemplate.groupSize - SOLID_GROUP_HEADER_SIZE) {
      std::vector<uint32_t> sums(static_cast<size_t>(chunks));
      if (chunks) std::memcpy(sums.data(), file.data() + kTemplate.groupAt + SOLID_GROUP_HEADER_SIZE, sums.size() * 4);
      header.dwTableChecksum = SolidTableChecksum(header, sums.data(), sums.size());
      std::memcpy(file.data() + kTemplate.groupAt, &header, sizeof header);
    }
  }
  const std::string path = TempPath("tarn");
  WriteBytes(path, file);
  ReadArchive(path);
  std::remove(path.c_str());
  return 0;
}

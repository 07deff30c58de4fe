/*
 * Plans which consecutive files share a solid group and builds one group's data in memory.
 * EncodeSolidGroup resets the result and runs Build, which reads the planned files into one
 * buffer, checksums it by chunk, optionally filters it for x86 and compresses it. The checksums
 * must come before the filter, and the filter before the compression. Errors are left in the
 * group's result and failure text. Nothing is shared between calls, so different groups can be
 * encoded at the same time with separate output objects.
 */
#include "packager/write/solid_groups.h"

#include <cstring>
#include <new>

#include "archive/compression/write/x86_branch_encoder.h"
#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/block_checksum.h"
#include "packager/solid_reader.h"
#include "packager/write/x86_content.h"

namespace fs = tarn::platform;

// Sizes 0, 60, 50, 0, 30 with groupSize 100 give two groups: the first two files (60 bytes), as 60
// + 50 would pass 100, then the other three (80 bytes).
std::vector<SolidGroupPlan> PlanSolidGroups(const std::vector<uint64_t>& sizes, uint64_t groupSize) {
  std::vector<SolidGroupPlan> groups;
  for (size_t i = 0; i < sizes.size(); ++i) {
    bool next = groups.empty();
    // An empty file never cuts, and a group holding only empty files accepts a file of any size.
    if (!next && sizes[i] != 0 && groups.back().bytes != 0)
      next = groupSize == 0 || groups.back().bytes + sizes[i] > groupSize;
    if (next) groups.push_back({i, 0, 0});
    groups.back().count++;
    groups.back().bytes += sizes[i];
  }
  return groups;
}

namespace {

// Reads the whole file into out (appended); false with why.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& out, SourceFacts& facts, EncodedSolidGroup& group) {
  fs::FileHandle file = OpenSourceFile(path.c_str(), facts);
  if (file == fs::kInvalidFile) {
    group.result = TARN_ERR_SOURCE_OPEN;
    group.failure = path + ": cannot open the file for reading";
    return false;
  }
  if (facts.qwSize > 0xFFFFFFFFull) {
    fs::CloseFileHandle(file);
    group.result = TARN_ERR_BAD_ARGUMENT;
    group.failure = path + ": files of 4 GiB or more cannot be stored";
    return false;
  }
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(facts.qwSize));
  uint64_t left = facts.qwSize;
  bool ok = true;
  while (ok && left != 0) {
    // Reads are limited to 1 GiB each because the length passed is 32 bits; a 3 GiB file takes
    // three.
    const uint32_t want = left < (1u << 30) ? static_cast<uint32_t>(left) : (1u << 30);
    uint32_t got = 0;
    // Fewer bytes than asked for is an error, since the buffer was sized from the length seen at
    // opening.
    ok = fs::ReadFileHandle(file, out.data() + at, want, &got) && got == want;
    at += got;
    left -= want;
  }
  fs::CloseFileHandle(file);
  if (!ok) {
    group.result = TARN_ERR_READ;
    group.failure = path + ": cannot read the file";
  }
  return ok;
}

bool TakesX86Filter(SolidX86Filter choice, uint64_t x86Bytes, uint64_t groupBytes) {
  if (choice == SolidX86Filter::kByContent) return X86FilterPays(x86Bytes, groupBytes);
  return choice == SolidX86Filter::kAlways;
}

// Every chunk filtered on its own, from its offset in the stream.
void FilterChunks(std::vector<uint8_t>& decoded, uint32_t chunk) {
  // The position passed is the chunk's offset in the group, so a chunk can be unfiltered without
  // the ones before it. A group of two and a half chunks takes three calls, the last one on half a
  // chunk.
  for (size_t start = 0; start < decoded.size(); start += chunk) {
    const size_t length = decoded.size() - start < chunk ? decoded.size() - start : chunk;
    tarn::X86BranchEncode(decoded.data() + start, length, static_cast<uint32_t>(start));
  }
}

void Build(const std::vector<std::string>& paths, const SolidGroupPlan& plan, const SolidEncoding& encoding,
           EncodedSolidGroup& group) {
  std::vector<uint8_t> decoded;
  // Only a hint: the planned sizes may differ from what the files hold now, and the buffer grows
  // if needed.
  decoded.reserve(static_cast<size_t>(plan.bytes));
  // Empty files get a place too, because the writer looks facts up by the file's index within the
  // plan.
  group.facts.assign(plan.count, SourceFacts{});
  uint64_t x86Bytes = 0;
  for (size_t i = 0; i < plan.count; ++i) {
    const size_t at = decoded.size();
    if (!ReadWhole(paths[plan.first + i], decoded, group.facts[i], group)) return;
    // Counts files by the size found at opening, not the planned one, so the header agrees with
    // the bytes actually read.
    if (group.facts[i].qwSize != 0) group.members++;
    // Looks at the file's own bytes, before FilterChunks changes them in place.
    if (IsX86Executable(decoded.data() + at, decoded.size() - at)) x86Bytes += decoded.size() - at;
  }
  if (decoded.empty()) return;  // only empty files: no group data
  const uint32_t chunk = encoding.chunkSize ? encoding.chunkSize : SOLID_CHUNK_DEFAULT;
  const uint64_t chunks = SolidChunkCount(decoded.size(), chunk);
  SOLID_GROUP_HEADER header{};
  // The checksums are of the files' own bytes, taken before the filter.
  std::vector<uint32_t> sums(static_cast<size_t>(chunks));
  for (uint64_t c = 0; c < chunks; ++c) {
    const uint64_t start = c * chunk;
    const uint64_t length = decoded.size() - start < chunk ? decoded.size() - start : chunk;
    sums[static_cast<size_t>(c)] = BlockChecksum(decoded.data() + start, static_cast<size_t>(length));
  }
  header.dwMethod = SOLID_METHOD_LZMA;
  if (TakesX86Filter(encoding.x86Filter, x86Bytes, decoded.size())) {
    FilterChunks(decoded, chunk);
    header.dwMethod = SOLID_METHOD_LZMA_X86;
  }
  tarn_codec::LzmaEncoderSettings lzma = encoding.lzma;
  // With kNever or kAlways the caller's literal context bits stay as set.
  if (encoding.x86Filter == SolidX86Filter::kByContent) lzma.props.lc = LiteralContextBitsFor(x86Bytes, decoded.size());
  lzma.props.dictionary = tarn_codec::LzmaDictionaryFor(decoded.size(), lzma.props.dictionary);
  std::vector<uint8_t> stream;
  group.result = tarn_codec::EncodeLzmaStream(decoded.data(), decoded.size(), lzma, stream, header.abProperties);
  if (group.result != TARN_OK) {
    group.failure = paths[plan.first] + ": cannot compress the group of files it starts";
    return;
  }
  header.dwMagic = SOLID_GROUP_MAGIC;
  header.qwDecodedSize = decoded.size();
  header.dwChunkSize = chunk;
  header.dwMemberCount = group.members;
  const size_t tableBytes = sums.size() * sizeof(uint32_t);
  // The layout is header, checksum table, compressed stream; three chunks put 12 bytes of table
  // between the other two.
  group.data.resize(SOLID_GROUP_HEADER_SIZE + tableBytes + stream.size());
  std::memcpy(group.data.data() + SOLID_GROUP_HEADER_SIZE, sums.data(), tableBytes);
  std::memcpy(group.data.data() + SOLID_GROUP_HEADER_SIZE + tableBytes, stream.data(), stream.size());
  // The checksum is computed over the header as well, so every other field must be set by now,
  // including the properties the encoder filled in. The header is copied last to carry it.
  header.dwTableChecksum = SolidTableChecksum(header, sums.data(), sums.size());
  std::memcpy(group.data.data(), &header, SOLID_GROUP_HEADER_SIZE);
}

}  // namespace

void EncodeSolidGroup(const std::vector<std::string>& paths, const SolidGroupPlan& plan,
                      const SolidEncoding& encoding, EncodedSolidGroup& group) {
  group = EncodedSolidGroup{};
  group.result = TARN_OK;
  // Encoding runs on worker threads, so running out of memory is turned into a result that the
  // thread taking the group can report.
  try {
    Build(paths, plan, encoding, group);
  } catch (const std::bad_alloc&) {
    group.data.clear();
    group.result = TARN_ERR_NO_SCRATCH;
    group.failure = paths[plan.first] + ": out of memory for the group of files it starts";
  }
}

// Block codec benchmark: cuts every file of a corpus folder into 16 KiB
// blocks (as the packager does) and codes them single-threaded with our
// codec, zlib -1 / -6, lz4 and plain memcpy, printing MB/s and ratios.
// Then every writer on the blocks it writes: the standard one (16 KiB), the
// best level of our coder (32 KiB), deflate blocks (65,535 bytes) at the
// levels around the default and at best, and on 32 KiB for the block-size
// lever, beside zlib -6 and lz4hc on deflate's blocks. Single-threaded
// figures are per core.
//
// Usage: codec_bench CORPUS_DIR [--block BYTES] [--seconds S]

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/compression/write/block_writers.h"
#include "archive/compression/compressor.h"
#include "archive/format/result_codes.h"

#if TARN_BENCH_STRUCTURE
#include <unistd.h>

#include "archive/structure/block_checksum.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A view into one of the loaded files, owning nothing: the vector of files has to outlive every
// Block and must not change while blocks point into it.
struct Block {
  const uint8_t* data;
  uint32_t size;
};

// Owns its bytes even when the block is stored, so that decoding reads from the coded copy and not
// from the corpus buffer.
struct Coded {
  Bytes bytes;
  bool compressed;  // false: kept as stored
};

// Lower bound of each measurement's timed part in seconds; --seconds replaces it before the first
// measurement.
double g_minSeconds = 1.0;
uint64_t g_sink = 0;  // printed at the end, so the optimiser keeps the work

// Runs pass() repeatedly for at least g_minSeconds; returns MB/s of `bytes`
// per pass.
double Throughput(uint64_t bytes, const std::function<void()>& pass) {
  pass();  // warm caches and tables
  int passes = 0;
  // The clock starts after the warming pass, which therefore counts neither as time nor as a pass.
  const auto start = Clock::now();
  double elapsed = 0;
  // The test comes after the pass, so at least one pass is timed, and a pass longer than the
  // minimum is always finished and counted whole.
  do {
    pass();
    ++passes;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < g_minSeconds);
  // MB here means 1,000,000 bytes. For example, 10,000,000 bytes a pass, 5 passes and 1.25 s give
  // 40 MB/s.
  return static_cast<double>(bytes) * passes / elapsed / 1e6;
}

// One line of a result table. A speed or size of 0 stands for "not measured" and is printed as a
// dash.
struct Row {
  std::string name;
  double compressMBs;
  double decompressMBs;
  uint64_t storedBytes;  // 0: no ratio
  std::string note;
};

void PrintRows(const char* title, const std::vector<Row>& rows, uint64_t original) {
  std::printf("\n%s\n", title);
  std::printf("%-34s %14s %16s %8s %8s  %s\n", "codec", "compress MB/s", "decompress MB/s", "ratio",
              "size %", "");
  for (const Row& r : rows) {
    // The dashes stay wherever a figure is not above 0, which also keeps a zero storedBytes out of
    // the division. With original 1,000,000 and storedBytes 400,000 the ratio prints as 2.500 and
    // the size as 40.0.
    char c[32] = "-", d[32] = "-", ratio[32] = "-", pct[32] = "-";
    if (r.compressMBs > 0) std::snprintf(c, sizeof c, "%.1f", r.compressMBs);
    if (r.decompressMBs > 0) std::snprintf(d, sizeof d, "%.1f", r.decompressMBs);
    if (r.storedBytes > 0) {
      std::snprintf(ratio, sizeof ratio, "%.3f", static_cast<double>(original) / r.storedBytes);
      std::snprintf(pct, sizeof pct, "%.1f", 100.0 * r.storedBytes / original);
    }
    std::printf("%-34s %14s %16s %8s %8s  %s\n", r.name.c_str(), c, d, ratio, pct, r.note.c_str());
  }
}

std::vector<Bytes> LoadCorpus(const std::string& dir) {
  std::vector<Bytes> files;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) paths.push_back(e.path());
  // Directory iteration has no defined order; sorting gives the same corpus the same block
  // sequence, and so the same block numbers in error messages, on each run.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    // The parentheses around the first argument are needed: without them the line would declare a
    // function instead of reading the file.
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Empty files are dropped here, so each file kept yields at least one block and no block has
    // size 0.
    if (!b.empty()) files.push_back(std::move(b));
  }
  return files;
}

// zlib with its stream state kept across blocks (reset, not re-created), so
// that it is measured at its best for block-at-a-time use.
struct ZlibCoder {
  // The braces zero both streams before the init calls read them: null allocator fields make zlib
  // use its own allocation, and inflateInit also looks at the input fields.
  z_stream d{};
  z_stream i{};
  // The init calls allocate state that the destructor frees, so an object has to stay where it was
  // made and not be copied.
  explicit ZlibCoder(int level) {
    deflateInit(&d, level);
    inflateInit(&i);
  }
  ~ZlibCoder() {
    deflateEnd(&d);
    inflateEnd(&i);
  }
  size_t Compress(const uint8_t* src, uint32_t n, uint8_t* dst, size_t cap) {
    // Reset keeps the level and the allocated memory but drops the history of the previous block,
    // so each block becomes a complete stream that can be inflated alone.
    deflateReset(&d);
    d.next_in = const_cast<Bytef*>(src);
    d.avail_in = n;
    d.next_out = dst;
    d.avail_out = static_cast<uInt>(cap);
    // One call with Z_FINISH completes the stream only if dst is large enough; the callers size it
    // with compressBound of their largest block.
    deflate(&d, Z_FINISH);
    // zlib counts avail_out down as it writes, so the capacity minus the rest is the number of
    // bytes produced.
    return cap - d.avail_out;
  }
  size_t Decompress(const uint8_t* src, size_t n, uint8_t* dst, size_t cap) {
    inflateReset(&i);
    i.next_in = const_cast<Bytef*>(src);
    i.avail_in = static_cast<uInt>(n);
    i.next_out = dst;
    i.avail_out = static_cast<uInt>(cap);
    // The whole stream is given as input and dst has room for a whole block, so a single call is
    // enough. The caller learns the outcome from the byte count returned.
    inflate(&i, Z_FINISH);
    return cap - i.avail_out;
  }
};

// ---- our codec, as the file-entry layer uses it ----
Coded TarnCompress(const Block& b, Bytes& scratch) {
  // The size goes in as the capacity of scratch and comes back as the coded length. The capacity
  // is larger than any block, so a size left untouched would make the block count as stored.
  uint32_t size = static_cast<uint32_t>(scratch.size());
  CCompressor::CompressBlock(b.data, b.size, scratch.data(), size);
  // Only a real gain counts as compressed: a block of 16,384 bytes that codes to 16,384 or more is
  // kept as it was.
  if (size < b.size) return {Bytes(scratch.begin(), scratch.begin() + size), true};
  return {Bytes(b.data, b.data + b.size), false};
}

// The stored-block path of the file entry without the media read: check
// the frame's size against the caller's buffer and copy.
constexpr uint32_t kHeaderSize = 16;
// Reads the flag at offset 4 and the stored length at offset 8, with the data from offset 16; the
// first four bytes are not looked at. On an error neither dest nor length is changed.
inline int ReadStoredFrame(const uint8_t* frame, uint8_t* dest, uint32_t capacity, uint32_t& length) {
  uint32_t compressed, stored;
  // Copied out with memcpy because a byte pointer promises no alignment for a 32-bit read.
  std::memcpy(&compressed, frame + 4, 4);
  std::memcpy(&stored, frame + 8, 4);
  // Must come before the copy: the length is taken from the frame itself, and only this test keeps
  // it within the destination.
  if (compressed == 1 || stored > capacity) return TARN_ERR_BAD_BLOCK;
  std::memcpy(dest, frame + kHeaderSize, stored);
  length = stored;
  return TARN_OK;
}

#if TARN_BENCH_STRUCTURE
// The real ReadCompressedBlock over a plain archive file of stored blocks
// (the file is in the page cache after writing).
double StoredThroughReadCompressedBlock(const std::vector<Block>& blocks, uint64_t* bytesOut) {
  // The process id in the name keeps benchmarks running at the same time from writing to each
  // other's file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tarn-codec-bench-" + std::to_string(getpid()) + ".tar0"))
          .string();
  // Random bytes do not compress, so every block is written stored.
  Bytes random(16384 * 1024);
  // A fixed seed gives the same bytes on each run. The top byte of the generator is used because
  // the low bits of such a sequence repeat after short periods; the first step yields
  // 3,554,416,254, whose top byte is 211.
  uint32_t x = 12345;
  for (auto& b : random) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  {
    // The writing objects live only in this scope, so the archive is closed and gone before the
    // same path is opened for reading.
    CTarnArchive archive;
    ARCHIVE_HEADER header;
    std::memset(&header, 0, sizeof header);
    if (archive.CreateArchive(path.c_str(), &header) != TARN_OK) return -1;
    CLongFileDescriptor entry(&archive);
    if (entry.Create("stored.bin") != TARN_OK) return -1;
    // 16 MiB divide evenly into 1,024 blocks of 16,384 bytes, so there is no shorter last block;
    // the read loop relies on this when it expects the same length each time.
    for (size_t done = 0; done < random.size(); done += 16384)
      if (entry.WriteCompressedBlock(random.data() + done, 16384) != TARN_OK) return -1;
    entry.Close();
    archive.Close();
  }
  (void)blocks;
  CTarnArchive archive;
  if (archive.OpenArchiveFile(path.c_str(), 1) != TARN_OK) return -1;
  CLongFileDescriptor entry(&archive);
  if (entry.Open("stored.bin") != TARN_OK) return -1;
  Bytes out(32768);
  bool ok = true;
  // Each pass rewinds the entry first; without that, the second pass would start where the first
  // one ended.
  const double mbs = Throughput(random.size(), [&] {
    entry.SetFilePointer(0);
    for (size_t done = 0; done < random.size(); done += 16384) {
      uint32_t length = 0;
      // A failed read or an unexpected length only clears the flag, and the pass runs on; the
      // speed measured is then thrown away at the end in favour of -1.
      if (entry.ReadCompressedBlock(out.data(), static_cast<uint32_t>(out.size()), length) != TARN_OK ||
          length != 16384)
        ok = false;
    }
    g_sink += out[0];
  });
  entry.Close();
  archive.Close();
  std::filesystem::remove(path);
  *bytesOut = random.size();
  return ok ? mbs : -1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [--block BYTES] [--seconds S]\n", argv[0]);
    return argc < 2 ? 2 : 0;
  }
  uint32_t blockSize = 16384;
  // Options are taken as pairs of name and value, and the loop's bound ensures that argv[i + 1]
  // exists. An unknown name is passed over together with the word after it.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--block") == 0) blockSize = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--seconds") == 0) g_minSeconds = std::atof(argv[i + 1]);
  }
  // Zero has to be refused because the cutting loop advances by this size and would never end.
  // Text that is no number becomes 0 in atoi and is caught here too; -1 turns into 4,294,967,295
  // and fails the upper bound.
  if (blockSize == 0 || blockSize > MAX_BLOCK_DATA) {
    std::fprintf(stderr, "block size must be 1..65535\n");
    return 2;
  }

  // With an error_code the test answers false for a path that cannot be examined, where the other
  // overload would throw.
  std::error_code ec;
  if (!std::filesystem::is_directory(argv[1], ec)) {
    std::fprintf(stderr, "%s: not a folder (make one with bench/make_corpus.sh)\n", argv[1]);
    return 2;
  }
  // Holds the bytes that all blocks below point into, so it stays unchanged until main returns.
  const std::vector<Bytes> files = LoadCorpus(argv[1]);
  std::vector<Block> blocks;
  uint64_t original = 0;
  for (const Bytes& f : files) {
    // Blocks never span two files, so the last one of a file may be short: 40,000 bytes cut at
    // 16,384 give 16,384, 16,384 and 7,232.
    for (size_t off = 0; off < f.size(); off += blockSize) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, f.size() - off));
      blocks.push_back({f.data() + off, n});
      original += n;
    }
  }
  // Everything below needs at least one block: the total is a divisor in the ratios, and the
  // indexed comparisons assume there is data.
  if (blocks.empty()) {
    std::fprintf(stderr, "%s: no data\n", argv[1]);
    return 2;
  }
  std::printf("corpus %s: %zu files, %zu blocks of up to %u bytes, %.1f MB\n", argv[1], files.size(),
              blocks.size(), blockSize, original / 1e6);

  std::vector<Row> rows;
  // The extra 2,048 bytes leave room for a block that grows in coding, so that this shows as a
  // larger size.
  Bytes scratch(blockSize + 2048);
  // Shared by all decoders here, so it must hold the largest block any of them produces; deflate's
  // blocks of 65,535 bytes just fit.
  Bytes out(65536);

  // ---- our codec ----
  std::vector<Coded> tarn;
  for (const Block& b : blocks) tarn.push_back(TarnCompress(b, scratch));
  uint64_t tarnStored = 0, compressedBlocks = 0, compressedOriginal = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Sizes count the frame header, as in an archive: a stored block of 16,384 bytes costs 16,400.
    tarnStored += tarn[i].bytes.size() + kHeaderSize;
    if (tarn[i].compressed) {
      ++compressedBlocks;
      compressedOriginal += blocks[i].size;
      uint32_t length = static_cast<uint32_t>(out.size());
      // Contents are compared here, once, before any timing, because the timed loops below look at
      // neither result codes nor data.
      if (CCompressor::DecompressBlock(tarn[i].bytes.data(), static_cast<uint32_t>(tarn[i].bytes.size()),
                                       out.data(), length) != TARN_OK ||
          length != blocks[i].size || std::memcmp(out.data(), blocks[i].data, length) != 0) {
        std::fprintf(stderr, "round trip failed on block %zu\n", i);
        return 1;
      }
    }
  }
  // Times the coder alone: each result overwrites the last in scratch, without the copy into a
  // vector that TarnCompress makes.
  const double tarnC = Throughput(original, [&] {
    for (const Block& b : blocks) {
      uint32_t size = static_cast<uint32_t>(scratch.size());
      CCompressor::CompressBlock(b.data, b.size, scratch.data(), size);
      g_sink += size;
    }
  });
  // Frames as the archive holds them, for the stored path.
  std::vector<Bytes> frames;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // The vector starts zeroed, so the header's bytes 12 to 15, which nothing below fills in, are
    // 0.
    Bytes f(kHeaderSize + tarn[i].bytes.size());
    const uint32_t magic = 0xA1B2AAAAu, flag = tarn[i].compressed ? 1 : 0,
                   stored = static_cast<uint32_t>(tarn[i].bytes.size());
    std::memcpy(f.data(), &magic, 4);
    std::memcpy(f.data() + 4, &flag, 4);
    std::memcpy(f.data() + 8, &stored, 4);
    std::memcpy(f.data() + kHeaderSize, tarn[i].bytes.data(), stored);
    frames.push_back(std::move(f));
  }
  // Kept as a named function because the checksum comparison below times exactly the same work
  // again.
  auto tarnDecodeAll = [&] {
    for (size_t i = 0; i < frames.size(); ++i) {
      uint32_t length = static_cast<uint32_t>(out.size());
      const uint8_t* f = frames[i].data();
      uint32_t flag;
      std::memcpy(&flag, f + 4, 4);
      if (flag == 1)
        CCompressor::DecompressBlock(f + kHeaderSize, static_cast<uint32_t>(frames[i].size() - kHeaderSize),
                                     out.data(), length);
      else
        ReadStoredFrame(f, out.data(), static_cast<uint32_t>(out.size()), length);
      g_sink += length;
    }
  };
  const double tarnD = Throughput(original, tarnDecodeAll);
  char note[128];
  std::snprintf(note, sizeof note, "%llu of %zu blocks compressed, rest stored",
                static_cast<unsigned long long>(compressedBlocks), blocks.size());
  // This row must stay directly before the zlib ones: the summary of ratios reads zlib -1 as
  // rows[1].
  rows.push_back({"TarnKit codec", tarnC, tarnD, tarnStored, note});
#if TARN_BENCH_STRUCTURE
  // The block reader also verifies each block's CRC-32C: the same decode
  // with the checksum of every decoded block, interleaved with the plain
  // one so that both see the same machine.
  constexpr int kRounds = 7;
  std::vector<double> plainRuns, checkedRuns, costs;
  for (int round = 0; round < kRounds; ++round) {
    plainRuns.push_back(Throughput(original, tarnDecodeAll));
    checkedRuns.push_back(Throughput(original, [&] {
      for (size_t i = 0; i < frames.size(); ++i) {
        uint32_t length = static_cast<uint32_t>(out.size());
        const uint8_t* f = frames[i].data();
        uint32_t flag;
        std::memcpy(&flag, f + 4, 4);
        if (flag == 1)
          CCompressor::DecompressBlock(f + kHeaderSize, static_cast<uint32_t>(frames[i].size() - kHeaderSize),
                                       out.data(), length);
        else
          ReadStoredFrame(f, out.data(), static_cast<uint32_t>(out.size()), length);
        g_sink += BlockChecksum(out.data(), length);
      }
    }));
    // The extra time as a share of plain decoding, taken within one round: 1,200 MB/s plain and
    // 1,000 MB/s checked make a cost of 20%.
    costs.push_back(100.0 * (plainRuns.back() / checkedRuns.back() - 1.0));
  }
  // Takes its vector by value, so sorting leaves the recorded rounds in their order. With seven
  // rounds the middle element is index 3, and a single disturbed round cannot move the result far.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double crcMBs = Throughput(original, [&] {
    for (const Block& b : blocks) g_sink += BlockChecksum(b.data, b.size);
  });
  const double tableMBs = Throughput(original, [&] {
    for (const Block& b : blocks) g_sink += tarn::checksum::Crc32cByTable(0, b.data, b.size);
  });
  std::printf("block checksum (median of %d interleaved pairs): decode %.0f MB/s, decode + CRC-32C %.0f MB/s "
              "(cost %.1f%%); CRC-32C alone %.0f MB/s (%s), table path %.0f MB/s\n",
              kRounds, median(plainRuns), median(checkedRuns), median(costs), crcMBs,
              tarn::checksum::HasCrc32cInstruction() ? "instruction" : "table", tableMBs);
#endif

  // ---- zlib ----
  std::vector<std::vector<Bytes>> zlibOut(2);
  const int levels[2] = {1, 6};
  double zlibD[2] = {0, 0};
  for (int li = 0; li < 2; ++li) {
    Bytes z(compressBound(blockSize));
    // Stays in zlibOut after the loop, under the same index as blocks: the comparison on the
    // subset decodes these streams again.
    auto& coded = zlibOut[li];
    ZlibCoder zc(levels[li]);
    for (const Block& b : blocks) {
      const size_t n = zc.Compress(b.data, b.size, z.data(), z.size());
      coded.emplace_back(z.begin(), z.begin() + n);
      if (zc.Decompress(coded.back().data(), n, out.data(), out.size()) != b.size) {
        std::fprintf(stderr, "zlib round trip failed\n");
        return 1;
      }
    }
    const double c = Throughput(original, [&] {
      for (const Block& b : blocks) g_sink += zc.Compress(b.data, b.size, z.data(), z.size());
    });
    uint64_t stored = 0;
    // The size is counted as if a block that did not shrink were stored: 16,384 bytes deflated to
    // 16,389 count as 16,384 plus the header. The decoding below still inflates all of them.
    for (size_t i = 0; i < blocks.size(); ++i)
      stored += std::min<size_t>(coded[i].size(), blocks[i].size) + kHeaderSize;
    zlibD[li] = Throughput(original, [&] {
      for (size_t i = 0; i < blocks.size(); ++i)
        g_sink += zc.Decompress(coded[i].data(), coded[i].size(), out.data(), out.size());
    });
    rows.push_back({std::string("zlib -") + std::to_string(levels[li]), c, zlibD[li], stored,
                    "every block inflated (stored when not smaller, for the ratio)"});
  }

  // ---- lz4 ----
  std::vector<Bytes> lz4Out;
  {
    // A buffer of the bound's size is what guarantees that LZ4_compress_default succeeds, so the
    // length it returns can be used directly.
    Bytes z(LZ4_compressBound(static_cast<int>(blockSize)));
    for (const Block& b : blocks) {
      const int n = LZ4_compress_default(reinterpret_cast<const char*>(b.data), reinterpret_cast<char*>(z.data()),
                                         static_cast<int>(b.size), static_cast<int>(z.size()));
      lz4Out.emplace_back(z.begin(), z.begin() + n);
    }
    const double c = Throughput(original, [&] {
      for (const Block& b : blocks)
        g_sink += LZ4_compress_default(reinterpret_cast<const char*>(b.data), reinterpret_cast<char*>(z.data()),
                                       static_cast<int>(b.size), static_cast<int>(z.size()));
    });
    uint64_t stored = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
      stored += std::min<size_t>(lz4Out[i].size(), blocks[i].size) + kHeaderSize;
    const double d = Throughput(original, [&] {
      for (size_t i = 0; i < blocks.size(); ++i)
        g_sink += LZ4_decompress_safe(reinterpret_cast<const char*>(lz4Out[i].data()),
                                      reinterpret_cast<char*>(out.data()), static_cast<int>(lz4Out[i].size()),
                                      static_cast<int>(out.size()));
    });
    rows.push_back({"lz4 (default)", c, d, stored, "every block decoded"});
  }

  // ---- memcpy, and the stored-block path ----
  const double mem = Throughput(original, [&] {
    for (const Block& b : blocks) {
      std::memcpy(out.data(), b.data, b.size);
      // Reading the last byte makes the copy's result used; the index is valid because no block is
      // empty.
      g_sink += out[b.size - 1];
    }
  });
  rows.push_back({"memcpy", mem, mem, original, "the limit"});
  std::vector<Bytes> storedFrames;
  for (const Block& b : blocks) {
    // The zero fill also sets the flag at offset 4 to 0, which ReadStoredFrame needs: it refuses a
    // frame whose flag is 1.
    Bytes f(kHeaderSize + b.size, 0);
    std::memcpy(f.data() + 8, &b.size, 4);
    std::memcpy(f.data() + kHeaderSize, b.data, b.size);
    storedFrames.push_back(std::move(f));
  }
  const double storedPath = Throughput(original, [&] {
    for (const Bytes& f : storedFrames) {
      uint32_t length = 0;
      ReadStoredFrame(f.data(), out.data(), static_cast<uint32_t>(out.size()), length);
      g_sink += length;
    }
  });
  rows.push_back({"stored blocks: frame check + copy", 0, storedPath, 0,
                  "in memory; stand-in for the file entry's stored path"});
  // A value not above 0 means that the path was not measured; it then gets no row and no ratio.
  double rcb = -1;
#if TARN_BENCH_STRUCTURE
  uint64_t rcbBytes = 0;
  rcb = StoredThroughReadCompressedBlock(blocks, &rcbBytes);
  if (rcb > 0)
    rows.push_back({"stored blocks: ReadCompressedBlock", 0, rcb, 0,
                    "16 MiB random entry in a plain archive file (page cache)"});
#endif
  PrintRows("All blocks (each codec's own output; ratio counts 16-byte block frames)", rows, original);

  // ---- the blocks our codec compresses, decoded by everyone ----
  std::vector<size_t> subset;
  // The indices are valid for tarn, zlibOut and lz4Out alike, since each holds one result per
  // block in the same order. That lets all decoders run on the same source data.
  for (size_t i = 0; i < blocks.size(); ++i)
    if (tarn[i].compressed) subset.push_back(i);
  // Without a compressed block compressedOriginal is 0, and the speeds and ratios here would have
  // nothing to divide.
  if (!subset.empty()) {
    std::vector<Row> sub;
    uint64_t tarnSub = 0;
    for (size_t i : subset) tarnSub += tarn[i].bytes.size() + kHeaderSize;
    const double td = Throughput(compressedOriginal, [&] {
      for (size_t i : subset) {
        uint32_t length = static_cast<uint32_t>(out.size());
        CCompressor::DecompressBlock(tarn[i].bytes.data(), static_cast<uint32_t>(tarn[i].bytes.size()),
                                     out.data(), length);
        g_sink += length;
      }
    });
    sub.push_back({"TarnKit codec", 0, td, tarnSub, ""});
    for (int li = 0; li < 2; ++li) {
      uint64_t s = 0;
      // Unlike the first table, this counts the codec's own output even where it is larger than
      // the block, since here each block is really decoded.
      for (size_t i : subset) s += zlibOut[li][i].size() + kHeaderSize;
      ZlibCoder zc(levels[li]);
      const double d = Throughput(compressedOriginal, [&] {
        for (size_t i : subset)
          g_sink += zc.Decompress(zlibOut[li][i].data(), zlibOut[li][i].size(), out.data(), out.size());
      });
      sub.push_back({std::string("zlib -") + std::to_string(levels[li]), 0, d, s, ""});
    }
    uint64_t s = 0;
    for (size_t i : subset) s += lz4Out[i].size() + kHeaderSize;
    const double d = Throughput(compressedOriginal, [&] {
      for (size_t i : subset)
        g_sink += LZ4_decompress_safe(reinterpret_cast<const char*>(lz4Out[i].data()),
                                      reinterpret_cast<char*>(out.data()), static_cast<int>(lz4Out[i].size()),
                                      static_cast<int>(out.size()));
    });
    sub.push_back({"lz4 (default)", 0, d, s, ""});
    char title[160];
    std::snprintf(title, sizeof title, "Only the %zu blocks our codec compresses (%.1f MB): decoding side by side",
                  subset.size(), compressedOriginal / 1e6);
    PrintRows(title, sub, compressedOriginal);
    // Rows are read by position: sub[1] is zlib -1 and sub[2] zlib -6, in the order they were
    // added above, so a new row belongs after them.
    std::printf("\nratios: decode vs zlib -6 inflate (same blocks) %.2fx, vs zlib -1 %.2fx; "
                "compress vs zlib -1 %.2fx; in-memory stored path vs memcpy %.2f\n",
                td / sub[2].decompressMBs, td / sub[1].decompressMBs, tarnC / rows[1].compressMBs,
                storedPath / mem);
    if (rcb > 0) std::printf("stored path through ReadCompressedBlock vs memcpy %.2f\n", rcb / mem);
    else std::printf("ReadCompressedBlock not measured (archive structure not built)\n");
  }
  // ---- every writer on the blocks it is used with ----
  {
    const tarn_codec::BlockWriter bestWriter =
        tarn_codec::ChooseBlockWriter(tarn_codec::BlockMethod::Tarn, tarn_codec::BlockLevel::Best);
    const tarn_codec::BlockWriter deflateWriter =
        tarn_codec::ChooseBlockWriter(tarn_codec::BlockMethod::Deflate, tarn_codec::BlockLevel::Standard);
    const tarn_codec::BlockWriter deflateBest =
        tarn_codec::ChooseBlockWriter(tarn_codec::BlockMethod::Deflate, tarn_codec::BlockLevel::Best);
    // Cuts the same files anew for each block size. The total stays equal to original whatever the
    // size, so speeds and ratios of different writers can be compared.
    auto cut = [&](uint32_t size) {
      std::vector<Block> v;
      for (const Bytes& f : files)
        for (size_t off = 0; off < f.size(); off += size)
          v.push_back({f.data() + off, static_cast<uint32_t>(std::min<size_t>(size, f.size() - off))});
      return v;
    };
    // A stored block longer than a reader takes is written in frames of
    // 32 KiB: count their headers too.
    auto frames = [](uint32_t storedLength) { return kHeaderSize * std::max<uint32_t>(1, (storedLength + 32767) / 32768); };
    std::vector<Row> w;
    // Each writer: block bytes as stored (compressed when shorter), then
    // compress and decode speed over all blocks, one core.
    auto measure = [&](const std::string& name, tarn_codec::BlockEncodeFn encode, int level, uint32_t blockSize) -> bool {
      const std::vector<Block> big = cut(blockSize);
      Bytes bigScratch(blockSize + 2048);
      std::vector<Coded> coded;
      uint64_t stored = 0;
      for (const Block& b : big) {
        uint32_t size = static_cast<uint32_t>(bigScratch.size());
        encode(b.data, b.size, bigScratch.data(), size, level);
        if (size < b.size) coded.push_back({Bytes(bigScratch.begin(), bigScratch.begin() + size), true});
        else coded.push_back({Bytes(b.data, b.data + b.size), false});
        stored += coded.back().bytes.size() +
                  (coded.back().compressed ? kHeaderSize : frames(static_cast<uint32_t>(coded.back().bytes.size())));
      }
      for (size_t i = 0; i < big.size(); ++i) {
        // A stored block is a plain copy of its source, so there is nothing to decode and check.
        if (!coded[i].compressed) continue;
        uint32_t length = static_cast<uint32_t>(out.size());
        // The same decoder serves each writer measured here, so the call needs no hint of which
        // one made the block.
        if (tarn_codec::DecodeTaggedBlock(coded[i].bytes.data(), static_cast<uint32_t>(coded[i].bytes.size()),
                                          out.data(), length) != TARN_OK ||
            length != big[i].size || std::memcmp(out.data(), big[i].data, length) != 0) {
          std::fprintf(stderr, "%s: round trip failed on block %zu\n", name.c_str(), i);
          return false;
        }
      }
      const double c = Throughput(original, [&] {
        for (const Block& b : big) {
          uint32_t size = static_cast<uint32_t>(bigScratch.size());
          encode(b.data, b.size, bigScratch.data(), size, level);
          g_sink += size;
        }
      });
      const double d = Throughput(original, [&] {
        for (size_t i = 0; i < big.size(); ++i) {
          uint32_t length = static_cast<uint32_t>(out.size());
          // Stored blocks are copied, as a reader would do, so a writer that leaves many blocks
          // stored shows a higher decoding speed.
          if (coded[i].compressed)
            tarn_codec::DecodeTaggedBlock(coded[i].bytes.data(), static_cast<uint32_t>(coded[i].bytes.size()),
                                          out.data(), length);
          else
            std::memcpy(out.data(), coded[i].bytes.data(), length = static_cast<uint32_t>(coded[i].bytes.size()));
          g_sink += length;
        }
      });
      char note[96];
      std::snprintf(note, sizeof note, "%u-byte blocks, %zu of them", blockSize, big.size());
      w.push_back({name, c, d, stored, note});
      return true;
    };
    // Gives CompressBlock the argument list that measure calls, dropping the level, which this
    // coder does not take.
    auto standard = [](const void* src, uint32_t n, void* dst, uint32_t& size, int) {
      return CCompressor::CompressBlock(src, n, dst, size);
    };
    const uint32_t large = deflateWriter.blockSize;
    // The order of these calls fixes the rows' positions, which the summary below uses: 0
    // standard, 1 best, 2 deflate 9, 3 deflate on 32 KiB, 4 the default, 5 level 11, 6 deflate at
    // best. Adding or moving a call means changing the indices there.
    if (!measure("TarnKit codec (standard)", standard, 0, tarn_codec::STANDARD_SOURCE_BLOCK)) return 1;
    if (!measure("TarnKit codec --level best", bestWriter.encode, 0, bestWriter.blockSize)) return 1;
    if (!measure("deflate, libdeflate 9", deflateWriter.encode, 9, large)) return 1;
    // Same encoder and level as the default row, with only the block size changed, so the ratio of
    // the two rows shows the effect of block size alone.
    if (!measure("deflate, libdeflate 10 on 32 KiB", deflateWriter.encode, deflateWriter.level, 32768)) return 1;
    char label[96];
    std::snprintf(label, sizeof label, "--method deflate (libdeflate %d)", deflateWriter.level);
    if (!measure(label, deflateWriter.encode, deflateWriter.level, large)) return 1;
    if (!measure("deflate, libdeflate 11", deflateWriter.encode, 11, large)) return 1;
    std::snprintf(label, sizeof label, "--method deflate --level best (%d)", deflateBest.level);
    if (!measure(label, deflateBest.encode, deflateBest.level, large)) return 1;
    // zlib and lz4hc get the same cut as deflate, because larger blocks alone improve the ratio
    // and would otherwise blur the comparison.
    const std::vector<Block> big = cut(large);
    {
      Bytes z(compressBound(large));
      ZlibCoder zc(6);
      std::vector<Bytes> coded;
      uint64_t stored = 0;
      for (const Block& b : big) {
        const size_t n = zc.Compress(b.data, b.size, z.data(), z.size());
        coded.emplace_back(z.begin(), z.begin() + n);
        stored += std::min<size_t>(n, b.size) + kHeaderSize;
      }
      const double c = Throughput(original, [&] {
        for (const Block& b : big) g_sink += zc.Compress(b.data, b.size, z.data(), z.size());
      });
      const double d = Throughput(original, [&] {
        for (size_t i = 0; i < big.size(); ++i)
          g_sink += zc.Decompress(coded[i].data(), coded[i].size(), out.data(), out.size());
      });
      w.push_back({"zlib -6", c, d, stored, "deflate's blocks; every block inflated"});
    }
    {
      Bytes z(LZ4_compressBound(static_cast<int>(large)));
      std::vector<Bytes> coded;
      uint64_t stored = 0;
      for (const Block& b : big) {
        const int n = LZ4_compress_HC(reinterpret_cast<const char*>(b.data), reinterpret_cast<char*>(z.data()),
                                      static_cast<int>(b.size), static_cast<int>(z.size()), LZ4HC_CLEVEL_DEFAULT);
        coded.emplace_back(z.begin(), z.begin() + n);
        stored += std::min<size_t>(static_cast<size_t>(n), b.size) + kHeaderSize;
      }
      const double c = Throughput(original, [&] {
        for (const Block& b : big)
          g_sink += LZ4_compress_HC(reinterpret_cast<const char*>(b.data), reinterpret_cast<char*>(z.data()),
                                    static_cast<int>(b.size), static_cast<int>(z.size()), LZ4HC_CLEVEL_DEFAULT);
      });
      const double d = Throughput(original, [&] {
        for (size_t i = 0; i < big.size(); ++i)
          g_sink += LZ4_decompress_safe(reinterpret_cast<const char*>(coded[i].data()),
                                        reinterpret_cast<char*>(out.data()), static_cast<int>(coded[i].size()),
                                        static_cast<int>(out.size()));
      });
      w.push_back({"lz4hc (level 9)", c, d, stored, "deflate's blocks; every block decoded"});
    }
    PrintRows("Every writer on the blocks it writes, one core; sizes count 16-byte frames", w, original);
    // Sizes relative to row 0, so below 1 means smaller than the standard writer; 0.900 would be
    // 10% less. The last figure compares row 3 with row 4 instead, and above 1 it means that the
    // smaller blocks cost space.
    std::printf("size vs the standard writer: best %.3f, deflate 9 %.3f, deflate default %.3f, deflate best %.3f; "
                "deflate default on 32 KiB vs on %u-byte blocks %.3f\n",
                static_cast<double>(w[1].storedBytes) / w[0].storedBytes,
                static_cast<double>(w[2].storedBytes) / w[0].storedBytes,
                static_cast<double>(w[4].storedBytes) / w[0].storedBytes,
                static_cast<double>(w[6].storedBytes) / w[0].storedBytes, large,
                static_cast<double>(w[3].storedBytes) / w[4].storedBytes);
  }
  // Printing the sum makes the timed work observable to the compiler. It depends on how many
  // passes fitted into the time, so it can differ between runs and says nothing about correctness.
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(g_sink & 0xFFFF));
  return 0;
}

// tarnpack info: how a file stores its archive, every archive header field,
// and for a package the strings and numbers of its version resource.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/compression/lzma_props.h"
#include "archive/format/header_code_page.h"
#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "image/package_image.h"
#include "image/write/version_resource.h"
#include "packager/solid_reader.h"
#include "support/text_fields.h"
#include "tools/tarnpack/archive_problem.h"
#include "tools/tarnpack/cli.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/info_facts.h"
#include "tools/tarnpack/package_text.h"
#include "tools/tarnpack/solid_archive.h"

namespace tarnpack {
namespace {

// A command-line tool has nobody to show a volume dialog to: a missing or
// wrong volume fails the command instead.
struct FlagName {
  // Mask tested against dwFlags; the name is printed exactly as written in the table.
  uint32_t bit;
  const char* name;
};
// The order here is the order of the names in both the text and the JSON output. A bit without a
// row still shows in the hexadecimal value, but gets no name.
constexpr FlagName kFlagNames[] = {
    {AHF_SPANNED, "AHF_SPANNED"},
    {AHF_RUN_APPLICATION, "AHF_RUN_APPLICATION"},
    {AHF_EXTRACT_TO_FOLDER, "AHF_EXTRACT_TO_FOLDER"},
    {AHF_SHOW_OPTIONS, "AHF_SHOW_OPTIONS"},
    {AHF_CLEAN_UP, "AHF_CLEAN_UP"},
    {AHF_SELF_EXTRACTOR, "AHF_SELF_EXTRACTOR"},
    {AHF_SHOW_INFORMATION, "AHF_SHOW_INFORMATION"},
    {AHF_ASK_QUESTION, "AHF_ASK_QUESTION"},
    {AHF_SHELL_OPEN, "AHF_SHELL_OPEN"},
    {AHF_HIDE_FILE_NAMES, "AHF_HIDE_FILE_NAMES"},
    {AHF_OVERWRITE_ALL, "AHF_OVERWRITE_ALL"},
};

}  // namespace

// Returns an empty list for flags of 0 or for bits the table does not hold; callers then leave out
// the names, or write an empty list.
std::vector<std::string> FlagNames(uint32_t flags) {
  std::vector<std::string> names;
  for (const FlagName& f : kFlagNames)
    if (flags & f.bit) names.push_back(f.name);
  return names;
}

// A header text as UTF-8, read in the package's code page.
std::string HeaderText(const ARCHIVE_HEADER& h, const char* field, size_t width) {
  // The width goes along because header texts are arrays of fixed size inside the header. The code
  // page comes from the same header, so a field must be passed with the header it belongs to.
  return DecodeFromPackage(tarn::text::FieldText(field, width), HeaderCodePage(h));
}

namespace {

// Always eight digits, so 0x21 gives 0x00000021; with the prefix and the terminator that is 11 of
// the 16 bytes.
std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", v);
  return text;
}

}  // namespace

// Two digits per byte without separators, in memory order: the bytes 01 and AB give "01ab". No
// bytes give an empty string.
std::string HexBytes(const uint8_t* bytes, size_t n) {
  std::string out;
  char text[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(text, sizeof(text), "%02x", bytes[i]);
    out += text;
  }
  return out;
}

namespace {

// Four 16-bit numbers need at most 23 characters, as in 65535.65535.65535.65535, plus the
// terminator, so 32 bytes are enough.
std::string FourNumbers(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a, b, c, d);
  return text;
}

VersionInfo ReadVersion(const char* path) {
  VersionInfo info;
  tarn::image::CVersionResource model;
  if (!model.LoadFromModule(path).IsOk()) return info;
  info.present = true;
  info.fileVersion = FourNumbers(model.GetFileVersion(0), model.GetFileVersion(1), model.GetFileVersion(2),
                                 model.GetFileVersion(3));
  info.productVersion = FourNumbers(model.GetProductVersion(0), model.GetProductVersion(1),
                                    model.GetProductVersion(2), model.GetProductVersion(3));
  info.strings = model.GetStrings();
  return info;
}

// UTF-16 code point at text[i], advancing i; lone surrogates become U+FFFD.
char32_t NextCodePoint(const std::u16string& text, size_t& i) {
  // The caller must make sure that i is below text.size(); there is no check here. At least one
  // unit is consumed, so a loop over the text makes progress.
  char32_t c = text[i++];
  // A high surrogate counts only together with the low one after it. D83D DE00 gives 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600, and i moves by two.
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  // Reached by a low surrogate on its own and by a high one without a partner, also at the end of
  // the text. Just one unit is consumed, so the next one is still read normally.
  if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

// Used for the text view; JSON output goes through JsonQuote16 instead. The number of bytes
// follows from the size of the code point, and the loop has no increment because NextCodePoint
// moves i.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes, for example U+00E9: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes, for example U+20AC as E2 82 AC. Surrogate values do not get here, since
      // NextCodePoint has turned them into U+FFFD, which is written as EF BF BD.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes, for example U+1F600 as F0 9F 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// \uXXXX is exactly JSON's own escape.
std::string JsonQuote16(const std::u16string& text) {
  // The quotes are part of the result, so JSON callers must insert it with Raw; passing it through
  // String would quote it a second time.
  std::string out = "\"";
  for (char16_t c : text) {
    // These two are printable ASCII but would end the string or start an escape, so they get a
    // backslash.
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

// A header text for the text view: as stored, in quotes, control
// characters as \xNN (no JSON doubling of backslashes in paths).
std::string TextField(const ARCHIVE_HEADER& h, const char* field, size_t width) {
  // Decoding comes first and DisplayName second, so that control characters are judged in the
  // decoded text and not in raw code page bytes.
  return "\"" + DisplayName(HeaderText(h, field, width)) + "\"";
}

// An entry's data is its record followed by blocks, each a header and its stored bytes. The walk
// hops from header to header and adds to the census, so one census can be passed through all
// entries.
void CountEntryBlocks(CLongFileDescriptor& entry, BlockCensus& census) {
  const int64_t end = entry.GetDataSize();
  int64_t at = entry.GetRecordSize();
  // Stops when fewer bytes are left than a block header needs; whether that is a clean end is
  // decided after the loop.
  while (at + DATA_BLOCK_HEADER_SIZE <= end) {
    DATA_BLOCK_HEADER frame;
    // The position is set anew for every block because the last turn stopped after a header or a
    // tag, not at the next block.
    if (entry.SetDataPointer(at) != TARN_OK || entry.Read(&frame, sizeof frame) != TARN_OK) break;
    // Computed in 64 bits, so a large stored size cannot wrap. From position 100 with 50 stored
    // bytes, next is 150 plus the header size; a block with no stored bytes still moves on by its
    // header.
    const int64_t next = at + DATA_BLOCK_HEADER_SIZE + frame.dwStoredSize;
    // A block that claims to run past the end of the entry is not counted, and at stays in front
    // of it.
    if (next > end) break;
    // Exactly 1 marks a compressed block; every other value is counted as stored.
    if (frame.dwCompressed != 1) {
      ++census.stored;
    } else {
      uint8_t tag[COMPRESSED_TAG_SIZE] = {};
      tarn_codec::BlockMethod method;
      // The size is tested first, so a block shorter than a tag is not read beyond its end into
      // the next header; it counts as unknown.
      const bool read = frame.dwStoredSize >= sizeof tag && entry.Read(tag, sizeof tag) == TARN_OK;
      // method is looked at only after MethodOfBlock has returned true. Any recognised method
      // other than Deflate is counted as tarn.
      if (read && tarn_codec::MethodOfBlock(tag, sizeof tag, method))
        ++(method == tarn_codec::BlockMethod::Deflate ? census.deflate : census.tarn);
      else
        ++census.unknown;
    }
    at = next;
  }
  // at equals end only when the blocks fill the entry exactly. A failed read, a block that is too
  // long or a few bytes left over all leave it elsewhere; an entry without blocks is complete.
  if (at != end) census.complete = false;
}

}  // namespace

bool HasCompactRecords(const ARCHIVE_HEADER& h) {
  return h.dwVersionMinor == ARCHIVE_VERSION_MINOR_COMPACT || h.dwVersionMinor == ARCHIVE_VERSION_MINOR_SOLID;
}

bool PackageWaits(const InfoFacts& f) {
  return (f.header.dwFlags & AHF_CLEAN_UP) || (f.image.settings.flags & tarn::image::kPackageWaitForApp);
}

namespace {

// The header decides between full and compact, the census supplies the details. A catalogue of 1
// reads "1 entry", while 0 or 2 read "entries".
std::string RecordsText(const ARCHIVE_HEADER& h, const BlockCensus& c) {
  if (!HasCompactRecords(h)) return "full";
  if (!c.catalogueRead) return "compact (the catalogue cannot be read)";
  return "compact (a catalogue of " + std::to_string(c.catalogued) + (c.catalogued == 1 ? " entry)" : " entries)");
}

BlockCensus CountBlocks(const char* path) {
  BlockCensus census;
  CTarnArchive archive;
  archive.SetPrompt(VolumeWatch());
  std::string damage;
  if (OpenForReading(archive, path, damage) != TARN_OK) {
    census.complete = false;
    return census;
  }
  for (const SolidGroup& g : SolidGroupsOf(archive).Groups()) {
    tarn_codec::LzmaProperties props;
    tarn_codec::DecodeLzmaProperties(g.header.abProperties, props);
    census.groups.push_back({CatalogueSlot(g.id, g.sub), static_cast<uint32_t>(g.members.size()),
                             g.header.qwDecodedSize, g.dataSize, props.dictionary, g.header.dwChunkSize,
                             g.header.dwMethod});
  }
  census.catalogueRead = true;
  census.catalogued = archive.GetCatalogueCount();
  CTarnFindFile find(&archive);
  int result = find.FindFirstFileA(nullptr);
  for (; result == TARN_OK; result = find.FindNextFileA()) {
    CLongFileDescriptor entry(&archive);
    if (entry.Open(find.m_dwFoundId, find.m_bFoundSub) != TARN_OK) {
      census.complete = false;
      continue;
    }
    CountEntryBlocks(entry, census);
    entry.Close();
  }
  if (result != TARN_ERR_NO_MORE_ENTRIES) census.complete = false;
  archive.Close();
  return census;
}

// The media must still be open. The container test comes first: offset 0 gives "container" and any
// other offset "package". Without a container, a volume size of 0 gives "plain" and any other size
// "volume-set".
Storage Describe(const CArchiveMedia& media) {
  // Zeroes all members, so the set id and volume size stay 0 for a container, and the base stays 0
  // for the others.
  Storage s{};
  s.spanned = media.IsSpanned() != 0;
  if (media.IsInContainer()) {
    s.hasBase = true;
    s.base = media.GetContainerBase();
    s.kind = s.base ? "package" : "container";
  } else {
    s.setId = media.GetVolumes().GetSetId();
    s.volumeSize = media.GetVolumes().GetVolumeSize();
    s.kind = s.volumeSize ? "volume-set" : "plain";
  }
  return s;
}

// The package's run settings, execution level and icon, as text lines.
void PrintImageText(const InfoFacts& facts) {
  const tarn::image::PackageImageInfo& m = facts.image;
  if (!m.readable) return;
  const uint32_t f = m.settings.flags;
  std::printf("executionLevel:  %s\n", m.executionLevel.empty() ? "none (no manifest)" : m.executionLevel.c_str());
  std::printf("title:           %s\n", m.settings.title.empty() ? "none (the stub's captions)"
                                                               : JsonQuote16(m.settings.title).c_str());
  const char* waits = !PackageWaits(facts) ? "no"
                      : (f & tarn::image::kPackageWaitForApp) ? "yes"
                                                               : "yes (it cleans up after the application)";
  std::printf("wait:            %s\n", waits);
  std::printf("exitCode:        %s\n", f & tarn::image::kPackageExitCodeOfJob ? "job" : "app");
  std::printf("askSilent:       %s\n", f & tarn::image::kPackageSilentDeclines ? "no" : "yes");
  std::printf("icon:            %zu image(s) in %zu group(s)\n", m.iconImages, m.iconGroups);
}

// Solid groups: a summary, then one line each.
void PrintSolidGroups(const BlockCensus& c) {
  if (c.groups.empty()) return;
  uint64_t decoded = 0, stored = 0;
  uint32_t dictionary = 0;
  size_t filtered = 0;
  for (const SolidGroupFacts& g : c.groups) {
    decoded += g.decodedSize;
    stored += g.storedSize;
    dictionary = std::max(dictionary, g.dictionary);
    filtered += g.method == SOLID_METHOD_LZMA_X86;
  }
  std::printf("solid groups:    %zu (lzma, %zu with the x86 filter; %llu bytes in %llu stored; dictionary up to %u)\n",
              c.groups.size(), filtered, static_cast<unsigned long long>(decoded),
              static_cast<unsigned long long>(stored), dictionary);
  for (const SolidGroupFacts& g : c.groups)
    std::printf("  group in slot %u: %s, %u entries, %llu bytes in %u, dictionary %u, checksum every %u\n", g.slot,
                g.MethodName(), g.entries, static_cast<unsigned long long>(g.decodedSize), g.storedSize,
                g.dictionary, g.chunkSize);
}

void PrintText(const InfoFacts& facts) {
  const char* path = facts.path;
  const Storage& s = facts.storage;
  const ARCHIVE_HEADER& h = facts.header;
  const VersionInfo& v = facts.version;
  const BlockCensus& c = facts.census;
  std::string flagText;
  for (const std::string& name : FlagNames(h.dwFlags)) flagText += (flagText.empty() ? "" : " | ") + name;
  std::printf("file:            %s\n", path);
  std::printf("storage:         %s%s\n", s.kind, s.spanned ? " (body in volume files)" : "");
  if (s.hasBase) std::printf("containerBase:   %u\n", s.base);
  else std::printf("volume set:      id %s, %u bytes per volume%s\n", Hex32(s.setId).c_str(), s.volumeSize,
                   s.volumeSize ? "" : " (one volume)");
  std::printf("dwSignature:     %s\n", Hex32(h.dwSignature).c_str());
  std::printf("dwFlags:         %s%s%s%s\n", Hex32(h.dwFlags).c_str(), flagText.empty() ? "" : " (",
              flagText.c_str(), flagText.empty() ? "" : ")");
  std::printf("dwReserved:      %s\n", Hex32(h.dwReserved).c_str());
  std::printf("dwVersionMajor:  %u\n", h.dwVersionMajor);
  std::printf("dwVersionMinor:  %u\n", h.dwVersionMinor);
  std::printf("szAppName:       %s\n", TextField(h, h.szAppName, sizeof(h.szAppName)).c_str());
  std::printf("szAppParameters: %s\n", TextField(h, h.szAppParameters, sizeof(h.szAppParameters)).c_str());
  std::printf("szExtractFolder: %s\n", TextField(h, h.szExtractFolder, sizeof(h.szExtractFolder)).c_str());
  std::printf("dwVolumeSize:    %u\n", h.dwVolumeSize);
  std::printf("abReserved:      %s\n", HexBytes(h.abReserved, sizeof(h.abReserved)).c_str());
  std::printf("code page:       %u%s\n", HeaderCodePage(h), HasHeaderCodePage(h) ? "" : " (not recorded: the default)");
  std::printf("szVolumeSetName: %s\n", TextField(h, h.szVolumeSetName, sizeof(h.szVolumeSetName)).c_str());
  std::printf("szMessage:       %s\n", TextField(h, h.szMessage, sizeof(h.szMessage)).c_str());
  std::string methods;
  for (const std::string& m : c.Methods()) methods += (methods.empty() ? "" : ", ") + m;
  std::printf("methods:         %s (blocks: %llu tarn, %llu deflate, %llu stored%s)%s\n",
              methods.empty() ? "none" : methods.c_str(), static_cast<unsigned long long>(c.tarn),
              static_cast<unsigned long long>(c.deflate), static_cast<unsigned long long>(c.stored),
              c.unknown ? (", " + std::to_string(c.unknown) + " of an unknown method").c_str() : "",
              c.complete ? "" : "; some entries could not be read");
  std::printf("records:         %s\n", RecordsText(h, c).c_str());
  PrintSolidGroups(c);
  if (!s.hasBase || s.base == 0) return;
  PrintImageText(facts);
  if (!v.present) {
    std::printf("version:         none (the image carries no version resource)\n");
    return;
  }
  std::printf("fileVersion:     %s\n", v.fileVersion.c_str());
  std::printf("productVersion:  %s\n", v.productVersion.c_str());
  std::printf("version strings: %zu\n", v.strings.size());
  for (const auto& pair : v.strings) {
    std::string name = Utf8(pair.first);
    name += ':';
    std::printf("  %-17s %s\n", DisplayName(name).c_str(), DisplayName(Utf8(pair.second)).c_str());
  }
}

// Declared early because Run hands it to the parser, while the long text stands below.
void Help(std::FILE* out);

int Run(int argc, char** argv) {
  CommandLine line("info");
  bool json = false;
  std::vector<std::string> arguments;
  line.Flag("--json", json, "JSON output");
  line.Positionals(arguments);
  if (int parsed = line.Parse(argc, argv, Help); parsed >= 0) return parsed;
  if (arguments.empty()) return UsageError("info", "missing FILE");
  if (arguments.size() > 1) return UsageError("info", "only one FILE may be given");
  const char* path = arguments[0].c_str();

  InfoFacts facts{};
  facts.path = path;
  CArchiveMedia media;
  std::memset(&facts.header, 0, sizeof(facts.header));
  media.SetPrompt(VolumeWatch());
  int result = media.OpenArchiveFile(path, 1);
  if (result == TARN_OK) result = media.ReadArchiveHeader(&facts.header);
  if (result == TARN_OK) facts.storage = Describe(media);
  media.Close();
  if (result != TARN_OK) {
    std::fprintf(stderr, "tarnpack info: %s: %s\n", path,
                 ArchiveProblem(path, result, media.LastStatus()).c_str());
    return EXIT_FAILED;
  }
  // Only an image with a container has a version resource of its own.
  if (facts.storage.hasBase && facts.storage.base != 0) {
    facts.version = ReadVersion(path);
    facts.image = tarn::image::ReadPackageImageInfo(path);
  }
  facts.census = CountBlocks(path);
  if (json)
    PrintInfoJson(facts);
  else
    PrintText(facts);
  return EXIT_OK;
}

void Help(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack info [--json] FILE\n"
               "\n"
               "Opens FILE read-only as the self-extractor would and shows how it stores\n"
               "its archive, then every field of the archive header (flags in hexadecimal\n"
               "and by name), then which block coding methods its entries use and\n"
               "whether their records are full or compact (in a catalogue).\n"
               "\n"
               "Storage kinds:\n"
               "  package     an executable image with a package container appended;\n"
               "              containerBase is the container's file offset\n"
               "  container   a bare package container (containerBase 0)\n"
               "  plain       a plain archive file (volume 0, no further volumes)\n"
               "  volume-set  a plain archive spread over volume files (FILE is volume 0)\n"
               "A package whose header carries AHF_SPANNED keeps its archive body in\n"
               "volume files named by szVolumeSetName; it shows as a package with\n"
               "\"spanned\": true. Those volumes are looked for beside FILE, then in the\n"
               "current folder. Missing volumes are not asked for: the command fails.\n"
               "For a package it then shows the image's version resource: the file and\n"
               "product version numbers and every version string.\n"
               "\n"
               "  --json   one JSON object (\"schema\": 1; every key, its type and meaning\n"
               "           in man tarnpack and docs/tarnpack-info.schema.json):\n"
               "           schema, file, storage, containerBase, volumeSetId, spanned,\n"
               "           volumeSize, volumeSetName; what the package does, named as\n"
               "           create's options: run, params, extractTo (null when not set),\n"
               "           showOptions, cleanUp, shellOpen, hideNames, overwriteAll, info,\n"
               "           ask, codepage, codepageRecorded; its blocks: method (tarn,\n"
               "           deflate, mixed or null), methods, blocks, blocksComplete,\n"
               "           records (full or compact), catalogueRead, cataloguedEntries;\n"
               "           for a package image (null otherwise): elevation,\n"
               "           executionLevel, title, wait (true when the package waits for\n"
               "           its application: --wait or --clean-up), exitCode, askSilent,\n"
               "           iconImages, iconGroups, fileVersion, productVersion,\n"
               "           versionStrings; and header, the archive header's fields by\n"
               "           their record names. Texts in UTF-8, read in the package's code\n"
               "           page.\n"
               "\n"
               "In the text view header texts are shown as stored, in quotes, with control\n"
               "characters as \\xNN.\n"
               "\n"
               "Exit status: 0 shown; 2 FILE is not a readable package or archive (the\n"
               "message says why) or bad usage.\n");
}

// Registered during static initialization; the same Help also serves the parser in Run, so both
// ways to the usage text agree.
CommandRegistrar reg({"info", "show how a file stores its archive and its header", Run, Help});

}  // namespace
}  // namespace tarnpack

// tarnpack info --json: the facts under names that say what they mean (the
// create options' names where one exists), the raw header under "header".
// docs/tarnpack-info.schema.json describes every key; a change of a key's
// name, type or meaning raises kInfoSchema.
#include <cstdio>
#include <string>

#include "archive/format/header_code_page.h"
#include "image/package_settings.h"
#include "tools/tarnpack/info_facts.h"
#include "tools/tarnpack/json_writer.h"

namespace tarnpack {
namespace {

constexpr uint64_t kInfoSchema = 1;

bool Has(const ARCHIVE_HEADER& h, uint32_t flag) { return (h.dwFlags & flag) != 0; }

std::string Text(const ARCHIVE_HEADER& h, const char* field, size_t width) { return HeaderText(h, field, width); }

// A header text that only means something with its flag: null without it.
void FlaggedText(JsonObjectWriter& w, const char* key, const ARCHIVE_HEADER& h, uint32_t flag, const char* field,
                 size_t width) {
  // The key is written either way, so a reader finds the same set of keys for every package.
  if (Has(h, flag)) w.String(key, Text(h, field, width));
  else w.Null(key);
}

// The block coding method as `create --method` names it: null when no block
// is coded, "mixed" when both are used.
void Method(JsonObjectWriter& w, const BlockCensus& c) {
  // The order of the tests decides: solid groups count when no block is tarn or deflate. With
  // deflate blocks and a solid group this gives "deflate", while the "methods" list names both
  // deflate and lzma.
  if (c.tarn && c.deflate) w.String("method", "mixed");
  else if (c.tarn) w.String("method", "tarn");
  else if (c.deflate) w.String("method", "deflate");
  else if (!c.groups.empty()) w.String("method", "lzma");
  else w.Null("method");
}

std::string Blocks(const BlockCensus& c) {
  JsonObjectWriter w;
  w.Number("tarn", c.tarn).Number("deflate", c.deflate).Number("stored", c.stored).Number("unknown", c.unknown);
  return w.Finish();
}

// Builds the array by hand, since JsonObjectWriter writes objects; the text goes into the outer
// object through Raw. Without groups it is "[]".
std::string SolidGroups(const BlockCensus& c) {
  std::string list = "[";
  for (size_t i = 0; i < c.groups.size(); ++i) {
    const SolidGroupFacts& g = c.groups[i];
    JsonObjectWriter w;
    w.Number("slot", g.slot)
        .String("method", g.MethodName())
        .Number("entries", g.entries)
        .Number("decodedSize", g.decodedSize)
        .Number("storedSize", g.storedSize)
        .Number("dictionary", g.dictionary)
        .Number("chunkSize", g.chunkSize);
    // A comma goes before each element but the first, as a trailing one would not be valid JSON.
    list += (i ? "," : "") + w.Finish();
  }
  return list + "]";
}

// Shows the header fields as they stand, whatever the flags say: a message without its flag is
// null under "info" and "ask" but still appears here. Each text is passed with the size of its
// field as the width.
std::string RawHeader(const ARCHIVE_HEADER& h) {
  JsonObjectWriter w;
  w.Number("dwSignature", h.dwSignature)
      .Number("dwFlags", h.dwFlags)
      .Strings("flagNames", FlagNames(h.dwFlags))
      .Number("dwReserved", h.dwReserved)
      .Number("dwVersionMajor", h.dwVersionMajor)
      .Number("dwVersionMinor", h.dwVersionMinor)
      .String("szAppName", Text(h, h.szAppName, sizeof(h.szAppName)))
      .String("szAppParameters", Text(h, h.szAppParameters, sizeof(h.szAppParameters)))
      .String("szExtractFolder", Text(h, h.szExtractFolder, sizeof(h.szExtractFolder)))
      .Number("dwVolumeSize", h.dwVolumeSize)
      .String("abReserved", HexBytes(h.abReserved, sizeof(h.abReserved)))
      .String("szVolumeSetName", Text(h, h.szVolumeSetName, sizeof(h.szVolumeSetName)))
      .String("szMessage", Text(h, h.szMessage, sizeof(h.szMessage)));
  return w.Finish();
}

// The manifest's level word in the words of `create --elevation`.
void Elevation(JsonObjectWriter& w, const std::string& level) {
  // A level outside these three words, or an empty one, gives null here; "executionLevel" still
  // carries the word itself unless it is empty.
  if (level == "asInvoker") w.String("elevation", "invoker");
  else if (level == "highestAvailable") w.String("elevation", "highest");
  else if (level == "requireAdministrator") w.String("elevation", "admin");
  else w.Null("elevation");
}

// What the stub's image says of the run; null throughout for a file that
// is no readable package image.
void ImageFacts(JsonObjectWriter& w, const InfoFacts& f) {
  const tarn::image::PackageImageInfo& img = f.image;
  if (!img.readable) {
    // These must stay the same keys as the ones written below for a readable image, or the shape
    // of the output would depend on the file.
    for (const char* key : {"elevation", "executionLevel", "title", "wait", "exitCode", "askSilent", "iconImages",
                            "iconGroups"})
      w.Null(key);
    return;
  }
  const uint32_t flags = img.settings.flags;
  Elevation(w, img.executionLevel);
  if (img.executionLevel.empty()) w.Null("executionLevel");
  else w.String("executionLevel", img.executionLevel);
  // JsonQuote16 returns text that is already quoted, so it goes in through Raw; String would quote
  // it a second time.
  if (img.settings.title.empty()) w.Null("title");
  else w.Raw("title", JsonQuote16(img.settings.title));
  // Each flag marks the departure from the usual answer: with no flags set the output says "app"
  // and "yes".
  w.Bool("wait", PackageWaits(f))
      .String("exitCode", flags & tarn::image::kPackageExitCodeOfJob ? "job" : "app")
      .String("askSilent", flags & tarn::image::kPackageSilentDeclines ? "no" : "yes")
      .Number("iconImages", img.iconImages)
      .Number("iconGroups", img.iconGroups);
}

void VersionFacts(JsonObjectWriter& w, const VersionInfo& v) {
  if (!v.present) {
    w.Null("fileVersion").Null("productVersion").Null("versionStrings");
    return;
  }
  // Built by hand because the names are UTF-16, while the writer takes narrow keys. Two pairs give
  // {"A":"1","B":"2"}, and a name that occurs twice is written twice.
  std::string strings = "{";
  for (size_t i = 0; i < v.strings.size(); ++i)
    strings += (i ? "," : "") + JsonQuote16(v.strings[i].first) + ":" + JsonQuote16(v.strings[i].second);
  w.String("fileVersion", v.fileVersion).String("productVersion", v.productVersion).Raw("versionStrings",
                                                                                         strings + "}");
}

}  // namespace

// Keys appear in the order of the calls below. The text is collected in the writer and printed
// once at the end, so no partial object reaches stdout from here.
void PrintInfoJson(const InfoFacts& f) {
  const Storage& s = f.storage;
  const ARCHIVE_HEADER& h = f.header;
  const BlockCensus& c = f.census;
  JsonObjectWriter w;
  w.Number("schema", kInfoSchema).String("file", f.path).String("storage", s.kind);
  // Exactly one of the two keys holds a number and the other is null, which tells a container from
  // a plain archive or volume set.
  if (s.hasBase) w.Number("containerBase", s.base).Null("volumeSetId");
  else w.Null("containerBase").Number("volumeSetId", s.setId);
  // With a container base the size comes from this header, otherwise from the storage facts, which
  // took it from volume 0.
  w.Bool("spanned", s.spanned)
      .Number("volumeSize", s.hasBase ? h.dwVolumeSize : s.volumeSize)
      .String("volumeSetName", Text(h, h.szVolumeSetName, sizeof(h.szVolumeSetName)));
  FlaggedText(w, "run", h, AHF_RUN_APPLICATION, h.szAppName, sizeof(h.szAppName));
  w.String("params", Text(h, h.szAppParameters, sizeof(h.szAppParameters)));
  FlaggedText(w, "extractTo", h, AHF_EXTRACT_TO_FOLDER, h.szExtractFolder, sizeof(h.szExtractFolder));
  w.Bool("showOptions", Has(h, AHF_SHOW_OPTIONS))
      .Bool("cleanUp", Has(h, AHF_CLEAN_UP))
      .Bool("shellOpen", Has(h, AHF_SHELL_OPEN))
      .Bool("hideNames", Has(h, AHF_HIDE_FILE_NAMES))
      .Bool("overwriteAll", Has(h, AHF_OVERWRITE_ALL));
  // Both keys read the same message field; the flags decide which of them shows it.
  FlaggedText(w, "info", h, AHF_SHOW_INFORMATION, h.szMessage, sizeof(h.szMessage));
  FlaggedText(w, "ask", h, AHF_ASK_QUESTION, h.szMessage, sizeof(h.szMessage));
  w.Number("codepage", HeaderCodePage(h)).Bool("codepageRecorded", HasHeaderCodePage(h) != 0);
  Method(w, c);
  // "catalogueRead" is true for full records, which need no catalogue; it turns false for compact
  // records whose catalogue could not be read.
  w.Strings("methods", c.Methods())
      .Raw("blocks", Blocks(c))
      .Bool("blocksComplete", c.complete)
      .String("records", HasCompactRecords(h) ? "compact" : "full")
      .Bool("catalogueRead", !HasCompactRecords(h) || c.catalogueRead)
      .Number("cataloguedEntries", c.catalogued)
      .Raw("solidGroups", SolidGroups(c));
  ImageFacts(w, f);
  VersionFacts(w, f.version);
  w.Raw("header", RawHeader(h));
  // Printed through "%s", since the text may hold percent signs from names and messages.
  std::printf("%s\n", w.Finish().c_str());
}

}  // namespace tarnpack

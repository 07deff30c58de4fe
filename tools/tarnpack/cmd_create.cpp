// tarnpack create: builds a self-extracting package (or a plain archive)
// from files and folders.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/compression/write/block_writers.h"
#include "archive/compression/write/lzma_encoder.h"
#include "archive/format/archive_header.h"
#include "archive/format/header_code_page.h"
#include "archive/format/package_entries.h"
#include "archive/format/result_codes.h"
#include "archive/media/write/archive_media_package.h"
#include "archive/structure/tarn_archive.h"
#include "image/package_image.h"
#include "image/write/package_image_build.h"
#include "packager/block_pipeline.h"
#include "packager/file_packager.h"
#include "packager/write/solid_groups.h"
#include "packager/write/solid_writer.h"
#include "packager/stored_file_facts.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "support/entry_name_rules.h"
#include "support/text_fields.h"
#include "tools/tarnpack/archive_problem.h"
#include "tools/tarnpack/cli.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/create_faults.h"
#include "tools/tarnpack/create_limits.h"
#include "tools/tarnpack/create_options.h"
#include "tools/tarnpack/create_sources.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/exe_version_pairs.h"
#include "tools/tarnpack/input_file.h"
#include "tools/tarnpack/output_folder.h"
#include "tools/tarnpack/package_description.h"
#include "tools/tarnpack/package_text.h"
#include "tools/tarnpack/packager_progress.h"
#include "tools/tarnpack/progress_bar.h"
#include "tools/tarnpack/release_time.h"
#include "tools/tarnpack/staged_output.h"
#include "tools/tarnpack/stub_image.h"

namespace fs = tarn::platform;
using tarn::text::SetFieldText;

namespace tarnpack {
namespace {

constexpr const char* kName = "create";
constexpr const char* kLicenseEntry = LICENCE_ENTRY_NAME;

void Help(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack create OUT.exe [options] PATH...\n"
               "       tarnpack create OUT --plain [options] PATH...\n"
               "       tarnpack create --from package.toml [options] [OUT [PATH...]]\n"
               "\n"
               "Builds a self-extracting package (or, with --plain, a plain archive) from\n"
               "files and folders (recursively), in a stable sorted order. A PATH is named\n"
               "relative to its parent (myapp gives myapp\\app.exe); a folder written with a\n"
               "trailing separator gives its contents (myapp/ gives app.exe). @FILE reads\n"
               "more PATHs from FILE, one per line. An OUT (or volume) that exists inside\n"
               "a source is refused (the package would replace it): name OUT elsewhere or\n"
               "--exclude it. OUT's folder is made when missing. OUT is written only when\n"
               "the archive is complete: a failed create leaves an earlier OUT as it was.\n"
               "\n"
               "  --plain             a plain archive instead of a package\n"
               "  --stub FILE         build the package from the stub image FILE instead of\n"
               "                      the one built into tarnpack (%s)\n"
               "  --version-string NAME=VALUE\n"
               "                      a string of the package's version resource (up to %u;\n"
               "                      e.g. FileVersion=1.2.0.7 also sets the file version,\n"
               "                      ProductName, CompanyName, FileDescription,\n"
               "                      LegalCopyright); the stub's own strings are dropped.\n"
               "                      FileVersion and ProductVersion take one to four\n"
               "                      numbers (0-65535); missing ones are 0 (1.2 is 1.2.0.0);\n"
               "                      ProductVersion follows FileVersion when not given\n"
               "  --run APP           application to run after extraction: a stored entry\n"
               "                      name (myapp\\app.exe)\n"
               "  --params TEXT       its command-line parameters\n"
               "  --extract-to DIR    extract into DIR instead of a temporary folder\n"
               "  --show-options      show the options dialog before extracting\n"
               "  --clean-up          delete the extracted files after the application ends\n"
               "  --shell-open        start the application through the shell's open action\n"
               "  --hide-names        do not show file names while extracting\n"
               "  --overwrite-all     overwrite existing files without asking\n"
               "  --info TEXT         show TEXT before extracting\n"
               "  --ask TEXT          ask TEXT (yes/no) before extracting\n"
               "  --license FILE      add FILE as the licence agreement (\"%s\")\n"
               "  --volume-size N     split the archive into volume files of N bytes; a\n"
               "                      package keeps its body in OUT's name + .0, .1, ...\n"
               "                      beside it (setup.exe: setup.0, setup.1, ...)\n"
               "  --jobs N            compress on N threads (default: one per core; the\n"
               "                      same archive whatever N)\n"
               "  --wait              wait for the application to end (also without\n"
               "                      --clean-up); the package then exits with its code\n"
               "  --exit-code app|job when waiting, exit with the application's code (app,\n"
               "                      the default) or always with the package's own result\n"
               "  --ask-silent yes|no what a silent run answers to --ask (default yes)\n"
               "  --title TEXT        the package's title in its windows' captions\n"
               "  --icon FILE.ico     the package's icon (every size in the file)\n"
               "  --elevation invoker|highest|admin\n"
               "                      the execution level the package requests (default\n"
               "                      invoker)\n"
               "  --method M          block coding: tarn (the default; every reader) or\n"
               "                      deflate (smaller; needs a reader of this version)\n"
               "                      or lzma (smallest: solid groups of files coded\n"
               "                      together; needs a reader of this version)\n"
               "  --solid-size N      lzma: bytes of files per solid group (default\n"
               "                      67108864, 64 MiB); 0: every file its own group\n"
               "  --level L           standard (the default) or best (smaller, slower;\n"
               "                      tarn blocks of best are read by every reader)\n"
               "  --records R         full (the default for tarn; every reader) or compact\n"
               "                      (the default for deflate: all names, times and\n"
               "                      sizes in one compressed catalogue; needs a reader\n"
               "                      of this version)\n"
               "  --codepage N        store names and texts in ANSI code page N: 1252\n"
               "                      (default), 1250-1258, 932, 936 or 65001 (holds\n"
               "                      every name); the package shows them right on\n"
               "                      every system, whatever its code page\n"
               "  --mtime TIME        store no time later than TIME (seconds since 1970\n"
               "                      or YYYY-MM-DD[THH:MM[:SS]], UTC); default: the\n"
               "                      SOURCE_DATE_EPOCH variable when set\n"
               "  --exclude PATTERN   leave out entries matching PATTERN (repeatable): * and ?\n"
               "                      within a name part, case ignored; a PATTERN without a\n"
               "                      separator matches any part (*.log, cache)\n"
               "  --no-follow         skip every link (with a warning)\n"
               "  --from FILE         read output, sources and options from a description\n"
               "                      file (TOML; keys are the long option names); the\n"
               "                      command line's options and OUT win, its PATHs and\n"
               "                      repeated options are added; every fault of the file\n"
               "                      is named with its line in one run\n"
               "  -q, --quiet         errors only    -v, --verbose   one line per file\n"
               "\n"
               "Links: a link to a file is stored as that file; a link to a folder is\n"
               "followed, but one that leads back into a folder above it is refused; a\n"
               "dangling link is skipped with a warning. Empty folders are not stored (an\n"
               "archive holds files only, and the stub creates folders for the files in\n"
               "them); each is named in a warning.\n"
               "Refused, with nothing written: entry names that Windows or the stub would\n"
               "not write as stored (devices such as CON, ':' , a trailing dot or blank,\n"
               "<>\"|?*, control characters, longer than %u characters), two sources\n"
               "with the same entry name (case ignored, as on Windows), an --run that\n"
               "names no stored entry.\n"
               "\n"
               "Exit status: 0 created, 2 failed or bad usage (nothing is left behind).\n",
               HasBuiltInStub() ? "built in" : "not built into this tarnpack", EXE_VERSION_MAX_PAIRS,
               kLicenseEntry, static_cast<unsigned>(kCreateEntryNameMax));
}

void Error(const std::string& text) {
  for (const std::string& line : MessageLines(text)) std::fprintf(stderr, "tarnpack create: %s\n", line.c_str());
}

// What the command line asks for, checked.
// Measured on the benchmark corpus (67 MB, 4,540 files): against one stream
// of every file, groups of 32 MiB came out 1.2% larger, 16 MiB 1.6%, 8 MiB
// 2.3%. 64 MiB, the readers' dictionary limit, keeps nearly all of that
// gain while a package of several groups still decodes on several cores.
constexpr uint64_t kDefaultSolidSize = 64ull << 20;

struct Plan {
  std::string output;
  std::vector<SourceRoot> sources;
  ARCHIVE_HEADER header{};
  EXE_VERSION_INFO version{};
  uint32_t volumeSize = 0;
  int jobs = 0;  // 0: not given
  tarn_codec::BlockWriter writer{};
  bool compactRecords = false;
  bool solid = false;  // --method lzma
  uint64_t solidSize = kDefaultSolidSize;
  unsigned codePage = HEADER_CODE_PAGE_DEFAULT;
  uint64_t releaseTime = 0;  // 0: no clamp
  tarn::image::PackageImageOptions imageOptions;
  StubImage stub;  // a package's stub (none for --plain)
};

// A header text in the package's code page; false after a fault.
bool EncodeHeaderText(const char* option, const std::string& value, unsigned codePage, std::string& stored,
                      CreateFaults& faults) {
  std::string why;
  if (EncodeForPackage(value, codePage, &stored, &why)) return true;
  faults.AtOption(option, std::string(option) + " '" + DisplayName(value) + "' " + why);
  return false;
}

// "1.2" -> "1.2.0.0"; false unless one to four numbers of 0..65535.
bool FourPartVersion(const std::string& text, std::string& out) {
  // Cutting at every dot keeps empty pieces, so "", "1." and "1..2" each yield an empty part,
  // which ParseCount refuses below.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 4) return false;
  for (const std::string& p : parts) {
    uint64_t n = 0;
    // n is only a check of the range: "1.70000" fails because 70000 is over 65535.
    if (!ParseCount(p, 0, 0xFFFF, n)) return false;
  }
  while (parts.size() < 4) parts.push_back("0");
  out = parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
  return true;
}

void AddVersionStrings(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  constexpr const char* kOption = "--version-string";
  std::string fileVersion;
  bool productVersion = false;
  for (size_t i = 0; i < o.versionStrings.size(); ++i) {
    const std::string& argument = o.versionStrings[i];
    std::string value = argument;
    const size_t eq = argument.find('=');
    const std::string name = eq == std::string::npos ? argument : argument.substr(0, eq);
    if (eq != std::string::npos && (name == "FileVersion" || name == "ProductVersion")) {
      std::string four;
      if (!FourPartVersion(argument.substr(eq + 1), four)) {
        faults.AtOption(kOption, i, std::string(kOption) + " " + argument + ": " + name +
                                        " takes one to four numbers from 0 to 65535 (1.2.0.7)");
        continue;
      }
      value = name + "=" + four;
      if (name == "FileVersion") fileVersion = four;
      else productVersion = true;
    }
    std::string error;
    if (tarnpack::AddExeVersionArgument(&plan.version, value, &error) != TARN_OK)
      faults.AtOption(kOption, i, std::string(kOption) + ": " + error);
  }
  // A product is the version of its file unless told otherwise, not the
  // stub's own; a record already full of the user's strings keeps them.
  if (!fileVersion.empty() && !productVersion && plan.version.dwCount < EXE_VERSION_MAX_PAIRS)
    tarnpack::AddExeVersionString(&plan.version, "ProductVersion", fileVersion, nullptr);
}

// The output and the sources, as arguments, @FILE lists and a description.
void CheckOutputAndSources(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  if (o.arguments.empty()) {
    faults.Usage("no output archive given");
  } else {
    plan.output = o.arguments[0];
    if (plan.output == "-") faults.Usage("'-' is not taken as standard output: give a file name");
  }
  std::string error;
  std::vector<std::string> paths;
  if (!o.arguments.empty() && !ExpandSources({o.arguments.begin() + 1, o.arguments.end()}, paths, error))
    faults.Usage(error);
  plan.sources = o.describedSources;
  for (std::string& p : paths) plan.sources.push_back({std::move(p), std::nullopt, {}});
  if (plan.sources.empty() && error.empty()) faults.Usage("no files or folders to add");
}

// Each of the package's image options alone, so that each bad one is named
// at its own place; then all of them together.
void CheckImageOptions(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  using Words = tarn::image::PackageOptionWords;
  struct Field {
    const char* option;
    bool given;
    Words alone;
  };
  Words title, icon, elevation, exitCode, askSilent, wait;
  title.title = o.deploy.title;
  icon.icon = o.deploy.icon;
  elevation.elevation = o.deploy.elevation;
  exitCode.exitCode = o.deploy.exitCode;
  askSilent.askSilent = o.deploy.askSilent;
  wait.wait = o.deploy.wait;
  const Field fields[] = {{"--title", title.Any(), title},           {"--icon", icon.Any(), icon},
                          {"--elevation", elevation.Any(), elevation}, {"--exit-code", exitCode.Any(), exitCode},
                          {"--ask-silent", askSilent.Any(), askSilent}, {"--wait", wait.Any(), wait}};
  bool ok = true;
  for (const Field& f : fields) {
    if (!f.given) continue;
    std::string error;
    if (o.plain) {
      error = std::string(f.option) + " needs a package, not --plain";
    } else if (f.alone.icon.size() && !InputFileProblem(f.alone.icon).empty()) {
      error = "--icon " + f.alone.icon + ": " + InputFileProblem(f.alone.icon);
    } else {
      tarn::image::PackageImageOptions unused;
      if (tarn::image::MakePackageImageOptions(f.alone, &unused, &error)) continue;
    }
    if (f.alone.icon.empty()) faults.AtOption(f.option, error);
    else faults.AtFileOption(f.option, error);
    ok = false;
  }
  std::string error;
  if (ok && !o.plain && !tarn::image::MakePackageImageOptions(o.deploy, &plan.imageOptions, &error))
    faults.Usage(error);
}

// Options that exclude each other, and the package-only options.
void CheckCombinations(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  if (o.plain && !o.stub.empty()) faults.AtOption("--stub", "--stub and --plain exclude each other");
  if (o.plain && !o.versionStrings.empty())
    faults.AtOption("--version-string", 0, "--version-string needs a package, not --plain");
  if (!o.info.empty() && !o.ask.empty()) faults.AtOption("--ask", "give only one of --info and --ask");
  CheckImageOptions(o, plan, faults);
}

// --volume-size, --jobs, --level, --method and --records.
void CheckNumbersAndMethod(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  uint64_t n = 0;
  if (!o.volumeSize.empty()) {
    if (ParseCount(o.volumeSize, 1, 0xFFFFFFFFull, n)) plan.volumeSize = static_cast<uint32_t>(n);
    else faults.AtOption("--volume-size", "--volume-size needs a number of bytes from 1 to 4294967295, not '" +
                                              o.volumeSize + "'");
  }
  if (!o.jobs.empty()) {
    if (ParseCount(o.jobs, 1, 256, n)) plan.jobs = static_cast<int>(n);
    else faults.AtOption("--jobs", "--jobs needs a number from 1 to 256, not '" + o.jobs + "'");
  }
  const bool level = o.level == "standard" || o.level == "best";
  if (!level) faults.AtOption("--level", "--level is standard or best, not '" + o.level + "'");
  plan.solid = o.method == "lzma";
  const bool method = o.method == "tarn" || o.method == "deflate" || plan.solid;
  if (!method) faults.AtOption("--method", "--method is tarn, deflate or lzma, not '" + o.method + "'");
  if (plan.solid && !tarn_codec::LzmaEncoderAvailable())
    faults.AtOption("--method", "--method lzma needs a build with the LZMA encoder (tarnpack on Linux)");
  if (!o.solidSize.empty()) {
    if (!plan.solid) faults.AtOption("--solid-size", "--solid-size needs --method lzma");
    else if (ParseCount(o.solidSize, 0, 0xFFFFFFFFull, n)) plan.solidSize = n;
    else faults.AtOption("--solid-size", "--solid-size needs a number of bytes from 0 to 4294967295, not '" +
                                             o.solidSize + "'");
  }
  if (plan.solid && o.records == "full")
    faults.AtOption("--records", "--method lzma keeps compact records; --records full does not go with it");
  // The catalogue of an lzma archive is coded as deflate blocks at their best.
  if (level && method)
    plan.writer = tarn_codec::ChooseBlockWriter(
        o.method == "tarn" ? tarn_codec::BlockMethod::Tarn : tarn_codec::BlockMethod::Deflate,
        o.level == "best" || plan.solid ? tarn_codec::BlockLevel::Best : tarn_codec::BlockLevel::Standard);
  if (!o.records.empty() && o.records != "full" && o.records != "compact")
    faults.AtOption("--records", "--records is full or compact, not '" + o.records + "'");
  // Deflate packages need a reader of this version anyway; their records
  // then cost a few bytes a file instead of a few hundred.
  plan.compactRecords = o.records.empty() ? o.method != "tarn" : o.records == "compact";
}

// Each flag follows from an option alone, so the checks must have passed before. For example,
// --ask and --run for a package give AHF_ASK_QUESTION, AHF_RUN_APPLICATION and AHF_SELF_EXTRACTOR.
// As --info and --ask exclude each other, at most one of their flags is set, and it tells how the
// shared message is meant.
uint32_t HeaderFlags(const CreateOptions& o, uint32_t volumeSize) {
  uint32_t flags = 0;
  if (o.showOptions) flags |= AHF_SHOW_OPTIONS;
  if (o.cleanUp) flags |= AHF_CLEAN_UP;
  if (o.shellOpen) flags |= AHF_SHELL_OPEN;
  if (o.hideNames) flags |= AHF_HIDE_FILE_NAMES;
  if (o.overwriteAll) flags |= AHF_OVERWRITE_ALL;
  if (!o.info.empty()) flags |= AHF_SHOW_INFORMATION;
  if (!o.ask.empty()) flags |= AHF_ASK_QUESTION;
  if (!o.run.empty()) flags |= AHF_RUN_APPLICATION;
  if (!o.extractTo.empty()) flags |= AHF_EXTRACT_TO_FOLDER;
  if (!o.plain) {
    flags |= AHF_SELF_EXTRACTOR;
    if (volumeSize) flags |= AHF_SPANNED;
  }
  return flags;
}

// One text of the header in the package's code page, within its field.
void FillHeaderText(const char* option, const std::string& value, unsigned codePage, char* field, size_t size,
                    CreateFaults& faults) {
  std::string stored;
  if (!EncodeHeaderText(option, value, codePage, stored, faults)) return;
  if (!SetFieldText(field, size, stored))
    faults.AtOption(option, std::string(option) + " is longer than " + std::to_string(size - 1) + " characters");
}

// The header: its flags, and its texts in the package's code page.
void FillHeader(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  std::string error;
  bool codePage = true;
  if (!o.codepage.empty() && !ParseCodePageOption(o.codepage, &plan.codePage, &error)) {
    faults.AtOption("--codepage", error);
    codePage = false;
  }
  if (!ResolveReleaseTime(o.mtime, &plan.releaseTime, &error)) faults.AtOption("--mtime", error);
  ARCHIVE_HEADER& h = plan.header;
  std::memset(&h, 0, sizeof(h));
  h.dwFlags = HeaderFlags(o, plan.volumeSize);
  h.dwVolumeSize = plan.volumeSize;
  SetHeaderCodePage(h, static_cast<uint16_t>(plan.codePage));
  if (!codePage) return;  // the texts cannot be judged without it
  FillHeaderText("--run", o.run, plan.codePage, h.szAppName, sizeof(h.szAppName), faults);
  FillHeaderText("--params", o.params, plan.codePage, h.szAppParameters, sizeof(h.szAppParameters), faults);
  FillHeaderText("--extract-to", o.extractTo, plan.codePage, h.szExtractFolder, sizeof(h.szExtractFolder), faults);
  FillHeaderText(o.info.empty() ? "--ask" : "--info", o.info.empty() ? o.ask : o.info, plan.codePage, h.szMessage,
                 sizeof(h.szMessage), faults);
}

// The options, checked in the order their errors are reported.
void CheckOptions(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  CheckOutputAndSources(o, plan, faults);
  CheckCombinations(o, plan, faults);
  CheckNumbersAndMethod(o, plan, faults);
  if (!o.plain) AddVersionStrings(o, plan, faults);
  FillHeader(o, plan, faults);
}

// The output must not be a folder; its folder is made when it is missing
// (OutputFolder), unless a file stands in its way.
void CheckOutputPath(const std::string& output, CreateFaults& faults) {
  if (output.empty() || output == "-") return;
  const uint32_t attributes = fs::GetPathAttributes(output.c_str());
  if (attributes != fs::FS_INVALID_ATTRIBUTES && (attributes & fs::FS_ATTRIBUTE_DIRECTORY)) {
    faults.AtOutput(output + ": is a folder");
    return;
  }
  if (fs::IsPathSeparator(output.back())) {
    faults.AtOutput(output + ": is a folder name, not a file name");
    return;
  }
  for (std::string folder = ParentFolder(output); !folder.empty(); folder = ParentFolder(folder)) {
    const uint32_t folderAttributes = fs::GetPathAttributes(folder.c_str());
    if (folderAttributes == fs::FS_INVALID_ATTRIBUTES) continue;
    if (!(folderAttributes & fs::FS_ATTRIBUTE_DIRECTORY))
      faults.AtOutput(output + ": " + folder + " is a file, not a folder");
    return;
  }
}

void PrepareStub(const CreateOptions& o, Plan& plan, CreateFaults& faults) {
  std::string error;
  if (!o.stub.empty()) {
    if (const std::string problem = InputFileProblem(o.stub); !problem.empty()) {
      faults.AtFileOption("--stub", "cannot read the stub image " + o.stub + ": " + problem);
      return;
    }
    if (!LoadStubFile(o.stub, &plan.stub, &error)) {
      faults.AtFileOption("--stub", error);
      return;
    }
  } else if (!LoadBuiltInStub(&plan.stub)) {
    faults.Usage("the stub is not built into this tarnpack: give --stub FILE (or use --plain)");
    return;
  }
  if (!CheckStub(plan.stub, &error)) faults.AtFileOption("--stub", (o.stub.empty() ? "" : o.stub + ": ") + error);
}

// A fixed destination leaves less room than the temporary folder: the
// whole path of each file must fit Windows's 255 characters.
void CheckExtractFolderRoom(const std::string& folder, const std::vector<SourceFile>& files, CreateFaults& faults) {
  if (folder.empty()) return;
  for (const SourceFile& f : files) {
    const size_t length = folder.size() + 1 + f.entryName.size();
    if (length <= kEntryNameMax) continue;
    faults.Add(f.line, DisplayName(f.path) + ": entry name " + DisplayName(f.entryName) + " below --extract-to " +
                           folder + " makes a path of " + std::to_string(length) + " characters, over Windows's 255");
  }
}

// The size of each file as it stands now (0 when it cannot be opened).
std::vector<uint64_t> FileSizes(const std::vector<SourceFile>& files) {
  // Holds one size per file in the order of files, because CheckTotalSize hands them on beside the
  // list of paths. A file that cannot be opened gets a 0 and is not left out, or the sizes after
  // it would belong to the wrong paths.
  std::vector<uint64_t> sizes;
  for (const SourceFile& f : files) {
    SourceFacts facts;
    fs::FileHandle h = OpenSourceFile(f.path.c_str(), facts);
    if (h != fs::kInvalidFile) fs::CloseFileHandle(h);
    // The handle is closed by now; only its value is compared, to tell whether the opening worked.
    sizes.push_back(h != fs::kInvalidFile ? facts.qwSize : 0);
  }
  return sizes;
}

// Keeps the order of files; the size check and the pipeline both take the paths in that order.
std::vector<std::string> PathsOf(const std::vector<SourceFile>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const SourceFile& f : files) paths.push_back(f.path);
  return paths;
}

// False after saying which file takes the archive past its limit.
bool CheckTotalSize(const std::vector<SourceFile>& files, const ArchiveLimit& limit, bool compactRecords,
                    uint64_t* totalBytes) {
  const std::vector<uint64_t> sizes = FileSizes(files);
  *totalBytes = 0;
  // The sum also sets the full length of the progress bar, so it is handed back to Build.
  for (uint64_t size : sizes) *totalBytes += size;
  const std::string tooLarge = CheckInputSizes(PathsOf(files), sizes, limit, compactRecords);
  // An empty text means that everything fits.
  if (tooLarge.empty()) return true;
  Error(tooLarge);
  return false;
}

// Creates the archive (a package on the image of the stub with the version
// strings and image options) at the staged output's build path.
int OpenArchive(const Plan& plan, bool plain, const StagedOutput& staged, CTarnArchive& archive) {
  archive.SetCompactRecords(plan.compactRecords, plan.writer);
  archive.SetSolidGroups(plan.solid);
  archive.SetPackedIndex(plan.solid);  // version 1.3: the chain packed at the end
  ARCHIVE_HEADER header = plan.header;
  std::vector<uint8_t> image;
  if (!plain) {
    const tarn::Status built =
        MakePackageImage(plan.stub.bytes, plan.stub.size, plan.version, plan.imageOptions, &image);
    if (!built.IsOk()) {
      Error(plan.output + ": cannot create the package: " + built.Message());
      return EXIT_FAILED;
    }
  }
  const int result = archive.CreateArchive(staged.BuildPath().c_str(), &header, PackageImage{image.data(), image.size()});
  if (result == TARN_OK) return EXIT_OK;
  Error(plan.output + ": cannot create the " + (plain ? "archive: " : "package: ") +
        FailureText(archive.GetErrorText(), result));
  return EXIT_FAILED;
}

// A pipeline of block writers (all cores without --jobs) when more than one
// job runs or the method encodes (the other writers run only on the
// pipeline's workers); none otherwise.
std::unique_ptr<CBlockPipeline> StartPipeline(const Plan& plan, const std::vector<SourceFile>& files,
                                              CFilePackager& packager) {
  const int jobs = plan.jobs ? plan.jobs : AllCores();
  if (jobs <= 1 && !plan.writer.encode) return nullptr;
  auto pipeline = std::make_unique<CBlockPipeline>(jobs, 0, plan.writer);
  pipeline->Start(PathsOf(files));
  packager.SetBlockPipeline(pipeline.get());
  return pipeline;
}

// Adds every file in order; false after saying which one failed and why.
bool AddFiles(const Plan& plan, const std::vector<SourceFile>& files, const CommonOptions& common,
              const ArchiveLimit& limit, CTarnArchive& archive, CFilePackager& packager, ProgressBar& bar,
              PackagerProgress& progress) {
  for (const SourceFile& f : files) {
    // EncodeEntryNames has already turned the name into the package's code page, so it is decoded
    // again for display.
    if (common.verbose) std::printf("%s\n", DisplayName(DecodeFromPackage(f.entryName, plan.codePage)).c_str());
    progress.StartFile();
    const int result = packager.WriteFileToArchive(f.path.c_str(), f.entryName.c_str());
    if (result != TARN_OK) {
      // At the archive's size limit the limit is the news; else the packager's text names the file.
      const std::string atLimit = result == TARN_ERR_WRITE ? LimitFailure(archive.GetEndPosition(), limit) : "";
      // With the bar on, a line break comes first so that the message does not continue the bar's
      // line.
      std::fprintf(stderr, "%starnpack create: %s\n", bar.Enabled() ? "\n" : "",
                   DisplayName(atLimit.empty() ? FailureText(packager.GetErrorText(), result)
                                               : f.path + ": " + atLimit).c_str());
      // The first file that fails ends the whole run; the files after it are not tried.
      return false;
    }
    progress.FinishFile();
  }
  return true;
}

// The strongest settings that still pay on the corpus: preset 9 with its
// extreme search; lp/pb at their defaults (pb 0 changed the corpus by under
// 0.03%), lc chosen for each group by its content (solid_groups.h).
tarn_codec::LzmaEncoderSettings SolidEncoderSettings() {
  tarn_codec::LzmaEncoderSettings settings;
  settings.preset = 9;
  settings.extreme = true;
  settings.props.dictionary = tarn_codec::LZMA_DICTIONARY_LIMIT;
  return settings;
}

// Groups coded at once: as many as cores, but within a memory budget: each
// takes about twice its group (the files read, the stream made) and, with
// preset 9, some eleven times the dictionary for the match finder. The
// archive is the same for any number. Counted from the largest group, as a
// file past the size (or any with --solid-size 0) is a group of its own
// read whole.
int SolidJobs(int jobs, const std::vector<SolidGroupPlan>& groups) {
  constexpr uint64_t kBudget = 6ull << 30;
  uint64_t group = 1;
  for (const SolidGroupPlan& g : groups) group = std::max(group, g.bytes);
  const uint64_t dictionary = std::min<uint64_t>(group, tarn_codec::LZMA_DICTIONARY_LIMIT);
  const uint64_t each = 2 * group + 11 * dictionary;
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(static_cast<uint64_t>(jobs), kBudget / each)));
}

// Adds every file into solid groups; false after saying what failed.
bool AddSolidFiles(const Plan& plan, const std::vector<SourceFile>& files, const CommonOptions& common,
                   const ArchiveLimit& limit, CTarnArchive& archive, CFilePackager& packager, ProgressBar& bar,
                   PackagerProgress& progress) {
  // The licence, which the stub reads before it extracts anything, keeps
  // blocks of its own; it is the first file, so the order stays.
  std::vector<SourceFile> own, grouped;
  for (const SourceFile& f : files) (f.entryName == kLicenseEntry ? own : grouped).push_back(f);
  if (!AddFiles(plan, own, common, limit, archive, packager, bar, progress)) return false;
  std::vector<SolidFile> solid;
  const std::vector<uint64_t> sizes = FileSizes(grouped);
  for (size_t i = 0; i < grouped.size(); ++i) solid.push_back({grouped[i].path, grouped[i].entryName, sizes[i]});
  SolidWriteSettings settings;
  settings.groupSize = plan.solidSize;
  settings.jobs = SolidJobs(plan.jobs ? plan.jobs : AllCores(), PlanSolidGroups(sizes, plan.solidSize));
  settings.latestStoredTime = plan.releaseTime;
  settings.encoding.lzma = SolidEncoderSettings();
  SolidWriter writer(archive, settings);
  const int result = writer.Write(solid, [&](const SolidFile& f) {
    if (common.verbose) std::printf("%s\n", DisplayName(DecodeFromPackage(f.name, plan.codePage)).c_str());
    bar.Add(1, f.size);
  });
  if (result == TARN_OK) return true;
  const std::string atLimit = result == TARN_ERR_WRITE ? LimitFailure(archive.GetEndPosition(), limit) : "";
  std::fprintf(stderr, "%starnpack create: %s\n", bar.Enabled() ? "\n" : "",
               DisplayName(atLimit.empty() ? FailureText(writer.GetErrorText(), result) : atLimit).c_str());
  return false;
}

int Build(const Plan& plan, bool plain, const std::vector<SourceFile>& files, const CommonOptions& common) {
  const ArchiveLimit limit = LimitFor(!plain, plan.volumeSize != 0);
  uint64_t totalBytes = 0;
  if (!CheckTotalSize(files, limit, plan.compactRecords, &totalBytes)) return EXIT_FAILED;
  // Declared first, so that it goes after the staging folder in it.
  OutputFolder folder(plan.output);
  std::string error;
  if (!folder.Make(&error)) {
    Error(plan.output + ": " + error);
    return EXIT_FAILED;
  }
  StagedOutput staged(plan.output, !plain, plan.volumeSize != 0);
  if (!staged.Prepare(&error)) {
    Error(plan.output + ": " + error);
    return EXIT_FAILED;
  }
  CTarnArchive archive;
  if (int opened = OpenArchive(plan, plain, staged, archive); opened != EXIT_OK) return opened;

  CFilePackager packager(&archive);
  packager.SetLatestStoredTime(plan.releaseTime);
  std::unique_ptr<CBlockPipeline> pipeline = plan.solid ? nullptr : StartPipeline(plan, files, packager);
  ProgressBar bar("adding", files.size(), totalBytes, !common.quiet && !common.verbose);
  PackagerProgress progress(bar, packager);
  progress.Attach();
  const bool added = plan.solid ? AddSolidFiles(plan, files, common, limit, archive, packager, bar, progress)
                                : AddFiles(plan, files, common, limit, archive, packager, bar, progress);
  packager.SetBlockPipeline(nullptr);
  pipeline.reset();
  if (!added) {
    archive.Close();
    return EXIT_FAILED;
  }
  // Closing writes the entry catalogue of compact records, which may be
  // what reaches the size limit (the end stays known after closing).
  const int result = archive.Close();
  if (result != TARN_OK) {
    const std::string atLimit = result == TARN_ERR_WRITE ? LimitFailure(archive.GetEndPosition(), limit) : "";
    Error(plan.output + ": finishing the archive failed: " +
          (atLimit.empty() ? FailureText(archive.GetErrorText(), result) : atLimit));
    return EXIT_FAILED;
  }
  if (!staged.Commit(&error)) {
    Error(plan.output + ": " + error);
    return EXIT_FAILED;
  }
  folder.Keep();
  bar.Finish();
  return EXIT_OK;
}

// The files to add: the licence first, then every source walked (the
// output's own files left out), each checked as an entry.
void GatherFiles(const CreateOptions& o, const Plan& plan, const CommonOptions& common, SourceSet& set,
                 CreateFaults& faults) {
  WalkOptions walk;
  walk.followLinks = !o.noFollow;
  walk.excludes = o.excludes;
  if (!plan.output.empty())
    for (const std::string& path : StagedOutput::ExistingOutputFiles(plan.output, !o.plain, plan.volumeSize != 0))
      walk.outputPaths.push_back(fs::ResolvedPath(path.c_str()));
  if (!o.license.empty()) AddLicense(o.license, kLicenseEntry, o.places.LineOf("--license"), plan.sources, set, faults);
  if (plan.sources.empty() || !CollectSources(plan.sources, walk, set, common.quiet, faults, o.places)) return;
  CheckEntries(set.files, faults);
  CheckExtractFolderRoom(o.extractTo, set.files, faults);
  if (!o.run.empty()) CheckNamesEntry("--run", o.run, set.files, faults);
}

// Names are checked as the user wrote them (UTF-8) and stored in the
// package's code page; false after saying which one does not fit.
void EncodeEntryNames(unsigned codePage, std::vector<SourceFile>& files, CreateFaults& faults) {
  for (SourceFile& f : files) {
    std::string stored, why;
    if (!EncodeForPackage(f.entryName, codePage, &stored, &why)) {
      faults.Add(f.line, DisplayName(f.path) + ": the name " + why);
    } else if (stored.size() > kEntryNameMax) {
      faults.Add(f.line,
                 DisplayName(f.path) + ": entry name longer than 255 bytes in code page " + std::to_string(codePage));
    } else {
      f.entryName = stored;
    }
  }
}

}  // namespace

int RunCreate(int argc, char** argv) {
  CreateOptions o;
  std::unique_ptr<CommandLine> line;
  if (int parsed = ParseCreateCommandLine(argc, argv, Help, o, line); parsed >= 0) return parsed;
  const CommonOptions& common = line->Common();

  // Every fault is gathered before anything is written, so that one run
  // names them all.
  CreateFaults faults(o.places);
  for (const DescriptionFault& f : o.describedFaults) faults.Add(f.line, f.reason);
  Plan plan;
  CheckOptions(o, plan, faults);
  CheckOutputPath(plan.output, faults);
  if (!o.plain) PrepareStub(o, plan, faults);
  SourceSet set;
  GatherFiles(o, plan, common, set, faults);
  if (!faults.Any()) EncodeEntryNames(plan.codePage, set.files, faults);
  if (faults.Any()) return faults.Report();
  return Build(plan, o.plain, set.files, common);
}

namespace {
// Constructed during static initialisation, so the command is registered without any call that
// names it, provided this object file is linked into the program.
CommandRegistrar reg({kName, "build a package (or a plain archive) from files and folders", RunCreate, Help});
}  // namespace

}  // namespace tarnpack

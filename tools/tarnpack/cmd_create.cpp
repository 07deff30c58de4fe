// tarnpack create: builds a self-extracting package (or a plain archive)
// from files and folders.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/compression/block_writers.h"
#include "archive/result_codes.h"
#include "archive/structure/archive_header.h"
#include "archive/structure/header_code_page.h"
#include "archive/structure/tarn_archive.h"
#include "builder/exe_version_pairs.h"
#include "builder/package_image.h"
#include "packager/block_pipeline.h"
#include "packager/file_packager.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/create_limits.h"
#include "tools/tarnpack/file_tree.h"
#include "tools/tarnpack/packager_progress.h"
#include "tools/tarnpack/package_text.h"
#include "tools/tarnpack/progress_bar.h"
#include "tools/tarnpack/release_time.h"
#include "tools/tarnpack/stub_image.h"

namespace tarnpack {
namespace {

constexpr const char* kName = "create";
constexpr const char* kLicenseEntry = "korvane_eula.rtf";

struct CreateOptions {
  std::string output;
  bool plain = false;
  std::string stub;
  std::string run, params, extractTo, message, license;
  std::string codepage, mtime;
  uint32_t flags = 0;
  uint32_t volumeSize = 0;
  int jobs = 0;  // 0: not given (one thread for the standard coder, all cores for the others)
  std::string level = "standard", method = "tarn";
  std::vector<std::string> sources;
  EXE_VERSION_INFO version{};
  tarn::builder::PackageOptionWords deploy;
};

void Help(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack create OUT.exe [options] PATH...\n"
               "       tarnpack create OUT --plain [options] PATH...\n"
               "\n"
               "Builds a self-extracting package (or, with --plain, a plain archive) from\n"
               "files and folders (recursively). Entry names are relative to the parent\n"
               "of each PATH, in a stable sorted order.\n"
               "\n"
               "  --plain             a plain archive instead of a package\n"
               "  --stub FILE         build the package from the stub image FILE instead of\n"
               "                      the one built into tarnpack (%s)\n"
               "  --version-string NAME=VALUE\n"
               "                      a string of the package's version resource (up to %u;\n"
               "                      e.g. FileVersion=1.2.0.7 also sets the file version,\n"
               "                      ProductName, CompanyName, FileDescription,\n"
               "                      LegalCopyright); the stub's own strings are dropped\n"
               "  --run APP           application to run after extraction\n"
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
               "  --jobs N            compress on N threads (same archive whatever N)\n"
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
               "  --level L           standard (the default) or best (smaller, slower;\n"
               "                      tarn blocks of best are read by every reader)\n"
               "  --codepage N        store names and texts in ANSI code page N: 1252\n"
               "                      (default), 1250-1258, 932, 936 or 65001; a package\n"
               "                      shows them right on systems of that code page\n"
               "  --mtime TIME        store no time later than TIME (seconds since 1970\n"
               "                      or YYYY-MM-DD[THH:MM[:SS]], UTC); default: the\n"
               "                      SOURCE_DATE_EPOCH variable when set\n"
               "\n"
               "Exit status: 0 created, 2 failed (nothing is left behind).\n",
               HasBuiltInStub() ? "built in" : "not built into this tarnpack", EXE_VERSION_MAX_PAIRS,
               kLicenseEntry);
}

bool ParseNumber(const char* text, uint64_t max, uint64_t& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max || text[0] == '-') return false;
  value = v;
  return true;
}

bool CopyField(char* field, size_t width, const std::string& text) {
  if (text.size() >= width) return false;
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// The header settings of the options; false with the reason in error.
bool FillArchiveHeader(const CreateOptions& o, ARCHIVE_HEADER& header, std::string& error) {
  std::memset(&header, 0, sizeof(header));
  header.dwFlags = o.flags;
  if (!o.run.empty()) header.dwFlags |= AHF_RUN_APPLICATION;
  if (!o.extractTo.empty()) header.dwFlags |= AHF_EXTRACT_TO_FOLDER;
  if (!o.plain) {
    header.dwFlags |= AHF_SELF_EXTRACTOR;
    if (o.volumeSize) header.dwFlags |= AHF_SPANNED;
  }
  header.dwVolumeSize = o.volumeSize;
  if (!CopyField(header.szAppName, sizeof(header.szAppName), o.run)) error = "--run is longer than 255 characters";
  if (!CopyField(header.szAppParameters, sizeof(header.szAppParameters), o.params))
    error = "--params is longer than 255 characters";
  if (!CopyField(header.szExtractFolder, sizeof(header.szExtractFolder), o.extractTo))
    error = "--extract-to is longer than 255 characters";
  if (!CopyField(header.szMessage, sizeof(header.szMessage), o.message))
    error = "the message is longer than 1023 characters";
  return error.empty();
}

int ParseArguments(int argc, char** argv, CreateOptions& o) {
  auto value = [&](int& i, const char* option) -> const char* {
    if (i + 1 >= argc) return nullptr;
    (void)option;
    return argv[++i];
  };
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (endOfOptions || a[0] != '-' || std::strcmp(a, "-") == 0) {
      if (o.output.empty()) o.output = a;
      else o.sources.push_back(a);
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      endOfOptions = true;
      continue;
    }
    struct Flag { const char* name; uint32_t bit; };
    static const Flag kFlags[] = {{"--show-options", AHF_SHOW_OPTIONS}, {"--clean-up", AHF_CLEAN_UP},
                                  {"--shell-open", AHF_SHELL_OPEN},     {"--hide-names", AHF_HIDE_FILE_NAMES},
                                  {"--overwrite-all", AHF_OVERWRITE_ALL}};
    bool matched = false;
    for (const Flag& f : kFlags) {
      if (std::strcmp(a, f.name) == 0) {
        o.flags |= f.bit;
        matched = true;
      }
    }
    if (matched) continue;
    if (std::strcmp(a, "--plain") == 0) {
      o.plain = true;
      continue;
    }
    if (std::strcmp(a, "--wait") == 0) {
      o.deploy.wait = true;
      continue;
    }
    std::string* text = nullptr;
    if (std::strcmp(a, "--run") == 0) text = &o.run;
    else if (std::strcmp(a, "--params") == 0) text = &o.params;
    else if (std::strcmp(a, "--extract-to") == 0) text = &o.extractTo;
    else if (std::strcmp(a, "--license") == 0) text = &o.license;
    else if (std::strcmp(a, "--stub") == 0) text = &o.stub;
    else if (std::strcmp(a, "--title") == 0) text = &o.deploy.title;
    else if (std::strcmp(a, "--icon") == 0) text = &o.deploy.icon;
    else if (std::strcmp(a, "--elevation") == 0) text = &o.deploy.elevation;
    else if (std::strcmp(a, "--exit-code") == 0) text = &o.deploy.exitCode;
    else if (std::strcmp(a, "--ask-silent") == 0) text = &o.deploy.askSilent;
    else if (std::strcmp(a, "--level") == 0) text = &o.level;
    else if (std::strcmp(a, "--method") == 0) text = &o.method;
    else if (std::strcmp(a, "--codepage") == 0) text = &o.codepage;
    else if (std::strcmp(a, "--mtime") == 0) text = &o.mtime;
    else if (std::strcmp(a, "--version-string") == 0) {
      const char* v = value(i, a);
      if (!v) return UsageError(kName, "%s needs NAME=VALUE", a);
      std::string error;
      if (tarn::builder::AddExeVersionArgument(&o.version, v, &error) != TARN_OK)
        return UsageError(kName, "--version-string: %s", error.c_str());
      continue;
    }
    else if (std::strcmp(a, "--info") == 0 || std::strcmp(a, "--ask") == 0) {
      const uint32_t bit = a[2] == 'i' ? AHF_SHOW_INFORMATION : AHF_ASK_QUESTION;
      if (o.flags & (AHF_SHOW_INFORMATION | AHF_ASK_QUESTION))
        return UsageError(kName, "give only one of --info and --ask");
      o.flags |= bit;
      text = &o.message;
    }
    if (text) {
      const char* v = value(i, a);
      if (!v) return UsageError(kName, "%s needs a value", a);
      *text = v;
      continue;
    }
    if (std::strcmp(a, "--volume-size") == 0 || std::strcmp(a, "--jobs") == 0) {
      const char* v = value(i, a);
      uint64_t n = 0;
      const bool jobs = a[2] == 'j';
      if (!v || !ParseNumber(v, jobs ? 256 : 0xFFFFFFFFull, n) || n == 0)
        return UsageError(kName, "%s needs a number %s", a, jobs ? "from 1 to 256" : "of bytes from 1 to 4294967295");
      if (jobs) o.jobs = static_cast<int>(n);
      else o.volumeSize = static_cast<uint32_t>(n);
      continue;
    }
    return UsageError(kName, "unknown option '%s'", a);
  }
  if (o.output.empty()) return UsageError(kName, "no output archive given");
  if (o.sources.empty()) return UsageError(kName, "no files or folders to add");
  if (o.plain && !o.stub.empty()) return UsageError(kName, "--stub and --plain exclude each other");
  if (o.level != "standard" && o.level != "best") return UsageError(kName, "--level is standard or best, not '%s'", o.level.c_str());
  if (o.method != "tarn" && o.method != "deflate") return UsageError(kName, "--method is tarn or deflate, not '%s'", o.method.c_str());
  if (o.plain && o.version.dwCount) return UsageError(kName, "--version-string needs a package, not --plain");
  if (o.plain && o.deploy.Any())
    return UsageError(kName, "--wait, --exit-code, --ask-silent, --title, --icon and --elevation need a package, not --plain");
  return EXIT_OK;
}

// Removes the archive or package and any volume files it had begun: a plain
// archive's volumes follow its own name (data.arc, data.1, ...), a spanned
// package's body lies in setup.0, setup.1, ... beside setup.exe. Without
// volumes, files of those names are none of ours and stay.
void RemoveOutput(const std::string& path, bool package, bool volumes) {
  namespace fs = tarn::platform;
  fs::DeleteFilePath(path.c_str());
  if (!volumes) return;
  std::string base = path;
  if (package) {
    std::string directory, name, extension;
    CSpannedMedia::SplitVolumePath(path.c_str(), directory, name, extension);
    base = directory.empty() ? name + ".0" : fs::JoinDirectoryAndName(directory, name + ".0");
    if (!fs::IsExistingFile(base.c_str())) return;
    fs::DeleteFilePath(base.c_str());
  }
  for (uint32_t n = 1; n <= 0xFFFF; ++n) {
    const std::string volume = CSpannedMedia::VolumePath(base, static_cast<uint16_t>(n));
    if (!fs::IsExistingFile(volume.c_str())) break;
    fs::DeleteFilePath(volume.c_str());
  }
}

// What CreateArchive's result means for a package.
const char* PackageFailure(int result) {
  switch (result) {
    case TARN_ERR_STUB_RESOURCE: return "the stub image cannot be written";
    case TARN_ERR_SETUP:
      return "the stub's version resource cannot be replaced, or the container or volume files cannot be set up";
    default: return TarnResultText(result);
  }
}

// The header's texts in the package's code page; false after saying which
// one cannot be stored.
bool EncodeHeaderTexts(CreateOptions& o, unsigned codePage) {
  struct Text { const char* option; std::string* value; };
  const Text texts[] = {{"--run", &o.run}, {"--params", &o.params}, {"--extract-to", &o.extractTo},
                        {o.flags & AHF_ASK_QUESTION ? "--ask" : "--info", &o.message}};
  for (const Text& t : texts) {
    std::string stored, why;
    if (!EncodeForPackage(*t.value, codePage, &stored, &why)) {
      std::fprintf(stderr, "tarnpack create: %s '%s' %s\n", t.option, t.value->c_str(), why.c_str());
      return false;
    }
    *t.value = stored;
  }
  return true;
}

}  // namespace

int RunCreate(int argc, char** argv) {
  CreateOptions o;
  int parsed = ParseArguments(argc, argv, o);
  if (parsed != EXIT_OK) return parsed;

  ARCHIVE_HEADER header;
  std::string error;
  unsigned codePage = HEADER_CODE_PAGE_DEFAULT;
  uint64_t releaseTime = 0;
  if (!o.codepage.empty() && !ParseCodePageOption(o.codepage, &codePage, &error))
    return UsageError(kName, "%s", error.c_str());
  if (!ResolveReleaseTime(o.mtime, &releaseTime, &error)) return UsageError(kName, "%s", error.c_str());
  if (!EncodeHeaderTexts(o, codePage)) return EXIT_FAILED;
  if (!FillArchiveHeader(o, header, error)) return UsageError(kName, "%s", error.c_str());
  SetHeaderCodePage(header, static_cast<uint16_t>(codePage));

  // The library takes the stub from the application's resources; this
  // storage backs a --stub image until the package is closed.
  std::vector<uint8_t> stubImage;
  if (!o.plain) {
    if (!o.stub.empty()) {
      if (!ServeStubFile(o.stub, &stubImage, &error)) {
        std::fprintf(stderr, "tarnpack create: %s\n", error.c_str());
        return EXIT_FAILED;
      }
    } else if (!ServeBuiltInStub()) {
      return UsageError(kName, "the stub is not built into this tarnpack: give --stub FILE (or use --plain)");
    }
    if (!CheckServedStub(&error)) {
      std::fprintf(stderr, "tarnpack create: %s%s%s\n", o.stub.empty() ? "" : o.stub.c_str(),
                   o.stub.empty() ? "" : ": ", error.c_str());
      return EXIT_FAILED;
    }
  }

  std::vector<SourceFile> files;
  std::vector<WalkProblem> problems;
  if (!o.license.empty()) files.push_back({o.license, kLicenseEntry});
  for (const std::string& s : o.sources) WalkSources(s, files, problems);
  for (const WalkProblem& p : problems) std::fprintf(stderr, "tarnpack create: %s: %s\n", p.path.c_str(), p.reason.c_str());
  if (!problems.empty()) return EXIT_FAILED;
  for (SourceFile& f : files) {
    std::string stored, why;
    if (!EncodeForPackage(f.entryName, codePage, &stored, &why)) {
      std::fprintf(stderr, "tarnpack create: %s: the name %s\n", f.path.c_str(), why.c_str());
      return EXIT_FAILED;
    }
    f.entryName = stored;
  }
  for (const SourceFile& f : files) {
    if (f.entryName.size() > ENTRY_NAME_MAX) {
      std::fprintf(stderr, "tarnpack create: %s: entry name longer than %u characters\n", f.path.c_str(),
                   static_cast<unsigned>(ENTRY_NAME_MAX));
      return EXIT_FAILED;
    }
  }
  uint64_t totalBytes = 0;
  std::vector<uint64_t> sizes;
  for (const SourceFile& f : files) {
    tarn::platform::FileHandle h = tarn::platform::OpenFileHandle(
        f.path.c_str(), tarn::platform::FILE_ACCESS_READ, tarn::platform::FileCreation::OpenExisting,
        tarn::platform::FILE_SHARE_READ_ACCESS);
    uint64_t size = 0;
    if (h != tarn::platform::kInvalidFile) {
      tarn::platform::GetHandleSize(h, size);
      tarn::platform::CloseFileHandle(h);
    }
    totalBytes += size;
    sizes.push_back(size);
  }
  const ArchiveLimit limit = LimitFor(!o.plain, o.volumeSize != 0);
  {
    std::vector<std::string> paths;
    for (const SourceFile& f : files) paths.push_back(f.path);
    const std::string tooLarge = CheckInputSizes(paths, sizes, limit);
    if (!tooLarge.empty()) {
      std::fprintf(stderr, "tarnpack create: %s\n", tooLarge.c_str());
      return EXIT_FAILED;
    }
  }

  tarn::builder::PackageImageOptions imageOptions;
  if (!tarn::builder::MakePackageImageOptions(o.deploy, &imageOptions, &error))
    return UsageError(kName, "%s", error.c_str());

  CTarnArchive archive;
  archive.SetPackageImageOptions(imageOptions);
  int result = o.plain ? TARN_OK : archive.SetExeVersionInformation(&o.version);
  if (result == TARN_OK) result = archive.CreateArchive(o.output.c_str(), &header);
  if (result != TARN_OK) {
    std::fprintf(stderr, "tarnpack create: %s: cannot create the %s: %s\n", o.output.c_str(),
                 o.plain ? "archive" : "package",
                 o.plain                               ? TarnResultText(result)
                 : !archive.GetImageError().empty() ? archive.GetImageError().c_str()
                                                       : PackageFailure(result));
    RemoveOutput(o.output, !o.plain, o.volumeSize != 0);
    return EXIT_FAILED;
  }

  std::unique_ptr<CBlockPipeline> pipeline;
  CFilePackager packager(&archive);
  const tarn_codec::BlockWriter writer = tarn_codec::ChooseBlockWriter(
      o.method == "deflate" ? tarn_codec::BlockMethod::Deflate : tarn_codec::BlockMethod::Tarn,
      o.level == "best" ? tarn_codec::BlockLevel::Best : tarn_codec::BlockLevel::Standard);
  // The other writers run only on the pipeline's workers.
  const int jobs = o.jobs ? o.jobs : writer.encode ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
  packager.SetLatestStoredTime(releaseTime);
  if (jobs > 1 || writer.encode) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const SourceFile& f : files) paths.push_back(f.path);
    pipeline = std::make_unique<CBlockPipeline>(jobs, 0, writer);
    pipeline->Start(paths);
    packager.SetBlockPipeline(pipeline.get());
  }

  ProgressBar bar("adding", files.size(), totalBytes);
  PackagerProgress progress(bar, packager);
  progress.Attach();

  for (const SourceFile& f : files) {
    // The file's first step reports its whole length as remaining.
    progress.StartFile();
    result = packager.WriteFileToArchive(f.path.c_str(), f.entryName.c_str());
    if (result != TARN_OK) {
      const std::string atLimit = result == TARN_ERR_WRITE ? LimitFailure(archive.GetEndPosition(), limit) : "";
      if (result == TARN_ERR_SOURCE_OPEN || result == TARN_ERR_READ)
        std::fprintf(stderr, "\ntarnpack create: %s: cannot read the file (%s)\n", f.path.c_str(), TarnResultText(result));
      else if (!atLimit.empty())
        std::fprintf(stderr, "\ntarnpack create: %s: %s\n", f.path.c_str(), atLimit.c_str());
      else
        std::fprintf(stderr, "\ntarnpack create: %s: %s\n", f.path.c_str(), TarnResultText(result));
      packager.SetBlockPipeline(nullptr);
      pipeline.reset();
      archive.Close();
      RemoveOutput(o.output, !o.plain, o.volumeSize != 0);
      return EXIT_FAILED;
    }
    progress.FinishFile();
  }
  packager.SetBlockPipeline(nullptr);
  pipeline.reset();
  result = archive.Close();
  if (result != TARN_OK) {
    std::fprintf(stderr, "tarnpack create: %s: finishing the archive failed: %s\n", o.output.c_str(),
                 TarnResultText(result));
    RemoveOutput(o.output, !o.plain, o.volumeSize != 0);
    return EXIT_FAILED;
  }
  bar.Finish();
  return EXIT_OK;
}

namespace {
CommandRegistrar reg({kName, "build a package (or a plain archive) from files and folders", RunCreate, Help});
}  // namespace

}  // namespace tarnpack

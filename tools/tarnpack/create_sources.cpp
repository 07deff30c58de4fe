/*
 * Turns the source arguments of create into the list of files to store and checks their entry
 * names. ExpandSources replaces @ lists by their lines, CollectSources walks the resulting roots,
 * and AddLicense puts the licence into the same SourceSet. CheckEntries and CheckNamesEntry then
 * work on the finished list. Names are compared through EntryKey throughout, so that spellings
 * which mean the same entry meet.
 */
#include "tools/tarnpack/create_sources.h"

#include <cstdio>
#include <map>

#include "image/pe/pe_file.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "support/entry_name_rules.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/name_pattern.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

// kind is a prefix such as "warning: " or an option name, and may be empty. An empty text also
// drops the colon.
void Message(const char* kind, const std::string& path, const std::string& text) {
  std::fprintf(stderr, "tarnpack create: %s%s%s\n", kind, DisplayName(path).c_str(),
               text.empty() ? "" : (": " + text).c_str());
}

// Splits at backslashes only: docs\a.txt gives a.txt, and a key without one comes back whole.
std::string LastPart(const std::string& key) {
  const size_t cut = key.find_last_of('\\');
  return cut == std::string::npos ? key : key.substr(cut + 1);
}

// Why a path cannot be read as a file, in the words a user expects.
std::string FileProblem(const std::string& path) {
  // An empty answer means that the path exists and is no folder; reading it can still fail, so
  // callers that read it check that too.
  const uint32_t attributes = fs::GetPathAttributes(path.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES) return "no such file";
  if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) return "is a folder";
  return {};
}

}  // namespace

bool ExpandSources(const std::vector<std::string>& arguments, std::vector<std::string>& sources, std::string& error) {
  for (const std::string& a : arguments) {
    if (a == "-") {
      error = "'-' is not taken as standard input: give file or folder names (./- for a file named -)";
      return false;
    }
    // A lone @ is too short to name a list and is taken as an ordinary source, as is an empty
    // argument.
    if (a.size() < 2 || a[0] != '@') {
      sources.push_back(a);
      continue;
    }
    const std::string list = a.substr(1);
    std::vector<uint8_t> bytes;
    const std::string problem = FileProblem(list);
    // The problem is looked up first, so a missing list or a folder is named as such and the read
    // is not tried.
    if (!problem.empty() || !tarn::pe::ReadWholeFile(list.c_str(), &bytes)) {
      error = "@" + list + ": " + (problem.empty() ? "cannot be read" : problem);
      return false;
    }
    std::string line;
    // Ends a last line that lacks its newline, which the loop would otherwise drop. If the file
    // already ended in one, this just makes an empty line, which is skipped.
    bytes.push_back('\n');
    for (uint8_t b : bytes) {
      if (b != '\n') {
        line += static_cast<char>(b);
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Lines are added as they stand, so a line starting with @ is a file name and not a further
      // list. "a\r\nb" yields a and b.
      if (!line.empty()) sources.push_back(line);
      line.clear();
    }
  }
  return true;
}

bool AddLicense(const std::string& path, const char* entryName, const std::vector<SourceRoot>& sources,
                SourceSet& set) {
  const std::string problem = FileProblem(path);
  if (problem.empty()) {
    // The licence is stored under the fixed entryName, whatever its own file is called.
    set.files.push_back({path, entryName});
    return true;
  }
  std::string hint;
  // A licence meant to come from the sources: name the source files it may be.
  WalkOptions quiet;
  WalkResult walked;
  // This walk serves the hint alone: it uses default options, not the user's excludes, and its own
  // problems are not reported.
  for (const SourceRoot& s : sources) WalkSources(s, quiet, walked);
  // Only the last part is compared, so a missing license.txt brings up docs\license.txt from the
  // sources.
  const std::string wanted = LastPart(EntryKey(path));
  for (const SourceFile& f : walked.files)
    if (LastPart(EntryKey(f.entryName)) == wanted) hint += (hint.empty() ? "; did you mean " : " or ") + f.path;
  Message("--license ", path, problem + (hint.empty() ? "" : hint + "?"));
  return false;
}

bool CollectSources(const std::vector<SourceRoot>& sources, const WalkOptions& options, SourceSet& set, bool quiet) {
  WalkResult walked;
  for (const SourceRoot& s : sources) WalkSources(s, options, walked);
  // quiet drops the warnings, but the problems below are printed regardless.
  if (!quiet) {
    for (const WalkProblem& p : walked.skipped) Message("warning: ", p.path, p.reason);
    for (const std::string& name : walked.emptyFolders)
      Message("warning: empty folder not stored: ", name,
              "an archive holds files only, and the stub creates a folder only for the files in it");
  }
  for (const WalkProblem& p : walked.problems) Message("", p.path, p.reason);
  // Tested after all problems are printed, so the user sees them together, and before set receives
  // any file from the walk.
  if (!walked.problems.empty()) return false;
  for (SourceFile& f : walked.files) set.files.push_back(std::move(f));
  if (set.files.empty()) {
    std::fprintf(stderr, "tarnpack create: no files to add (the sources hold no files%s)\n",
                 options.excludes.empty() ? "" : " that --exclude leaves");
    return false;
  }
  return true;
}

// Goes through the whole list and reports each bad or repeated name before returning false.
bool CheckEntries(const std::vector<SourceFile>& files) {
  bool ok = true;
  // The pointers refer to elements of files, which is not changed while the map lives.
  std::map<std::string, const SourceFile*> seen;
  for (const SourceFile& f : files) {
    if (const char* problem = EntryNameProblem(f.entryName.c_str(), EntryNameUse::Create)) {
      Message("", f.path, "entry name " + DisplayName(f.entryName) + " " + problem);
      ok = false;
      continue;
    }
    // emplace keeps the first file under a key, so a third duplicate is also reported against the
    // first. Docs\A.txt and docs\a.txt collide, and the message then shows the other spelling too.
    auto [it, added] = seen.emplace(EntryKey(f.entryName), &f);
    if (!added) {
      Message("", f.path,
              "entry name " + DisplayName(f.entryName) + " is already taken by " + DisplayName(it->second->path) +
                  (it->second->entryName == f.entryName ? "" : " (as " + DisplayName(it->second->entryName) +
                                                                   "; Windows ignores case)"));
      ok = false;
    }
  }
  return ok;
}

// For an option whose value must be the name of a stored entry, with option used just for the
// message. The full key has to match.
bool CheckNamesEntry(const char* option, const std::string& value, const std::vector<SourceFile>& files) {
  const std::string key = EntryKey(value);
  for (const SourceFile& f : files)
    if (EntryKey(f.entryName) == key) return true;
  std::string hint;
  const std::string last = LastPart(key);
  // A match on the last part alone is no success, only a suggestion: app.exe given for bin\app.exe
  // fails with that entry named in the hint.
  for (const SourceFile& f : files)
    if (LastPart(EntryKey(f.entryName)) == last) hint += (hint.empty() ? "; did you mean " : " or ") + f.entryName;
  std::fprintf(stderr, "tarnpack create: %s %s names no stored entry%s%s\n", option, DisplayName(value).c_str(),
               DisplayName(hint).c_str(), hint.empty() ? " (give the entry name, as tarnpack list shows it)" : "?");
  return false;
}

}  // namespace tarnpack

/*
 * Builds the list of files for a new archive and checks it before anything is written.
 * ExpandSources turns arguments into paths, CollectSources walks the sources into a SourceSet, and
 * AddLicense puts the licence in the same set. CheckEntries and CheckNamesEntry then work on the
 * finished list, comparing names by EntryKey. Apart from ExpandSources, which returns its error as
 * text, failures go to CreateFaults, so one run can report several.
 */
#include "tools/tarnpack/create_sources.h"

#include <cstdio>
#include <map>

#include "support/entry_name_rules.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/input_file.h"
#include "tools/tarnpack/name_pattern.h"
#include "tools/tarnpack/name_suggestions.h"

namespace tarnpack {
namespace {

// A list of sources is a text file; far larger ones are a mistake.
constexpr uint64_t kSourceListMaxBytes = 256ull * 1024 * 1024;

void Warning(const std::string& path, const std::string& text) {
  // The joined string is a temporary that lives until the call ends, so its c_str() stays valid
  // while fprintf reads it.
  std::fprintf(stderr, "tarnpack create: warning: %s%s\n", DisplayName(path).c_str(),
               text.empty() ? "" : (": " + text).c_str());
}

// Expects a key from EntryKey, since it cuts at backslashes only: "docs\a.txt" gives "a.txt", and
// a key without a backslash comes back whole.
std::string LastPart(const std::string& key) {
  const size_t cut = key.find_last_of('\\');
  return cut == std::string::npos ? key : key.substr(cut + 1);
}

// " or " between the names, as a question.
std::string DidYouMean(const std::vector<std::string>& names) {
  // Names a and b give "; did you mean a or b?". No names give an empty string, so callers can
  // append the result unconditionally.
  std::string hint;
  for (const std::string& n : names) hint += (hint.empty() ? "; did you mean " : " or ") + n;
  return hint.empty() ? hint : hint + "?";
}

}  // namespace

bool ExpandSources(const std::vector<std::string>& arguments, std::vector<std::string>& sources, std::string& error) {
  for (const std::string& a : arguments) {
    if (a == "-") {
      error = "'-' is not taken as standard input: give file or folder names (./- for a file named -)";
      return false;
    }
    // A lone "@" is taken as an ordinary source name, as it names no list.
    if (a.size() < 2 || a[0] != '@') {
      sources.push_back(a);
      continue;
    }
    const std::string list = a.substr(1);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadInputFile(list, kSourceListMaxBytes, bytes, why)) {
      error = "@" + list + ": " + why;
      return false;
    }
    std::string line;
    // The added newline ends a last line that has none; if the file already ends in one, it only
    // makes a blank line, which is skipped.
    bytes.push_back('\n');
    for (uint8_t b : bytes) {
      if (b != '\n') {
        line += static_cast<char>(b);
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Paths from a list are stored as they are, so a listed line that starts with @ is not
      // expanded again.
      if (!line.empty()) sources.push_back(line);
      line.clear();
    }
  }
  return true;
}

bool AddLicense(const std::string& path, const char* entryName, uint32_t line, const std::vector<SourceRoot>& sources,
                SourceSet& set, CreateFaults& faults) {
  const std::string problem = InputFileProblem(path);
  if (problem.empty()) {
    set.files.push_back({path, entryName, line});
    return true;
  }
  // A licence meant to come from the sources: name the source files it may be.
  WalkOptions quiet;
  // This walk serves only the hint: it uses default options rather than the user's, and the
  // problems it meets are not reported here.
  WalkResult walked;
  for (const SourceRoot& s : sources) WalkSources(s, quiet, walked);
  const std::string wanted = LastPart(EntryKey(path));
  std::vector<std::string> alike;
  for (const SourceFile& f : walked.files)
    if (LastPart(EntryKey(f.entryName)) == wanted) alike.push_back(f.path);
  faults.AtFileOption("--license", "--license " + DisplayName(path) + ": " + problem + DidYouMean(alike));
  return false;
}

bool CollectSources(const std::vector<SourceRoot>& sources, const WalkOptions& options, SourceSet& set, bool quiet,
                    CreateFaults& faults, const OptionPlaces& places) {
  bool ok = true;
  size_t files = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    // A fresh result for each source lets its problems and files be tied to that source's line.
    WalkResult walked;
    WalkSources(sources[i], options, walked);
    const uint32_t line = i < places.sourceLines.size() ? places.sourceLines[i] : 0;
    if (!quiet) {
      for (const WalkProblem& p : walked.skipped) Warning(p.path, p.reason);
      for (const std::string& name : walked.emptyFolders)
        Warning("empty folder not stored: " + name,
                "an archive holds files only, and the stub creates a folder only for the files in it");
    }
    for (const WalkProblem& p : walked.problems) faults.Add(line, DisplayName(p.path) + ": " + p.reason);
    ok = ok && walked.problems.empty();
    files += walked.files.size();
    for (SourceFile& f : walked.files) {
      f.line = line;
      set.files.push_back(std::move(f));
    }
  }
  // Counts the files of this walk and not set.files, which may already hold the licence. After a
  // walk problem the message is left out, as a fault has already been recorded.
  if (ok && files == 0) {
    faults.Add(0, std::string("no files to add (the sources hold no files") +
                      (options.excludes.empty() ? "" : " that --exclude leaves") + ")");
    return false;
  }
  return ok;
}

bool CheckEntries(const std::vector<SourceFile>& files, CreateFaults& faults) {
  bool ok = true;
  std::map<std::string, const SourceFile*> seen;
  for (const SourceFile& f : files) {
    if (const char* problem = EntryNameProblem(f.entryName.c_str(), EntryNameUse::Create)) {
      faults.Add(f.line, DisplayName(f.path) + ": entry name " + DisplayName(f.entryName) + " " + problem);
      ok = false;
      // A refused name is not entered in seen, so it cannot cause a duplicate fault as well.
      continue;
    }
    // The map keeps the first file under each key, so a third file of the same name is reported
    // against the first, not the second. It stores pointers into files, which must not change
    // during the loop.
    auto [it, added] = seen.emplace(EntryKey(f.entryName), &f);
    if (!added) {
      faults.Add(f.line, DisplayName(f.path) + ": entry name " + DisplayName(f.entryName) + " is already taken by " +
                             DisplayName(it->second->path) +
                             (it->second->entryName == f.entryName
                                  ? ""
                                  : " (as " + DisplayName(it->second->entryName) + "; Windows ignores case)"));
      ok = false;
    }
  }
  return ok;
}

bool CheckNamesEntry(const char* option, const std::string& value, const std::vector<SourceFile>& files,
                     CreateFaults& faults) {
  const std::string key = EntryKey(value);
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const SourceFile& f : files) {
    if (EntryKey(f.entryName) == key) return true;
    // Names are collected while searching, so the list is complete for the suggestions when no
    // entry matches.
    names.push_back(f.entryName);
  }
  const std::string hint = DidYouMean(CloseNames(value, names));
  faults.AtOption(option, std::string(option) + " " + DisplayName(value) + " names no stored entry" +
                              (hint.empty() ? " (give the entry name, as tarnpack list shows it)" : DisplayName(hint)));
  return false;
}

}  // namespace tarnpack

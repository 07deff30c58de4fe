#pragma once
// The few file-system questions and actions of the job, in one place.
#include <string>

namespace sfx_worker_files {

enum class PathKind { Missing, File, ReadOnlyFile, Folder };

// What is at path now.
PathKind KindOf(const std::string& path);

// Clears the attributes of a file (read-only included) and deletes it.
bool MakeNormalAndDelete(const std::string& path);

// path in one case, as the system's comparison of file names sees it: two
// spellings of one file give the same text.
std::string FoldedPath(const std::string& path);

// Removes an empty folder.
bool RemoveEmptyFolder(const std::string& path);

// True when both name the same folder (case and one trailing separator
// aside); false when either is empty.
bool SameFolder(std::string a, std::string b);

}  // namespace sfx_worker_files

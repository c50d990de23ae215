// The paths a user gives, as files: a folder stands for the regular files in
// it, sorted by name, hidden ones (".DS_Store", a copy's "._E01.txt") left
// out. Every front-end lists folders through here, so all agree on what a
// folder holds. Safe to call from several threads.
#pragma once

#include <string>
#include <vector>

namespace cv {

// The files of `paths`, each folder replaced by its files; other paths as
// they are (a missing file is for its reader to report).
std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths);

// Whether `path` names a folder (following links).
bool IsFolder(const std::string& path);

}  // namespace cv

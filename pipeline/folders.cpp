#include "pipeline/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace cv {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    if (p == "-" || !IsFolder(p)) {
      files.push_back(p);
      continue;
    }
    std::vector<std::string> inside;
    if (DIR* dir = ::opendir(p.c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n.empty() || n[0] == '.') continue;
        const std::string full = p + (p.back() == '/' ? "" : "/") + n;
        struct stat fs {};
        if (::stat(full.c_str(), &fs) == 0 && S_ISREG(fs.st_mode)) inside.push_back(full);
      }
      ::closedir(dir);
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

}  // namespace cv

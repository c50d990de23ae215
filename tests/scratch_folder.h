// A folder of its own for the files a test writes, removed after.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cv::test {

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/cvplot-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // Writes `text` to `name` in the folder; its path.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return file;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace cv::test

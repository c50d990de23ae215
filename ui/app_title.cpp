/*
 * Cuts a program path down to a caption, dropping the folder first so that a dot in a folder name
 * cannot end the title early.
 */
#include "ui/app_title.h"

namespace cv {

std::string ApplicationTitle(std::string_view path) {
  if (auto slash = path.find_last_of('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  if (auto dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  std::string title(path);
  for (size_t i = 1; i < title.size(); ++i)
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  return title;
}

}  // namespace cv

/*
 * Walks files and folders for the spectra commands, turning exceptions into messages and a status,
 * and splits per-item work over threads.
 */
#include "cli/spectra_files.h"

#include <algorithm>
#include <thread>

#include "measured/text_lines.h"
#include "pipeline/folders.h"
#include "runtime/exceptions.h"

namespace cv {

int ForEachSpectraFile(const std::vector<std::string>& paths, std::ostream& err,
                       const std::function<void(const std::string&)>& read) {
  int status = 0;
  for (const std::string& path : paths) {
    const bool folder = path != "-" && IsFolder(path);
    const std::vector<std::string> inside =
        folder ? ExpandFolders({path}) : std::vector<std::string>{path};
    if (folder && inside.empty()) {
      err << "cvsweep: " << ControlEscaped(path) << ": no file in the folder\n";
      status = 1;
      continue;
    }
    // Counts the files whose `read` returned; one that throws after printing something is not
    // counted.
    size_t read_ok = 0;
    for (const std::string& file : inside) {
      try {
        read(file);
        ++read_ok;
      } catch (const Exception& e) {
        // Inside a folder an EInOutError leaves the status at 0; the same file named directly, or
        // another kind of exception, sets it to 1.
        const bool passed = folder && dynamic_cast<const EInOutError*>(&e);
        err << "cvsweep: " << (passed ? "passed over " : "") << ControlEscaped(e.Message()) << '\n';
        if (!passed) status = 1;
      }
    }
    if (folder && read_ok == 0) {
      err << "cvsweep: " << ControlEscaped(path) << ": no file in the folder holds a spectrum\n";
      status = 1;
    }
  }
  return status;
}

// Thread t takes items t, t + threads, and so on. With n = 45 and per_thread = 20, 45 / 20 + 1
// allows three threads, the first taking 0, 3, 6. `per_thread` must not be 0;
// hardware_concurrency() may be, hence the max.
void ShareOut(size_t n, size_t per_thread, const std::function<void(size_t)>& work) {
  const auto run = [&](size_t first, size_t step) {
    for (size_t i = first; i < n; i += step) work(i);
  };
  const size_t threads =
      std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, n / per_thread + 1});
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(run, t, threads);
  // The calling thread does share 0, so small jobs start no helper.
  run(0, threads);
  for (std::thread& h : helpers) h.join();
}

}  // namespace cv

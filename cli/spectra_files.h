// What spectra, kk and drt share: the walk over files and folders of spectra,
// and the sharing out of per-spectrum work over a few threads.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace cv {

// Runs `read` on each file of `paths`, a folder standing for the regular
// files in it. A file that cannot be read is reported and the others go on;
// a folder's file that holds no spectrum (a LICENSE, a README) is passed over
// with a word, as admittance does, and a folder with none at all is an
// error. 1 where anything failed, else 0. Writes `err` from the calling thread only.
int ForEachSpectraFile(const std::vector<std::string>& paths, std::ostream& err,
                       const std::function<void(const std::string&)>& read);

// Calls `work(i)` for each i below `n`, on up to four threads: one more for
// each `per_thread` items. `work` must be safe to call concurrently for
// different i (each writes only its own result).
void ShareOut(size_t n, size_t per_thread, const std::function<void(size_t)>& work);

}  // namespace cv

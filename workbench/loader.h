// Reading measured files off the GUI thread through the pipeline's one entry
// (ReadCurves, ReadCombined), as cvsweep and Python read them: one result per
// file as it is read, a cancel that stops the read in progress, and the
// window stays live. Load and Cancel are for the GUI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "measured/measured_data.h"
#include "measured/spectrum.h"
#include "pipeline/analysis_request.h"

namespace cv {

struct LoadedFile {
  QString path;                       // for a combined data set, its name
  QStringList sources;                // the files of a combined data set
  std::vector<MeasuredCurve> curves;  // empty when the file could not be read
  QString error;                      // the reader's message, naming file and line
  // A file of a folder that holds no data (a licence, notes): passed over
  // with `error` as the note, as cvsweep passes it over.
  bool passed_over = false;
  // Spectra at no potential instead of C-V curves: C-f curves, for admittance.
  std::vector<Spectrum> cf_spectra;
  // Impedance spectra at a potential that make no C-V curve of their own
  // (one spectrum per file): for the spectra window.
  std::vector<Spectrum> spectra;
  // What the caller's preparation added on the worker (fits, for one).
  std::shared_ptr<void> prepared;
};

// One file to read, and whether it came from a folder the user named.
struct LoadPath {
  QString path;
  bool in_folder = false;
};

// How the workbench reads: the request (its read stage; the scale is left as
// measured, the window puts curves on theirs), and with a circuit the curves
// at each frequency after the C_eff curves, to be set side by side.
struct LoadRequest {
  AnalysisRequest request;
  bool each_frequency_too = false;
};

// The curves of one file (a folder's or a named one) as the request reads
// them; a file of spectra that makes no C-V curve gives its spectra instead
// (at no potential: cf_spectra). Throws Exception. Safe to call from several
// threads.
void ReadInto(LoadedFile& file, const std::string& path, const LoadRequest& how);

class Loader : public QObject {
  Q_OBJECT
 public:
  explicit Loader(QObject* parent = nullptr);
  // Cancels and waits for the worker.
  ~Loader() override;

  // Reads `paths` in order on a worker thread, where `prepare` (if any) then
  // works on each file read; a call while busy queues them.
  void Load(const std::vector<LoadPath>& paths, const LoadRequest& how,
            std::function<void(LoadedFile&)> prepare = {});
  // Reads the spectra of all `paths` as one data set named `name`, after
  // the files queued before it.
  void LoadCombined(const QStringList& paths, const QString& name, const LoadRequest& how,
                    std::function<void(LoadedFile&)> prepare);
  // Stops the read in progress and drops the files not yet read.
  void Cancel();
  bool Busy() const { return busy_; }

 signals:
  void fileLoaded(std::shared_ptr<LoadedFile> file);
  // The last queued file is done (or the loading was cancelled).
  void idle();

 private:
  void StartNext();

  struct Job {
    LoadPath path;
    LoadRequest how;
    std::function<void(LoadedFile&)> prepare;
    QStringList combined;  // the files of one data set, `path` its name
  };
  std::vector<Job> queue_;
  bool busy_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace cv

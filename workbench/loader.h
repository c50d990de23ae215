// Reading measured files off the GUI thread: one result per file as it is
// read, a cancel that stops the read in progress, and the window stays live.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fitting/spectra_curves.h"
#include "measured/measured_data.h"

namespace cv {

struct LoadedFile {
  QString path;                       // for a combined data set, its name
  QStringList sources;                // the files of a combined data set
  std::vector<MeasuredCurve> curves;  // empty when the file could not be read
  QString error;                      // the reader's message, naming file and line
  // Spectra at no potential instead of C-V curves: C-f curves, for admittance.
  std::vector<Spectrum> cf_spectra;
  // What the caller's preparation added on the worker (fits, for one).
  std::shared_ptr<void> prepared;
};

class Loader : public QObject {
  Q_OBJECT
 public:
  explicit Loader(QObject* parent = nullptr);
  // Cancels and waits for the worker.
  ~Loader() override;

  // Reads `paths` in order on a worker thread, where `prepare` (if any) then
  // works on each file read; a call while busy queues them. With `spectra`,
  // each file's impedance spectra become its curves that way.
  void Load(const QStringList& paths, const ReadOptions& options,
            std::function<void(LoadedFile&)> prepare = {},
            std::optional<SpectraToCurves> spectra = std::nullopt);
  // Reads the spectra of all `paths` as one data set named `name`, its
  // curves made by `spectra`, after the files queued before it.
  void LoadCombined(const QStringList& paths, const QString& name, const ReadOptions& options,
                    std::function<void(LoadedFile&)> prepare, const SpectraToCurves& spectra);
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
    QString path;
    ReadOptions options;
    std::function<void(LoadedFile&)> prepare;
    std::optional<SpectraToCurves> spectra;
    QStringList combined;  // the files of one data set, `path` its name
  };
  std::vector<Job> queue_;
  bool busy_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace cv

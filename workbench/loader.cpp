#include "workbench/loader.h"

#include <QMetaObject>
#include <QPointer>
#include <thread>

#include "charts/local_path.h"
#include "runtime/exceptions.h"

namespace cv {

// One thread at a time reads one file.
class Loader::Worker {
 public:
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

Loader::Loader(QObject* parent) : QObject(parent), worker_(std::make_unique<Worker>()) {}

Loader::~Loader() {
  queue_.clear();
  if (cancel_) cancel_->store(true);
  worker_.reset();  // joins
}

void Loader::Load(const QStringList& paths, const ReadOptions& options,
                  std::function<void(LoadedFile&)> prepare,
                  std::optional<SpectraToCurves> spectra) {
  for (const QString& p : paths) queue_.push_back({p, options, prepare, spectra, {}});
  if (!busy_) StartNext();
}

void Loader::LoadCombined(const QStringList& paths, const QString& name, const ReadOptions& options,
                          std::function<void(LoadedFile&)> prepare,
                          const SpectraToCurves& spectra) {
  queue_.push_back({name, options, std::move(prepare), spectra, paths});
  if (!busy_) StartNext();
}

void Loader::Cancel() {
  queue_.clear();
  if (cancel_) cancel_->store(true);
}

void Loader::StartNext() {
  if (worker_->thread.joinable()) worker_->thread.join();
  if (queue_.empty()) {
    busy_ = false;
    emit idle();
    return;
  }
  busy_ = true;
  Job job = queue_.front();
  queue_.erase(queue_.begin());
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  job.options.cancel = cancel_.get();
  job.options.regular_files_only = true;
  QPointer<Loader> self(this);
  auto cancel = cancel_;
  worker_->thread = std::thread([self, job, cancel] {
    auto file = std::make_shared<LoadedFile>();
    file->path = job.path;
    file->sources = job.combined;
    try {
      if (!job.combined.isEmpty()) {
        std::vector<Spectrum> spectra;
        for (const QString& source : job.combined) {
          if (cancel->load()) break;
          for (Spectrum& s : ReadSpectra(LocalPathBytes(source))) spectra.push_back(std::move(s));
        }
        bool at_potential = spectra.empty();
        for (const Spectrum& s : spectra) at_potential |= s.potential.has_value();
        if (!at_potential)
          file->cf_spectra = std::move(spectra);  // C-f curves: admittance data
        else if (!cancel->load())
          file->curves = CurvesFromSpectra(spectra, job.path.toStdString(), *job.spectra);
      } else {
        const std::string path = LocalPathBytes(job.path);
        if (job.spectra) {
          file->curves = CurvesFromSpectra(ReadSpectra(path), path, *job.spectra);
        } else {
          try {
            file->curves = ReadMeasuredFile(path, job.options);
          } catch (const EInOutError&) {
            // C against frequency at no potential (a temperature series) is
            // no C-V curve but admittance data.
            std::vector<Spectrum> spectra;
            try {
              spectra = ReadSpectra(path);
            } catch (const Exception&) {
            }
            bool at_potential = spectra.empty();
            for (const Spectrum& s : spectra) at_potential |= s.potential.has_value();
            if (at_potential) throw;
            file->cf_spectra = std::move(spectra);
          }
        }
      }
      if (job.prepare && !cancel->load()) job.prepare(*file);
    } catch (const Exception& e) {
      file->error = QString::fromStdString(e.Message());
    }
    const bool cancelled = cancel->load();  // the window asked not to see it
    // Delivered on the GUI thread; dropped if the loader is gone by then.
    QMetaObject::invokeMethod(
        self.data(),
        [self, file, cancelled] {
          if (!self) return;
          if (!cancelled) emit self->fileLoaded(file);
          self->StartNext();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace cv

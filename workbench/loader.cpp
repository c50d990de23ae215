#include "workbench/loader.h"

#include <QMetaObject>
#include <QPointer>
#include <thread>

#include "charts/local_path.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

bool AtPotential(const std::vector<Spectrum>& spectra) {
  for (const Spectrum& s : spectra)
    if (s.potential) return true;
  return false;
}

// The spectra of `path`, none where it holds none or cannot be read as such.
std::vector<Spectrum> SpectraOf(const std::string& path) {
  try {
    return ReadSpectra(path);
  } catch (const Exception&) {
    return {};
  }
}

// Every curve at one potential: a spectrum's frequencies read as C-V, no C-V curve.
bool EachAtOnePotential(const std::vector<MeasuredCurve>& curves) {
  for (const MeasuredCurve& c : curves)
    for (double v : c.voltage)
      if (v != c.voltage.front()) return false;
  return !curves.empty();
}

// With a circuit, the curves at each frequency follow the C_eff curves,
// numbered after them; a data set that gives none adds nothing.
void AddEachFrequency(
    std::vector<MeasuredCurve>& curves, const LoadRequest& how,
    const std::function<std::vector<MeasuredCurve>(const AnalysisRequest&)>& read) {
  if (!how.each_frequency_too || !how.request.circuit) return;
  AnalysisRequest plain = how.request;
  plain.circuit.reset();
  plain.ceff_named = false;
  try {
    for (MeasuredCurve& c : read(plain)) curves.push_back(std::move(c));
  } catch (const EInOutError&) {
  }
  for (size_t i = 0; i < curves.size(); ++i) curves[i].index = i + 1;
}

}  // namespace

void ReadInto(LoadedFile& file, const std::string& path, const LoadRequest& how) {
  try {
    file.curves = ReadCurves(path, how.request);
  } catch (const EInOutError&) {
    // C against frequency at no potential (a temperature series) is
    // admittance data; a spectrum at a potential, the spectra window's.
    std::vector<Spectrum> spectra = SpectraOf(path);
    if (spectra.empty() || (how.request.circuit && AtPotential(spectra))) throw;
    (AtPotential(spectra) ? file.spectra : file.cf_spectra) = std::move(spectra);
    return;
  }
  if (!how.request.circuit && EachAtOnePotential(file.curves)) {
    if (std::vector<Spectrum> spectra = SpectraOf(path); !spectra.empty()) {
      file.curves.clear();
      file.spectra = std::move(spectra);
      return;
    }
  }
  AddEachFrequency(file.curves, how, [&](const AnalysisRequest& r) { return ReadCurves(path, r); });
}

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

void Loader::Load(const std::vector<LoadPath>& paths, const LoadRequest& how,
                  std::function<void(LoadedFile&)> prepare) {
  for (const LoadPath& p : paths) queue_.push_back({p, how, prepare, {}});
  if (!busy_) StartNext();
}

void Loader::LoadCombined(const QStringList& paths, const QString& name, const LoadRequest& how,
                          std::function<void(LoadedFile&)> prepare) {
  queue_.push_back({{name, false}, how, std::move(prepare), paths});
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
  job.how.request.read.cancel = cancel_.get();
  job.how.request.read.regular_files_only = true;
  QPointer<Loader> self(this);
  auto cancel = cancel_;
  worker_->thread = std::thread([self, job, cancel] {
    auto file = std::make_shared<LoadedFile>();
    file->path = job.path.path;
    file->sources = job.combined;
    try {
      if (!job.combined.isEmpty()) {
        std::vector<std::string> paths;
        for (const QString& source : job.combined) paths.push_back(LocalPathBytes(source));
        const std::string name = job.path.path.toStdString();
        try {
          file->curves = ReadCombined(paths, job.how.request);
          for (MeasuredCurve& c : file->curves) c.file = name;
        } catch (const EInOutError&) {
          // Files of C against frequency at no potential: admittance data.
          std::vector<Spectrum> all;
          for (const std::string& p : paths)
            for (Spectrum& s : SpectraOf(p)) all.push_back(std::move(s));
          if (all.empty() || AtPotential(all)) throw;
          file->cf_spectra = std::move(all);
        }
        AddEachFrequency(file->curves, job.how, [&](const AnalysisRequest& r) {
          auto curves = ReadCombined(paths, r);
          for (MeasuredCurve& c : curves) c.file = name;
          return curves;
        });
      } else {
        try {
          ReadInto(*file, LocalPathBytes(job.path.path), job.how);
        } catch (const EInOutError& e) {
          // A folder's licence or notes: not data, and not the user's to name.
          if (!job.path.in_folder || cancel->load()) throw;
          file->passed_over = true;
          file->error = QString::fromStdString(e.Message());
        }
      }
      if (job.prepare && !cancel->load() && !file->passed_over) job.prepare(*file);
    } catch (const Exception& e) {
      file->curves.clear();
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

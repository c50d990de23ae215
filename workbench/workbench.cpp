#include "workbench/workbench.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "charts/chart_export.h"
#include "charts/file_dialogs.h"
#include "charts/local_path.h"
#include "charts/message_box.h"
#include "fitting/series.h"
#include "pipeline/folders.h"
#include "report/report.h"
#include "runtime/exceptions.h"
#include "workbench/admittance_window.h"
#include "workbench/curve_list.h"
#include "workbench/mos_window.h"
#include "workbench/report_pdf.h"
#include "workbench/results_table.h"
#include "workbench/series_plot.h"
#include "workbench/settings_panel.h"
#include "workbench/spectra_window.h"
#include "workbench/workbench_plots.h"

namespace cv {
namespace {

// Colours that stay apart on white, in turn.
QColor Palette(int i) {
  static const QColor colours[] = {{31, 119, 180}, {214, 39, 40},  {44, 160, 44},   {148, 103, 189},
                                   {255, 127, 14}, {140, 86, 75},  {227, 119, 194}, {23, 190, 207},
                                   {188, 189, 34}, {127, 127, 127}};
  return colours[i % 10];
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

Workbench::Workbench(QWidget* parent)
    : QWidget(parent, Qt::Window),
      loader_(new Loader(this)),
      list_(new CurveList(this)),
      settings_(new SettingsPanel(this)),
      plots_(new WorkbenchPlots(this)),
      table_(new ResultsTable(this)),
      series_(new SeriesPlot(this)),
      progress_(new QProgressBar(this)),
      cancel_(Button(this, "CancelLoad", tr("Cancel"))),
      status_(new QLabel(this)),
      progress_delay_(new QTimer(this)),
      redraw_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("Workbench"));
  setWindowTitle(tr("Measured data"));
  setAcceptDrops(true);
  resize(1280, 860);

  auto* top = new QHBoxLayout;
  QPushButton* add = Button(this, "AddFiles", tr("Add files…"));
  QPushButton* remove = Button(this, "RemoveFiles", tr("Remove"));
  QPushButton* use = Button(this, "UseFit", tr("Use N and Vbi"));
  use->setToolTip(tr("Puts the selected fit's N, V0, εr and A into the main window"));
  QPushButton* results = Button(this, "ExportResults", tr("Export results…"));
  QPushButton* report = Button(this, "ExportReport", tr("Report (PDF)…"));
  QPushButton* spectra = Button(this, "OpenSpectra", tr("Spectra…"));
  spectra->setToolTip(tr("A file's impedance spectra, with an equivalent circuit fitted"));
  QPushButton* admittance = Button(this, "OpenAdmittance", tr("Admittance…"));
  admittance->setToolTip(
      tr("C against frequency at many temperatures: trap energies and the density of states"));
  mos_button_ = Button(this, "OpenMos", tr("MOS…"));
  mos_button_->setToolTip(
      tr("MOS capacitors: Cox and tox, flat band, doping, threshold and interface traps"));
  for (QPushButton* b : {add, remove, use, results, report, spectra, admittance, mos_button_})
    top->addWidget(b);
  status_->setObjectName(QStringLiteral("Status"));
  top->addWidget(status_, 1);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setMaximumWidth(200);
  progress_->hide();
  cancel_->hide();
  top->addWidget(progress_);
  top->addWidget(cancel_);

  auto* left = new QSplitter(Qt::Vertical, this);
  left->addWidget(list_);
  left->addWidget(settings_);
  left->setStretchFactor(0, 3);
  left->setStretchFactor(1, 2);
  auto* bottom = new QSplitter(Qt::Horizontal, this);
  bottom->addWidget(table_);
  bottom->addWidget(series_);
  bottom->setStretchFactor(0, 3);
  bottom->setStretchFactor(1, 2);
  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(plots_);
  right->addWidget(bottom);
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 2);
  auto* main = new QSplitter(Qt::Horizontal, this);
  main->addWidget(left);
  main->addWidget(right);
  main->setStretchFactor(0, 1);
  main->setStretchFactor(1, 4);
  main->setSizes({300, 980});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(main, 1);

  connect(add, &QPushButton::clicked, this, &Workbench::AskAndAddFiles);
  connect(remove, &QPushButton::clicked, this, &Workbench::RemoveSelectedFiles);
  connect(use, &QPushButton::clicked, this, &Workbench::UseFit);
  connect(results, &QPushButton::clicked, this, &Workbench::AskAndSaveResults);
  connect(report, &QPushButton::clicked, this, &Workbench::AskAndSaveReport);
  connect(spectra, &QPushButton::clicked, this, [this] {
    const QStringList paths =
        AskOpenFiles(this, tr("Open impedance spectra"), MeasuredFileFilters());
    if (!paths.isEmpty()) OpenSpectra(paths);
  });
  connect(admittance, &QPushButton::clicked, this, [this] {
    AdmittanceWindow* window = OpenAdmittance();
    if (window->CurveCount() == 0)
      window->AddFiles(AskOpenFiles(window, tr("Add C-f files"), MeasuredFileFilters()));
  });
  connect(mos_button_, &QPushButton::clicked, this, [this] {
    const std::vector<int> files = MosFiles();
    if (!files.empty()) {
      OpenMos(files);
      return;
    }
    MosWindow* window = OpenMos({});
    QString error;
    const auto values = settings_->Read(&error);
    window->AddFiles(AskOpenFiles(window, tr("Add MOS C-V files"), MeasuredFileFilters()),
                     values ? values->read : ReadOptions{});
  });
  // A curve refused as a MOS capacitor's opens in the MOS window on a double click.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    const auto checked = Checked();
    if (row < 0 || row >= static_cast<int>(checked.size())) return;
    const auto& [file, curve] = checked[static_cast<size_t>(row)];
    if (RefusedAsMos(curve->scaled, curve->analysis))
      OpenMos({static_cast<int>(file - files_.data())});
  });
  connect(cancel_, &QPushButton::clicked, this, &Workbench::CancelLoading);
  connect(list_, &CurveList::checksChanged, this, &Workbench::Redraw);
  connect(settings_, &SettingsPanel::changed, this, &Workbench::Refresh);
  connect(settings_, &SettingsPanel::readingChanged, this, &Workbench::ReloadAll);
  connect(plots_, &WorkbenchPlots::windowSelected, settings_, &SettingsPanel::SetWindow);
  connect(loader_, &Loader::fileLoaded, this, &Workbench::Loaded);
  connect(loader_, &Loader::idle, this, [this] {
    if (redraw_timer_->isActive()) {
      redraw_timer_->stop();
      Redraw();
    }
    progress_delay_->stop();
    progress_->hide();
    cancel_->hide();
    batch_total_ = batch_done_ = 0;
    if (!batch_errors_.isEmpty()) {
      const QString errors = batch_errors_.join(QLatin1Char('\n'));
      batch_errors_.clear();
      ShowException(EInOutError(errors.toStdString()));
    }
    emit loadingDone();
  });
  redraw_timer_->setSingleShot(true);
  redraw_timer_->setInterval(100);
  connect(redraw_timer_, &QTimer::timeout, this, &Workbench::Redraw);
  // The progress bar shows only for loads that take more than half a second.
  progress_delay_->setSingleShot(true);
  progress_delay_->setInterval(500);
  connect(progress_delay_, &QTimer::timeout, this, [this] {
    progress_->show();
    cancel_->show();
  });
}

Workbench::~Workbench() = default;

void Workbench::AddFiles(const QStringList& paths) {
  // Folders as cvsweep lists them, the names' bytes kept (QDir would lose
  // the ones that are not UTF-8).
  QStringList files;
  for (const QString& p : paths)
    for (const std::string& file : ExpandFolders({LocalPathBytes(p)})) files << LocalPathText(file);
  if (files.isEmpty()) return;
  QString error;
  const auto values = settings_->Read(&error);
  ReadOptions read = values ? values->read : ReadOptions{};
  batch_total_ += static_cast<int>(files.size());
  progress_->setRange(0, batch_total_);
  progress_->setValue(batch_done_);
  if (!progress_delay_->isActive() && !progress_->isVisible()) progress_delay_->start();
  // Fitted on the worker too, with the settings of now; a later change of
  // them fits again on arrival.
  std::function<void(LoadedFile&)> prepare;
  if (values) {
    const int generation = settings_generation_;
    const AnalysisSettings settings = values->analysis;
    prepare = [settings, generation](LoadedFile& loaded) {
      auto curves = std::make_shared<std::pair<int, std::vector<Curve>>>();
      curves->first = generation;
      for (const MeasuredCurve& raw : loaded.curves) {
        Curve c;
        c.scaled = raw;
        AnalysisSettings s = settings;
        ApplyScale(c.scaled, s.scale);
        c.analysis = AnalyzeCurve(c.scaled, s);
        curves->second.push_back(std::move(c));
      }
      loaded.prepared = curves;
    };
  }
  const bool combine = values && values->combine;
  std::optional<SpectraToCurves> spectra;
  if (values && (values->circuit || combine)) {
    spectra.emplace();
    spectra->model = read.model;
    spectra->series_resistance = read.series_resistance;
    spectra->circuit = values->circuit;
    spectra->ceff = values->ceff;
    spectra->each_frequency_too = true;
  }
  if (combine) {
    batch_total_ -= static_cast<int>(files.size()) - 1;
    progress_->setRange(0, batch_total_);
    const QString name = files.size() == 1 ? files.front()
                                           : tr("%1 files combined (%2 …)")
                                                 .arg(files.size())
                                                 .arg(QFileInfo(files.front()).fileName());
    loader_->LoadCombined(files, name, read, prepare, *spectra);
  } else {
    loader_->Load(files, read, prepare, spectra);
  }
}

AdmittanceWindow* Workbench::OpenAdmittance() {
  if (!admittance_window_) admittance_window_ = new AdmittanceWindow(this);
  admittance_window_->show();
  admittance_window_->raise();
  return admittance_window_;
}

std::vector<int> Workbench::MosFiles() const {
  std::vector<int> files = list_->SelectedFiles();
  if (!files.empty()) return files;
  for (size_t f = 0; f < files_.size(); ++f)
    for (const Curve& c : files_[f].curves)
      if (RefusedAsMos(c.scaled, c.analysis)) {
        files.push_back(static_cast<int>(f));
        break;
      }
  if (files.empty())
    for (size_t f = 0; f < files_.size(); ++f) files.push_back(static_cast<int>(f));
  return files;
}

MosWindow* Workbench::OpenMos(const std::vector<int>& files) {
  if (!mos_window_) mos_window_ = new MosWindow(this);
  if (!files.empty()) {
    mos_window_->Clear();
    QString error;
    const auto values = settings_->Read(&error);
    for (int f : files) {
      const File& file = files_[static_cast<size_t>(f)];
      // A plain file is read again as the MOS analysis reads it; a combined
      // data set goes as it is.
      if (file.sources.isEmpty())
        mos_window_->AddFiles({file.path}, values ? values->read : ReadOptions{});
      else
        mos_window_->AddCurves(file.path, file.raw);
    }
  }
  mos_window_->show();
  mos_window_->raise();
  return mos_window_;
}

void Workbench::OpenSpectra(const QStringList& paths) {
  std::vector<Spectrum> spectra;
  try {
    for (const QString& path : paths)
      for (Spectrum& s : ReadSpectra(LocalPathBytes(path))) spectra.push_back(std::move(s));
  } catch (const Exception& e) {
    ShowException(e);
    return;
  }
  if (spectra.empty()) return;
  // One file per potential: shown in the order of the potentials.
  if (paths.size() > 1)
    std::stable_sort(spectra.begin(), spectra.end(), [](const Spectrum& a, const Spectrum& b) {
      return a.potential.value_or(0) < b.potential.value_or(0);
    });
  if (!spectra_window_) spectra_window_ = new SpectraWindow(this);
  spectra_window_->Show(
      paths.size() == 1 ? QFileInfo(paths.front()).fileName() : tr("%1 files").arg(paths.size()),
      std::move(spectra));
  spectra_window_->show();
  spectra_window_->raise();
}

void Workbench::AskAndAddFiles() {
  AddFiles(AskOpenFiles(this, tr("Add measured data"), MeasuredFileFilters()));
}

bool Workbench::Loading() const {
  return loader_->Busy();
}

void Workbench::CancelLoading() {
  loader_->Cancel();
  status_->setText(tr("Loading cancelled"));
}

void Workbench::Loaded(const std::shared_ptr<LoadedFile>& loaded) {
  ++batch_done_;
  progress_->setValue(batch_done_);
  if (!loaded->error.isEmpty()) {
    batch_errors_ << loaded->error;
    return;
  }
  if (!loaded->cf_spectra.empty()) {
    OpenAdmittance()->AddSpectra(loaded->path, loaded->cf_spectra);
    return;
  }
  File file;
  file.path = loaded->path;
  file.sources = loaded->sources;
  file.raw = std::move(loaded->curves);
  std::vector<QColor> colours;
  for (size_t i = 0; i < file.raw.size(); ++i) colours.push_back(Palette(colours_used_++));
  auto prepared = std::static_pointer_cast<std::pair<int, std::vector<Curve>>>(loaded->prepared);
  if (prepared && prepared->first == settings_generation_ &&
      prepared->second.size() == file.raw.size()) {
    file.curves = std::move(prepared->second);
    for (size_t i = 0; i < file.curves.size(); ++i) file.curves[i].colour = colours[i];
  } else {
    for (size_t i = 0; i < file.raw.size(); ++i) file.curves.push_back({{}, {}, colours[i]});
    AnalyzeFile(file, *settings_);
  }
  arrived_.push_back(std::move(file));
  RedrawSoon();
}

void Workbench::TakeArrived() {
  for (File& file : arrived_) {
    std::vector<QColor> colours;
    for (const Curve& c : file.curves) colours.push_back(c.colour);
    list_->AddFile(file.path, file.raw, colours);
    files_.push_back(std::move(file));
  }
  arrived_.clear();
}

void Workbench::RedrawSoon() {
  if (!redraw_timer_->isActive()) redraw_timer_->start();
}

void Workbench::AnalyzeFile(File& file, const SettingsPanel& panel) {
  QString error;
  const auto values = panel.Read(&error);
  settings_error_ = values ? QString() : error;
  for (size_t i = 0; i < file.raw.size(); ++i) {
    Curve& c = file.curves[i];
    c.scaled = file.raw[i];
    c.analysis = {};
    if (!values) {
      c.analysis.error = error.toStdString();
      continue;
    }
    AnalysisSettings s = values->analysis;
    ApplyScale(c.scaled, s.scale);
    c.analysis = AnalyzeCurve(c.scaled, s);
  }
}

void Workbench::Refresh() {
  TakeArrived();
  ++settings_generation_;
  for (File& f : files_) AnalyzeFile(f, *settings_);
  Redraw();
}

void Workbench::ReloadAll() {
  ++settings_generation_;
  QStringList paths;
  TakeArrived();
  for (const File& f : files_) paths << (f.sources.isEmpty() ? QStringList{f.path} : f.sources);
  files_.clear();
  list_->clear();
  colours_used_ = 0;
  AddFiles(paths);
}

std::vector<std::pair<const Workbench::File*, const Workbench::Curve*>> Workbench::Checked() const {
  std::vector<std::pair<const File*, const Curve*>> out;
  for (size_t f = 0; f < files_.size(); ++f)
    for (size_t c = 0; c < files_[f].curves.size(); ++c)
      if (list_->IsChecked(static_cast<int>(f), static_cast<int>(c)))
        out.emplace_back(&files_[f], &files_[f].curves[c]);
  return out;
}

void Workbench::Redraw() {
  QElapsedTimer took;
  took.start();
  RedrawNow();
  // While files arrive, redraws take at most a fifth of the time: a wafer's
  // files are drawn a few times on the way, not once per file.
  redraw_timer_->setInterval(static_cast<int>(std::clamp<qint64>(4 * took.elapsed(), 100, 3000)));
}

void Workbench::RedrawNow() {
  TakeArrived();
  const auto checked = Checked();
  std::vector<WorkbenchPlots::Shown> shown;
  std::vector<ResultsTable::Row> rows;
  std::vector<const MeasuredCurve*> fitted_curves;
  std::vector<FitReport> fits;
  const QString epsr = settings_->EpsrText();
  for (const auto& [file, curve] : checked) {
    shown.push_back({&curve->scaled, &curve->analysis, curve->colour});
    rows.push_back({&curve->scaled, &curve->analysis, curve->colour, epsr});
    if (curve->analysis.fit) {
      fitted_curves.push_back(&curve->scaled);
      fits.push_back(*curve->analysis.fit);
    }
  }
  plots_->Show(shown);
  table_->SetRows(rows);
  // Curves the junction fit refused as MOS capacitors: the MOS button offers them.
  int mos = 0;
  for (const auto& [file, curve] : checked) mos += RefusedAsMos(curve->scaled, curve->analysis);
  QFont font = mos_button_->font();
  font.setBold(mos > 0);
  mos_button_->setFont(font);
  mos_button_->setIcon(mos > 0 ? style()->standardIcon(QStyle::SP_MessageBoxInformation) : QIcon());
  mos_button_->setToolTip(
      mos > 0
          ? tr("%n curve(s) look like MOS capacitors: analyse them as such", nullptr, mos)
          : tr("MOS capacitors: Cox and tox, flat band, doping, threshold and interface traps"));
  // The series against what tells the curves apart: frequency, else temperature.
  if (!series_axis_chosen_ && fitted_curves.size() > 1) {
    series_axis_chosen_ = true;
    std::vector<double> f, t;
    for (const MeasuredCurve* c : fitted_curves) {
      if (c->frequency) f.push_back(*c->frequency);
      if (const auto temperature = TemperatureOf(*c)) t.push_back(*temperature);
    }
    auto varies = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() > 1 && v.front() != v.back();
    };
    series_->SetAxis(varies(f)   ? SeriesAxis::Frequency
                     : varies(t) ? SeriesAxis::Temperature
                                 : SeriesAxis::FileOrder);
  }
  series_->SetFits(std::move(fitted_curves), std::move(fits));
  int total = 0;
  for (const File& f : files_) total += static_cast<int>(f.curves.size());
  status_->setText(
      settings_error_.isEmpty()
          ? tr("%1 files, %2 curves, %3 shown").arg(files_.size()).arg(total).arg(checked.size())
          : settings_error_);
  emit refreshed();
}

QString Workbench::Status() const {
  return status_->text();
}

void Workbench::RemoveSelectedFiles() {
  TakeArrived();
  std::vector<int> selected = list_->SelectedFiles();
  std::sort(selected.rbegin(), selected.rend());
  for (int f : selected) {
    list_->RemoveFile(f);
    files_.erase(files_.begin() + f);
  }
  Redraw();
}

void Workbench::UseFit() {
  const auto checked = Checked();
  int row = table_->currentRow();
  if (row < 0 || row >= static_cast<int>(checked.size())) row = 0;
  for (size_t k = static_cast<size_t>(row); k < checked.size(); ++k) {
    const CurveAnalysis& a = checked[k].second->analysis;
    if (!a.fit) continue;
    if (use_fit)
      use_fit(a.fit->result.doping, a.fit->result.built_in, a.fit->relative_permittivity,
              a.fit->area);
    return;
  }
}

void Workbench::SaveResults(const QString& path) const {
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  bool with_t = false, with_power = false;
  std::vector<const FitReport*> fits;
  for (const auto& [file, curve] : Checked())
    if (curve->analysis.fit) {
      fits.push_back(&*curve->analysis.fit);
      with_t = with_t || fits.back()->temperature.has_value();
      with_power = with_power || fits.back()->power.has_value();
    }
  std::string text = json ? std::string() : FitCsvHeader(with_t, with_power);
  for (const FitReport* f : fits)
    text += json ? FitJsonLine(*f) : FitCsvRow(*f, with_t, with_power);
  SaveBytes(path, QByteArray::fromStdString(text));
}

void Workbench::SaveReport(const QString& path) {
  QStringList files;
  for (const File& f : files_) {
    files << f.path;
    for (const QString& source : f.sources) files << QStringLiteral("    ") + source;
  }
  std::vector<QCustomPlot*> pictures;
  for (int i = 0; i < WorkbenchPlots::kPlots; ++i)
    pictures.push_back(plots_->Plot(static_cast<WorkbenchPlots::Which>(i)));
  pictures.push_back(series_->Plot());
  WriteReportPdf(path, {tr("Measured data"), pictures, table_, settings_->Describe(), files});
}

void Workbench::AskAndSaveResults() {
  AskAndSave(this, tr("Export results"), QStringLiteral("results.csv"),
             {QStringLiteral("CSV (*.csv)"), tr("JSON lines (*.json)")},
             [this](const QString& path) { SaveResults(path); });
}

void Workbench::AskAndSaveReport() {
  AskAndSave(this, tr("Save report"), QStringLiteral("report.pdf"), {tr("PDF document (*.pdf)")},
             [this](const QString& path) { SaveReport(path); });
}

void Workbench::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void Workbench::dropEvent(QDropEvent* e) {
  QStringList paths;
  paths << LocalPathsOf(e->mimeData()->urls());
  if (paths.isEmpty()) return;
  e->acceptProposedAction();
  QMetaObject::invokeMethod(
      this, [this, paths] { AddFiles(paths); }, Qt::QueuedConnection);
}

void Workbench::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && Loading()) {
    CancelLoading();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace cv

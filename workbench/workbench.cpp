/*
 * Runs the measured-data window: files are read through the loader, fitted with the settings
 * panel's values and shown in a list, plots, a results table and a series plot. AddFiles hands
 * paths to the loader; Loaded fits each result where the worker's fit does not serve and parks it
 * in arrived_, from where TakeArrived moves it into files_ and the list. These two keep the same
 * order, since an index stands for the same data set in both. Redraw and RedrawNow rebuild the
 * views from files_ and the list's checks. A changed setting goes to Refresh, which fits the data
 * held again, and a changed reading option to ReloadAll, which reads the files anew.
 * settings_generation_ ties a fit made on the worker to the settings it was made with.
 */
#include "workbench/workbench.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "charts/chart_export.h"
#include "charts/file_dialogs.h"
#include "charts/local_path.h"
#include "charts/message_box.h"
#include "charts/number_text.h"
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

// The one scale-and-fit step, on the worker as files arrive and on the
// window's thread when a setting changes: the curve as read, put on the
// settings' potential scale, then fitted.
void ScaleAndFit(const MeasuredCurve& raw, const AnalysisSettings& settings, MeasuredCurve& scaled,
                 CurveAnalysis& analysis) {
  // Scaled from a fresh copy each time: the raw curve stays as read, so a second change of scale
  // does not add to the first.
  scaled = raw;
  ApplyScale(scaled, settings.scale);
  analysis = AnalyzeCurve(scaled, settings);
}

// The settings for a data set with its own window, else the rule's.
AnalysisSettings SettingsFor(const SettingsPanel::Values& values, const Workbench::Window& window) {
  // The limits in the panel's boxes are replaced as well, so a data set without a window of its
  // own does not inherit the one typed for another. The rule applies where both limits are
  // missing; a single limit is enough to keep it out.
  AnalysisSettings s = values.analysis;
  s.from = window.first;
  s.to = window.second;
  if (!s.from && !s.to) s.window = values.window_rule;
  return s;
}

// N or V0 rounded to the second significant digit of its uncertainty.
double RoundedToUncertainty(double value, double uncertainty) {
  // Written as a negation so that NaN is turned away too; zero would give a logarithm of minus
  // infinity and no usable step.
  if (!(uncertainty > 0) || !std::isfinite(uncertainty)) return value;
  // For an uncertainty of 0.0046 the logarithm is about -2.3, its floor -3, and the step 10⁻⁴: a
  // value of 0.61234 becomes 0.6123.
  const double step = std::pow(10.0, std::floor(std::log10(uncertainty)) - 1);
  const double rounded = std::round(value / step) * step;
  // The shortest text of a multiple of a power of ten, not 2.0100000000000001e22.
  return std::stod(QString::number(rounded, 'g', 15).toStdString());
}

// The object name stays the same whatever language the text is translated to, so a button can be
// found by it.
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

// The widgets get this window or one inside it as their Qt parent, which deletes them. The body
// lays them out first and connects them last, when all that the handlers use exists.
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
  resize(1280, 860);  // until it is shown on its screen (FitToScreen)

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
  // Kept in a member, unlike the buttons beside it, because RedrawNow changes its font, icon and
  // tooltip.
  mos_button_ = Button(this, "OpenMos", tr("MOS…"));
  mos_button_->setToolTip(
      tr("MOS capacitors: Cox and tox, flat band, doping, threshold and interface traps"));
  for (QPushButton* b : {add, remove, use, results, report, spectra, admittance, mos_button_})
    top->addWidget(b);
  status_->setObjectName(QStringLiteral("Status"));
  // A long status must not widen the window: it is cut, and whole in its tooltip.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // With its size hint ignored the label could be squeezed to nothing; this keeps a readable piece
  // of it.
  status_->setMinimumWidth(80);
  top->addWidget(status_, 1);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setMaximumWidth(200);
  // The bar and the cancel button stay hidden until progress_delay_ runs out, and are hidden again
  // when the loader is idle.
  progress_->hide();
  cancel_->hide();
  top->addWidget(progress_);
  top->addWidget(cancel_);

  // The settings scroll where the screen is low.
  auto* settings_scroll = new QScrollArea(this);
  settings_scroll->setObjectName(QStringLiteral("SettingsScroll"));
  settings_scroll->setWidget(settings_);
  settings_scroll->setWidgetResizable(true);
  settings_scroll->setFrameShape(QFrame::NoFrame);
  settings_scroll->setMinimumHeight(120);
  settings_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list_box = new QWidget(this);
  auto* list_layout = new QVBoxLayout(list_box);
  list_layout->setContentsMargins(0, 0, 0, 0);
  list_layout->setSpacing(2);
  list_layout->addWidget(MakeCheckButton());
  list_layout->addWidget(list_, 1);
  list_->setMinimumHeight(100);
  auto* left = new QSplitter(Qt::Vertical, this);
  left->addWidget(list_box);
  left->addWidget(settings_scroll);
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
  // The sizes to start with, together the 1280 of the first width; the stretch factors only share
  // out what a later resize adds or takes.
  main->setSizes({300, 980});
  left->setMinimumWidth(220);
  table_->setMinimumSize(200, 80);
  // Without this a handle dragged far enough would fold a pane away, whatever its minimum size.
  for (QSplitter* splitter : {left, bottom, right, main}) splitter->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(main, 1);

  connect(add, &QPushButton::clicked, this, &Workbench::AskAndAddFiles);
  connect(remove, &QPushButton::clicked, this, &Workbench::RemoveSelectedFiles);
  connect(use, &QPushButton::clicked, this, &Workbench::UseFit);
  connect(results, &QPushButton::clicked, this, &Workbench::AskAndSaveResults);
  connect(report, &QPushButton::clicked, this, &Workbench::AskAndSaveReport);
  connect(spectra, &QPushButton::clicked, this, [this] {
    // The spectra behind the data loaded, where there are any; else files to choose.
    const QStringList loaded = LoadedSpectraFiles();
    const QStringList paths =
        !loaded.isEmpty() ? loaded
                          : AskOpenFiles(this, tr("Open impedance spectra"), MeasuredFileFilters());
    if (!paths.isEmpty()) OpenSpectra(paths);
  });
  connect(admittance, &QPushButton::clicked, this, [this] {
    AdmittanceWindow* window = OpenAdmittance();
    if (window->CurveCount() == 0)
      window->AddFiles(AskOpenFiles(window, tr("Add C-f files"), MeasuredFileFilters()));
  });
  connect(mos_button_, &QPushButton::clicked, this, [this] {
    // MosFiles falls back on all data sets, so it is empty only when none is loaded. Then the MOS
    // window opens with what it already holds and files are asked for.
    const std::vector<int> files = MosFiles();
    if (!files.empty()) {
      OpenMos(files);
      return;
    }
    MosWindow* window = OpenMos({});
    QString error;
    // Settings that cannot be read do not stand in the way here: the files are then read with
    // default ReadOptions.
    const auto values = settings_->Read(&error);
    window->AddFiles(AskOpenFiles(window, tr("Add MOS C-V files"), MeasuredFileFilters()),
                     values ? values->read : ReadOptions{});
  });
  // A curve refused as a MOS capacitor's opens in the MOS window on a double click.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    // RedrawNow fills the table in the order of Checked, so the row is an index into it. The
    // bounds are tested because the checks may have changed since the table was filled.
    const auto checked = Checked();
    if (row < 0 || row >= static_cast<int>(checked.size())) return;
    const auto& [file, curve] = checked[static_cast<size_t>(row)];
    if (RefusedAsMos(curve->scaled, curve->analysis))
      OpenMos({static_cast<int>(file - files_.data())});
  });
  connect(cancel_, &QPushButton::clicked, this, &Workbench::CancelLoading);
  connect(list_, &CurveList::checksChanged, this, &Workbench::Redraw);
  connect(list_, &CurveList::curveChosen, this, &Workbench::ChooseCurve);
  // Queued: the table and the plots are redrawn whole, which must not happen
  // inside their own mouse handlers.
  // The `shown`-th curve shown (a table row, a plot's curve), chosen.
  const auto choose_shown = [this](int shown) {
    const auto checked = Checked();
    if (shown < 0 || shown >= static_cast<int>(checked.size())) return;
    const auto& [file, curve] = checked[static_cast<size_t>(shown)];
    // Both pointers point into vectors, so their distance from the start is the index: the third
    // data set gives 2. They become numbers before the call because ChooseCurve may append to
    // files_, which can move its elements.
    ChooseCurve(static_cast<int>(file - files_.data()),
                static_cast<int>(curve - file->curves.data()));
  };
  connect(table_, &ResultsTable::rowChosen, this, choose_shown, Qt::QueuedConnection);
  connect(plots_, &WorkbenchPlots::curveClicked, this, choose_shown, Qt::QueuedConnection);
  // Keys for what the mouse does: Ctrl+O adds files, Delete removes the selected ones.
  auto* open_key = new QShortcut(QKeySequence::Open, this);
  connect(open_key, &QShortcut::activated, this, &Workbench::AskAndAddFiles);
  // Bound to the list alone: Delete pressed while a settings box has the focus must edit the text
  // there, not remove files.
  auto* remove_key =
      new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(remove_key, &QShortcut::activated, this, &Workbench::RemoveSelectedFiles);
  connect(settings_, &SettingsPanel::changed, this, &Workbench::Refresh);
  connect(settings_, &SettingsPanel::readingChanged, this, &Workbench::ReloadAll);
  connect(plots_, &WorkbenchPlots::windowSelected, settings_, &SettingsPanel::SetWindow);
  connect(loader_, &Loader::fileLoaded, this, &Workbench::Loaded);
  // The end of a batch. The redraw comes first because it writes the status line anew; the notes
  // on files passed over are added to that text afterwards and would be lost the other way round.
  connect(loader_, &Loader::idle, this, [this] {
    // Drawn once more at the end: the last files, and the status of those that failed.
    if (redraw_timer_->isActive() || !failed_.isEmpty()) {
      redraw_timer_->stop();
      Redraw();
    }
    progress_delay_->stop();
    progress_->hide();
    cancel_->hide();
    // The next batch counts from zero; otherwise its bar would start with the files of this one.
    batch_total_ = batch_done_ = 0;
    // Loaded collects the spectra of the whole batch, so that several files come up in one window
    // together and not one after another.
    if (!spectra_.empty()) {
      // Files of impedance spectra: the spectra window, as C-f files open the admittance window.
      if (!spectra_window_) spectra_window_ = new SpectraWindow(this);
      spectra_window_->Show(spectra_files_.size() == 1
                                ? QFileInfo(spectra_files_.front()).fileName()
                                : tr("%1 files").arg(spectra_files_.size()),
                            std::move(spectra_));
      // Emptied whatever the call above left in it, so that the next batch does not show these
      // spectra again.
      spectra_.clear();
      spectra_files_.clear();
      spectra_window_->show();
      spectra_window_->raise();
    }
    if (!passed_over_.isEmpty()) {
      status_->setText(
          tr("%1 — passed over: %2").arg(status_->text(), passed_over_.join(QStringLiteral("; "))));
      status_->setToolTip(status_->text() + QLatin1Char('\n') +
                          passed_over_.join(QLatin1Char('\n')));
    }
    if (!batch_errors_.isEmpty()) {
      // Copied and emptied before the message is shown, so an error noted in the meantime belongs
      // to the next message and none is told twice.
      const QString errors = batch_errors_.join(QLatin1Char('\n'));
      batch_errors_.clear();
      ShowException(EInOutError(errors.toStdString()));
    }
    // Kept until here because Loaded looks up each failed file in it, down to the last of the
    // batch.
    retrying_.clear();
    emit loadingDone();
  });
  redraw_timer_->setSingleShot(true);
  // Only the first wait: Redraw sets the interval again after each drawing, by the time it took.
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

// Expands the paths, describes how to read them and gives the loader a function that fits them on
// the worker. It returns before the data are there; they come back through Loaded.
void Workbench::AddFiles(const QStringList& paths) {
  // Folders as cvsweep lists them, the names' bytes kept (QDir would lose
  // the ones that are not UTF-8); a folder's files that hold no data are
  // passed over with a note, as cvsweep passes them over.
  std::vector<LoadPath> files;
  for (const QString& p : paths) {
    const std::string bytes = LocalPathBytes(p);
    // Tested on the path as given, so each file found in a folder carries the flag, while a file
    // named by itself does not and has its failure reported as an error.
    const bool folder = IsFolder(bytes);
    for (const std::string& file : ExpandFolders({bytes}))
      files.push_back({LocalPathText(file), folder});
  }
  if (files.empty()) return;
  // Either one being filled marks a reload: the data sets come back with their windows, so the
  // boxes and the notes are left as they are.
  if (retrying_.isEmpty() && kept_windows_.isEmpty()) {
    passed_over_.clear();
    // A window belongs to the data sets it was set for: new ones start with
    // their automatic window, and the boxes say so.
    if (box_window_.first || box_window_.second) {
      // Set before the boxes are: should ShowWindow lead to Refresh, it finds them equal to
      // box_window_ and does not take the empty window for one the user typed.
      box_window_ = {};
      settings_->ShowWindow(std::nullopt, std::nullopt);
    }
  }
  QString error;
  const auto values = settings_->Read(&error);
  LoadRequest how;
  // With unreadable settings the files are loaded all the same, by a default request and without a
  // fit on the worker; AnalyzeFile then gives the settings' error to each curve.
  if (values) {
    how.request = values->request;
    how.each_frequency_too = true;
  }
  // Read as measured: the window puts each curve on the scale (ScaleAndFit).
  how.request.settings.scale = {};
  // Added to, not set, because files may be added while others load: with 3 of 5 done, 4 more make
  // it 3 of 9.
  batch_total_ += static_cast<int>(files.size());
  progress_->setRange(0, batch_total_);
  progress_->setValue(batch_done_);
  // Started only when it is neither running nor over, or each addition would put off the bar by
  // another half second.
  if (!progress_delay_->isActive() && !progress_->isVisible()) progress_delay_->start();
  // Fitted on the worker too, with the settings of now; a later change of
  // them fits again on arrival.
  std::function<void(LoadedFile&)> prepare;
  if (values) {
    // Copied here, on the window's thread, and captured by value: the worker must not touch the
    // panel or this window's members. The empty window passed on means a fit with the automatic
    // window.
    const int generation = settings_generation_;
    const AnalysisSettings settings = SettingsFor(*values, {});
    prepare = [settings, generation](LoadedFile& loaded) {
      // Loaded gets this pair back by a static_pointer_cast, which checks nothing: the type here
      // and the one there have to change together.
      auto curves = std::make_shared<std::pair<int, std::vector<Curve>>>();
      curves->first = generation;
      for (const MeasuredCurve& raw : loaded.curves) {
        Curve c;
        ScaleAndFit(raw, settings, c.scaled, c.analysis);
        curves->second.push_back(std::move(c));
      }
      loaded.prepared = curves;
    };
  }
  // Combined files come back as one result, so they count as one: for 5 files the total went up by
  // 5 and goes down by 4 again.
  if (values && values->combine) {
    batch_total_ -= static_cast<int>(files.size()) - 1;
    progress_->setRange(0, batch_total_);
    QStringList sources;
    for (const LoadPath& f : files) sources << f.path;
    const QString name = sources.size() == 1 ? sources.front()
                                             : tr("%1 files combined (%2 …)")
                                                   .arg(sources.size())
                                                   .arg(QFileInfo(sources.front()).fileName());
    loader_->LoadCombined(sources, name, how, prepare);
  } else {
    loader_->Load(files, how, prepare);
  }
}

// Made at the first call and kept, so a later call brings back the same window with the curves it
// holds.
AdmittanceWindow* Workbench::OpenAdmittance() {
  if (!admittance_window_) admittance_window_ = new AdmittanceWindow(this);
  admittance_window_->show();
  admittance_window_->raise();
  return admittance_window_;
}

// The files selected in the list come first, then those with a curve refused as a MOS capacitor's,
// then all of them.
std::vector<int> Workbench::MosFiles() const {
  std::vector<int> files = list_->SelectedFiles();
  if (!files.empty()) return files;
  for (size_t f = 0; f < files_.size(); ++f)
    for (const Curve& c : files_[f].curves)
      if (RefusedAsMos(c.scaled, c.analysis)) {
        files.push_back(static_cast<int>(f));
        // One such curve is enough; going on would list the file once for each.
        break;
      }
  if (files.empty())
    for (size_t f = 0; f < files_.size(); ++f) files.push_back(static_cast<int>(f));
  return files;
}

// The files given replace what the window holds; an empty list leaves its content alone and just
// brings it to the front.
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

// The files to read spectra from, each once, in the order of the list. A combined data set stands
// for its sources, since its own path may be a made-up name.
QStringList Workbench::LoadedSpectraFiles() const {
  QStringList paths;
  for (const File& file : files_) {
    // A combined data set, or curves of a circuit's C_eff: made of spectra.
    bool of_spectra = !file.sources.isEmpty();
    for (const MeasuredCurve& c : file.raw) of_spectra |= c.c_from == "circuit";
    if (!of_spectra) continue;
    for (const QString& path : file.sources.isEmpty() ? QStringList{file.path} : file.sources)
      if (!paths.contains(path)) paths << path;
  }
  return paths;
}

void Workbench::OpenSpectra(const QStringList& paths) {
  // Gathered here first: if a file throws, the spectra window keeps what it showed, and none of
  // the files before it is shown by itself.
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
      // A spectrum without a potential sorts as 0 V, and the stable sort keeps equal ones in
      // reading order: 0.2 V, none, -0.1 V becomes -0.1 V, none, 0.2 V.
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

// Sorts one result into its place: a note, an error, C-f spectra for the admittance window,
// spectra kept until the loader is idle, or curves for the list.
void Workbench::Loaded(const std::shared_ptr<LoadedFile>& loaded) {
  // Counted before anything else, so files that fail or are passed over move the bar on too.
  ++batch_done_;
  progress_->setValue(batch_done_);
  // Tested before the error, because a file passed over carries its reason in the same field and
  // would otherwise be reported as a failure.
  if (loaded->passed_over) {
    // "LICENSE: no rows of numbers": the folder is known, the name is enough.
    QString note = loaded->error;
    if (note.startsWith(loaded->path))
      note = QFileInfo(loaded->path).fileName() + note.mid(loaded->path.size());
    passed_over_ << note;
    return;
  }
  if (!loaded->error.isEmpty()) {
    const bool again = retrying_.contains(loaded->path);
    // ReloadAll reads the paths in failed_ again, so a combined data set stays out: its path may
    // be a name such as "3 files combined", which no file has.
    if (loaded->sources.isEmpty()) failed_ << loaded->path;
    // A file read again with new settings that still fails: said once, in the status line.
    if (!again) batch_errors_ << loaded->error;
    return;
  }
  if (!loaded->cf_spectra.empty()) {
    OpenAdmittance()->AddSpectra(loaded->path, loaded->cf_spectra);
    return;
  }
  if (!loaded->spectra.empty()) {
    spectra_files_ << loaded->path;
    for (Spectrum& s : loaded->spectra) spectra_.push_back(std::move(s));
    return;
  }
  File file;
  file.path = loaded->path;
  file.sources = loaded->sources;
  file.raw = std::move(loaded->curves);
  // The key must be built exactly as ReloadAll builds it, or the window is not found. Taking it
  // also removes it, so it serves once and kept_windows_ does not go on marking a reload; a key
  // not there gives an empty window.
  const QString key = file.sources.isEmpty() ? file.path : file.sources.join(QLatin1Char('\n'));
  file.window = kept_windows_.take(key);
  std::vector<CurveLook> looks;
  // The count runs on across files, so a new file's curves do not start with the first file's
  // colours again.
  for (size_t i = 0; i < file.raw.size(); ++i) looks.push_back(LookOf(colours_used_++));
  auto prepared = std::static_pointer_cast<std::pair<int, std::vector<Curve>>>(loaded->prepared);
  // The worker's fit is used only if it is what would come out now. A load begun at generation 4
  // is fitted again if a setting has made it 5, and so is a data set with its own window, since
  // the worker used the automatic one.
  if (prepared && prepared->first == settings_generation_ &&
      prepared->second.size() == file.raw.size() && !file.window.first && !file.window.second) {
    file.curves = std::move(prepared->second);
    for (size_t i = 0; i < file.curves.size(); ++i) file.curves[i].look = looks[i];
  } else {
    // AnalyzeFile fills these in by index and does not add any, so there must be one for each raw
    // curve beforehand.
    for (size_t i = 0; i < file.raw.size(); ++i) file.curves.push_back({{}, {}, looks[i]});
    AnalyzeFile(file, *settings_);
  }
  arrived_.push_back(std::move(file));
  RedrawSoon();
}

// The one place where files_ and the list grow, both by the same data set. It can move the
// elements of files_, so pointers got from Checked earlier must not be used after it.
void Workbench::TakeArrived() {
  for (File& file : arrived_) {
    std::vector<CurveLook> looks;
    for (const Curve& c : file.curves) looks.push_back(c.look);
    // The list is given the path and curves before the next line moves them away.
    list_->AddFile(file.path, file.raw, looks);
    files_.push_back(std::move(file));
  }
  arrived_.clear();
}

void Workbench::RedrawSoon() {
  // A timer already running is left to run out. Started again with each file, it would not fire as
  // long as files kept coming quickly.
  if (!redraw_timer_->isActive()) redraw_timer_->start();
}

// Fits all curves of one data set with its own window. It also sets or clears settings_error_,
// which RedrawNow shows in place of the counts.
void Workbench::AnalyzeFile(File& file, const SettingsPanel& panel) {
  QString error;
  const auto values = panel.Read(&error);
  settings_error_ = values ? QString() : error;
  for (size_t i = 0; i < file.raw.size(); ++i) {
    Curve& c = file.curves[i];
    if (!values) {
      // The measured points can still be drawn, unscaled; the old fit is dropped, as it does not
      // belong to the settings now in the panel.
      c.scaled = file.raw[i];
      c.analysis = {};
      c.analysis.error = error.toStdString();
      continue;
    }
    ScaleAndFit(file.raw[i], SettingsFor(*values, file.window), c.scaled, c.analysis);
  }
}

void Workbench::Refresh() {
  // Before the fits below, or files waiting in arrived_ would enter the list later with a fit by
  // the old settings.
  TakeArrived();
  // Makes the fits still under way on the worker out of date, so Loaded does them again.
  ++settings_generation_;
  // A window typed or dragged belongs to the data sets shown now.
  QString error;
  if (const auto values = settings_->Read(&error)) {
    const Window typed{values->analysis.from, values->analysis.to};
    // Only a change in the boxes themselves counts. Otherwise changing any other setting would
    // give the window in the boxes to all data sets shown, over their own.
    if (typed != box_window_) {
      box_window_ = typed;
      for (size_t f = 0; f < files_.size(); ++f)
        for (size_t c = 0; c < files_[f].curves.size(); ++c)
          if (list_->IsChecked(static_cast<int>(f), static_cast<int>(c))) {
            // The window belongs to the whole data set, so one checked curve is enough to give it
            // to all its curves.
            files_[f].window = typed;
            break;
          }
    }
  }
  // Unchecked curves are fitted as well: checking one later takes just a redraw.
  for (File& f : files_) AnalyzeFile(f, *settings_);
  Redraw();
}

void Workbench::ChooseCurve(int file, int curve) {
  TakeArrived();
  if (file < 0 || file >= static_cast<int>(files_.size())) return;
  chosen_ = {file, curve};
  list_->SetCurrentCurve(file, curve);
  // The boxes show the chosen data set's own window.
  const Window& window = files_[static_cast<size_t>(file)].window;
  if (window != box_window_) {
    // Noted before the boxes change, so that a Refresh set off by them sees no new window and does
    // not give this one to the other data sets shown.
    box_window_ = window;
    settings_->ShowWindow(window.first, window.second);
  }
  RedrawNow();
}

// Reads everything again from the files. Paths and windows are gathered before files_ is cleared;
// the windows wait in kept_windows_ until Loaded puts them back.
void Workbench::ReloadAll() {
  ++settings_generation_;
  QStringList paths;
  // Files waiting in arrived_ are not in files_ yet, and would be missing from the paths collected
  // below.
  TakeArrived();
  kept_windows_.clear();
  for (const File& f : files_) {
    // A combined data set goes back to its sources; whether they are combined again is up to the
    // settings as they are now.
    paths << (f.sources.isEmpty() ? QStringList{f.path} : f.sources);
    if (f.window.first || f.window.second)
      kept_windows_.insert(f.sources.isEmpty() ? f.path : f.sources.join(QLatin1Char('\n')),
                           f.window);
  }
  // Files that could not be read are tried again: a unit now given opens them.
  retrying_ = failed_;
  paths << failed_;
  // Emptied because Loaded fills it again with the files that still fail; those kept would be
  // counted twice.
  failed_.clear();
  files_.clear();
  while (list_->topLevelItemCount() > 0) list_->RemoveFile(0);
  // Matches no curve, as the old indexes mean nothing once the list is refilled in the order of
  // arrival.
  chosen_ = {-1, -1};
  colours_used_ = 0;
  AddFiles(paths);
}

// File by file and curve by curve, the order in which the plots and the table get them, so a row
// number is an index into this. The pointers hold only until files_ changes.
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
  // The time taken sets the next wait: a redraw of 200 ms gives 800 ms, one of 10 ms the least of
  // 100 ms, and a very slow one no more than 3 s.
  took.start();
  RedrawNow();
  // While files arrive, redraws take at most a fifth of the time: a wafer's
  // files are drawn a few times on the way, not once per file.
  redraw_timer_->setInterval(static_cast<int>(std::clamp<qint64>(4 * took.elapsed(), 100, 3000)));
}

// Draws all views from the curves checked now. The files that have arrived are taken in first,
// because Checked returns pointers that this could make invalid.
void Workbench::RedrawNow() {
  TakeArrived();
  const auto checked = Checked();
  std::vector<WorkbenchPlots::Shown> shown;
  std::vector<ResultsTable::Row> rows;
  // These two run in step: the fit at an index belongs to the curve at the same index, and curves
  // without a fit are in neither.
  std::vector<const MeasuredCurve*> fitted_curves;
  std::vector<FitReport> fits;
  const QString epsr = settings_->EpsrText();
  int chosen = -1;
  for (const auto& [file, curve] : checked) {
    // chosen_ counts in files_, the views count the curves shown. If only the third curve of the
    // first file is checked and chosen, {0, 2} becomes 0; a chosen curve that is unchecked leaves
    // -1.
    if (chosen_.first == file - files_.data() && chosen_.second == curve - file->curves.data())
      chosen = static_cast<int>(shown.size());
    shown.push_back({&curve->scaled, &curve->analysis, curve->look});
    rows.push_back({&curve->scaled, &curve->analysis, curve->look, epsr});
    if (curve->analysis.fit) {
      fitted_curves.push_back(&curve->scaled);
      fits.push_back(*curve->analysis.fit);
    }
  }
  plots_->Show(shown, chosen);
  table_->SetRows(rows, chosen);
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
    // Done once, at the first redraw with two fits, so later redraws do not change an axis picked
    // since.
    series_axis_chosen_ = true;
    std::vector<double> f, t;
    for (const MeasuredCurve* c : fitted_curves) {
      if (c->frequency) f.push_back(*c->frequency);
      if (const auto temperature = TemperatureOf(*c)) t.push_back(*temperature);
    }
    auto varies = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      // Sorted, so the ends differ exactly when any two values do: 1 kHz and 10 kHz vary, 1 kHz
      // twice does not. Curves without the quantity are not in the list, and a single value cannot
      // vary.
      return v.size() > 1 && v.front() != v.back();
    };
    series_->SetAxis(varies(f)   ? SeriesAxis::Frequency
                     : varies(t) ? SeriesAxis::Temperature
                                 : SeriesAxis::FileOrder);
  }
  // Moved away, so this has to come after the choice of the axis, which reads fitted_curves.
  series_->SetFits(std::move(fitted_curves), std::move(fits));
  int total = 0;
  for (const File& f : files_) total += static_cast<int>(f.curves.size());
  QString status =
      settings_error_.isEmpty()
          ? tr("%1 files, %2 curves, %3 shown").arg(files_.size()).arg(total).arg(checked.size())
          : settings_error_;
  // An error in the settings has the line to itself; the count of failed files joins only the
  // usual text.
  if (settings_error_.isEmpty() && !failed_.isEmpty())
    status += tr(" — %n file(s) could not be read", nullptr, static_cast<int>(failed_.size()));
  status_->setText(status);
  status_->setToolTip(status);
  // Last, so that whoever listens finds the views and the status already up to date.
  emit refreshed();
}

QString Workbench::Status() const {
  return status_->text();
}

void Workbench::RemoveSelectedFiles() {
  TakeArrived();
  std::vector<int> selected = list_->SelectedFiles();
  // From the highest index down, so a removal does not shift those still to come: with 1 and 3
  // selected, removing 1 first would turn the old 3 into 2.
  std::sort(selected.rbegin(), selected.rend());
  for (int f : selected) {
    list_->RemoveFile(f);
    files_.erase(files_.begin() + f);
  }
  // The indexes behind the removed files have moved, so the old choice could point at another
  // curve.
  chosen_ = {-1, -1};
  Redraw();
}

void Workbench::UseFit() {
  const auto checked = Checked();
  int row = table_->currentRow();
  // Without a usable current row the search starts at the top; from there it goes down to the
  // first curve that has a fit.
  if (row < 0 || row >= static_cast<int>(checked.size())) row = 0;
  for (size_t k = static_cast<size_t>(row); k < checked.size(); ++k) {
    const CurveAnalysis& a = checked[k].second->analysis;
    if (!a.fit) continue;
    // N and V0 to the digits their uncertainty leaves: the main window's
    // boxes get numbers that mean what they say.
    const FitResult& r = a.fit->result;
    const double n = RoundedToUncertainty(r.doping, r.DopingUncertainty());
    const double vbi = RoundedToUncertainty(r.built_in, r.BuiltInUncertainty());
    // A function set from outside, called only if there is one. N and Vbi go rounded, the
    // permittivity and the area just as the fit holds them.
    if (use_fit) use_fit(n, vbi, a.fit->relative_permittivity, a.fit->area);
    status_->setText(tr("Main window: N = %1 m⁻³, Vbi = %2 V (rounded to their uncertainty), "
                        "εr = %3, A = %4 m² from %5")
                         .arg(ShortestQText(n), ShortestQText(vbi),
                              ShortestQText(a.fit->relative_permittivity),
                              ShortestQText(a.fit->area), CurveTitle(checked[k].second->scaled)));
    return;
  }
  status_->setText(tr("No fit to use: no curve shown has one"));
}

void Workbench::SaveResults(const QString& path) const {
  // The suffix decides, in capitals or not: anything but json is written as CSV.
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  // Settled before a line is written, since the header and all rows need the same columns: one fit
  // with a temperature gives the column to every row.
  bool with_t = false, with_power = false;
  std::vector<const FitReport*> fits;
  for (const auto& [file, curve] : Checked())
    if (curve->analysis.fit) {
      fits.push_back(&*curve->analysis.fit);
      with_t = with_t || fits.back()->temperature.has_value();
      with_power = with_power || fits.back()->power.has_value();
    }
  // JSON lines have no header. Without a fit the CSV file holds its header alone and the JSON file
  // is empty.
  std::string text = json ? std::string() : FitCsvHeader(with_t, with_power);
  for (const FitReport* f : fits)
    text += json ? FitJsonLine(*f) : FitCsvRow(*f, with_t, with_power);
  SaveBytes(path, QByteArray::fromStdString(text));
}

void Workbench::SaveReport(const QString& path) {
  QStringList files;
  for (const File& f : files_) {
    files << f.path;
    // Indented under the data set they were combined into.
    for (const QString& source : f.sources) files << QStringLiteral("    ") + source;
  }
  std::vector<QCustomPlot*> pictures;
  // The cast relies on the plots being numbered from 0 to kPlots - 1 without a gap.
  for (int i = 0; i < WorkbenchPlots::kPlots; ++i)
    pictures.push_back(plots_->Plot(static_cast<WorkbenchPlots::Which>(i)));
  pictures.push_back(series_->Plot());
  // The curves shown, each by its colour (the shape's word where colours repeat).
  std::vector<std::pair<QColor, QString>> legend;
  for (const auto& [file, curve] : Checked())
    legend.emplace_back(curve->look.colour, CurveTitle(curve->scaled));
  ReportContent content{tr("Measured data"), pictures, table_, settings_->Describe(), files};
  content.legend = std::move(legend);
  WriteReportPdf(path, content);
}

void Workbench::AskAndSaveResults() {
  // SaveResults goes by the path's suffix and is not told which of these filters was picked.
  AskAndSave(this, tr("Export results"), QStringLiteral("results.csv"),
             {QStringLiteral("CSV (*.csv)"), tr("JSON lines (*.json)")},
             [this](const QString& path) { SaveResults(path); });
}

void Workbench::AskAndSaveReport() {
  AskAndSave(this, tr("Save report"), QStringLiteral("report.pdf"), {tr("PDF document (*.pdf)")},
             [this](const QString& path) { SaveReport(path); });
}

void Workbench::dragEnterEvent(QDragEnterEvent* e) {
  // Any addresses are let in here; which of them are local files is found out at the drop.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void Workbench::dropEvent(QDropEvent* e) {
  QStringList paths;
  paths << LocalPathsOf(e->mimeData()->urls());
  if (paths.isEmpty()) return;
  e->acceptProposedAction();
  // Queued, with the paths copied, so the drop is answered first and the program dragged from does
  // not wait while folders are listed.
  QMetaObject::invokeMethod(
      this, [this, paths] { AddFiles(paths); }, Qt::QueuedConnection);
}

void Workbench::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // At the first showing only: a window hidden and shown again keeps the size the user gave it.
  if (!fitted_to_screen_) {
    fitted_to_screen_ = true;
    FitToScreen();
  }
}

void Workbench::FitToScreen() {
  const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!on) return;
  const QRect room = on->availableGeometry();
  // The frame is the window manager's; till it is known, a usual one.
  const QSize frame = frameGeometry().size() - geometry().size();
  // Before the frame is known the difference may be 0 × 0, and 8 × 32 stands in for it.
  const QSize margins(std::max(frame.width(), 8), std::max(frame.height(), 32));
  // With 1366 × 728 available and that frame, 1280 × 860 becomes 1280 × 696: the width fits, the
  // height is cut.
  const QSize size(std::min(width(), room.width() - margins.width()),
                   std::min(height(), room.height() - margins.height()));
  // Not below what the layout needs, even where the screen has less room.
  resize(size.expandedTo(minimumSizeHint()));
  QRect outer(frameGeometry().topLeft(), size + margins);
  if (!room.contains(outer)) {
    // The 1 is there because QRect's right edge is left + width - 1: in a room from 0 to 1365, a
    // frame 1288 wide may start at 78 at most. The inner maximum keeps the upper bound from
    // falling below the lower, which std::clamp does not allow; a frame too wide then starts at
    // the left edge.
    outer.moveLeft(std::clamp(outer.left(), room.left(),
                              std::max(room.left(), room.right() - outer.width() + 1)));
    outer.moveTop(std::clamp(outer.top(), room.top(),
                             std::max(room.top(), room.bottom() - outer.height() + 1)));
    move(outer.topLeft());
  }
}

QWidget* Workbench::MakeCheckButton() {
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("CheckCurves"));
  button->setText(tr("Check…"));
  button->setToolTip(tr("Check all curves, none, or those like the current one"));
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(button);
  menu->setObjectName(QStringLiteral("CheckMenu"));
  auto add = [&](const char* name, const QString& text, auto slot) {
    QAction* action = menu->addAction(text, this, slot);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  add("CheckAll", tr("All curves"), [this] { list_->CheckAll(true); });
  add("CheckNone", tr("No curve"), [this] { list_->CheckAll(false); });
  menu->addSeparator();
  // Captured by value in the actions below, because they are used long after this function has
  // returned.
  auto like = [this](CurveList::Like l) {
    if (!list_->CheckLikeCurrent(l)) status_->setText(tr("Choose a curve in the list first"));
  };
  add("CheckFrequency", tr("Only the current curve's frequency"),
      [like] { like(CurveList::Like::Frequency); });
  add("CheckDirection", tr("Only the current curve's sweep direction"),
      [like] { like(CurveList::Like::Direction); });
  add("CheckFile", tr("Only the current curve's file"), [like] { like(CurveList::Like::File); });
  button->setMenu(menu);
  return button;
}

void Workbench::keyPressEvent(QKeyEvent* e) {
  // Escape is taken only while files load; at other times it goes on to QWidget like any other
  // key.
  if (e->key() == Qt::Key_Escape && Loading()) {
    CancelLoading();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace cv

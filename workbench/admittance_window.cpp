/*
 * Finds trap energies from capacitance-frequency curves taken at several temperatures, and shows
 * them as four plots, a summary and a table. Curves collect in curves_; adding or clearing them,
 * editing a box or ticking a temperature leads to Analyze, which reads the settings, runs the
 * numerics on the curves not in left_out_ and calls Redraw. Redraw and the exports work from the
 * state it leaves: result_ counts only while analysed_ is true, and problem_ holds the reason for
 * a refusal. A curve is known by its file and index, so its tick survives the rebuilding of the
 * table.
 */
#include "workbench/admittance_window.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "charts/chart_export.h"
#include "charts/chart_series.h"
#include "charts/chart_view.h"
#include "charts/file_dialogs.h"
#include "charts/local_path.h"
#include "charts/message_box.h"
#include "pipeline/admittance_files.h"
#include "pipeline/analysis_request.h"
#include "report/admittance_report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"
#include "workbench/padded_view.h"
#include "workbench/plot_panel.h"
#include "workbench/qt_text.h"
#include "workbench/report_pdf.h"
#include "workbench/value_text.h"

namespace cv {
namespace {

// Cold blue to hot red, by the curve's rank in temperature.
QColor ByTemperature(size_t k, size_t n) {
  // The hue runs from 240 down to 0 in equal steps: five curves get 240, 180, 120, 60 and 0. The
  // lower bound of 1 keeps a single curve from dividing by zero. k must stay below n, as the
  // arithmetic is unsigned.
  return QColor::fromHsv(static_cast<int>(240 - 240 * k / std::max<size_t>(1, n - 1)), 210, 200);
}

// -f dC/df at f0, on the line between the points about it (log f).
double DerivativeAt(const AdmittanceCurve& c, const Inflection& in) {
  const Values& f = c.frequency;
  const Values& d = in.minus_f_dc_df;
  // Needs rising frequencies. The search starts at 1 so that a point before it exists, and an f0
  // above the last frequency takes the last value. For f0 = 1000 between 100 and 10000, t = ln 10
  // / ln 100 = 0.5, halfway between the two derivatives.
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i] >= in.f0) {
      const double t = std::log(in.f0 / f[i - 1]) / std::log(f[i] / f[i - 1]);
      return d[i - 1] + t * (d[i] - d[i - 1]);
    }
  return d.empty() ? 0.0 : d.back();
}

// The order is that of the header labels set in the constructor, and kColumns, kept last, is their
// count. A new column needs its label at the same place.
enum Column { kFile, kT, kF0, kF0Error, kF0G, kChf, kStep, kMethod, kUsed, kColumns };

}  // namespace

// Qt::Window keeps this a window of its own although it has a parent. The timer is made here,
// ahead of the body, because the boxes built there connect to it.
AdmittanceWindow::AdmittanceWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), rest_(new QTimer(this)) {
  setObjectName(QStringLiteral("Admittance"));
  setWindowTitle(tr("Admittance spectroscopy"));
  resize(1200, 820);
  // The order must match the Which values, since Redraw picks a panel by indexing plots_ with
  // them.
  const PlotPanel::Axes kinds[kPlots] = {
      {"CapacitancePlot",
       QStringLiteral("log₁₀ f [Hz]"),
       QStringLiteral("C [F]"),
       {QStringLiteral("log₁₀ f"), QString(), QStringLiteral("log10_f")},
       {QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("C")}},
      {"DerivativePlot",
       QStringLiteral("log₁₀ f [Hz]"),
       QStringLiteral("−f dC/df [F]"),
       {QStringLiteral("log₁₀ f"), QString(), QStringLiteral("log10_f")},
       {QStringLiteral("−f dC/df"), QStringLiteral("F"), QStringLiteral("minus_f_dC_df")}},
      {"ArrheniusPlot",
       QStringLiteral("1000/T [1/K]"),
       QStringLiteral("ln(ω₀/T²)"),
       {QStringLiteral("1000/T"), QStringLiteral("1/K"), QStringLiteral("inverse_T_1000")},
       {QStringLiteral("ln(ω₀/T²)"), QString(), QStringLiteral("ln_w0")}},
      {"DosPlot",
       QStringLiteral("E [eV]"),
       QStringLiteral("Nt [m⁻³ eV⁻¹]"),
       {QStringLiteral("E"), QStringLiteral("eV"), QStringLiteral("E")},
       {QStringLiteral("Nt"), QStringLiteral("m⁻³ eV⁻¹"), QStringLiteral("Nt")}},
  };
  auto* grid = new QGridLayout;
  for (int i = 0; i < kPlots; ++i) {
    plots_[i] = std::make_unique<PlotPanel>(this, kinds[i]);
    // Two panels to a row: the third, i = 2, goes to row 1, column 0.
    grid->addWidget(plots_[i]->Chart(), i / 2, i % 2);
    KeepPointsInside(plots_[i]->Chart(), plots_[i]->View());
  }
  auto* settings = new QHBoxLayout;
  t2_ = new QCheckBox(QStringLiteral("ln(ω₀/T²)"), this);
  t2_->setObjectName(QStringLiteral("T2"));
  t2_->setChecked(true);
  t2_->setToolTip(tr("Unticked: ln ω₀ against 1/T, without the T² of the prefactor"));
  settings->addWidget(t2_);
  auto box = [&](const char* name, const QString& label, const QString& text,
                 const QString& placeholder, const QString& tip) {
    auto* edit = new QLineEdit(text, this);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(tip);
    edit->setMaximumWidth(110);
    settings->addWidget(new QLabel(label, this));
    settings->addWidget(edit);
    // Each edit starts the single-shot timer over, so the analysis runs once, 300 ms after the
    // typing stops, and not for every character.
    connect(edit, &QLineEdit::textChanged, rest_, qOverload<>(&QTimer::start));
    return edit;
  };
  mstar_ = box("Mstar", QStringLiteral("m*/m₀"), QStringLiteral("1"), {},
               tr("The effective mass for the capture cross-section"));
  vbi_ = box("Vbi", QStringLiteral("Vbi [V]"), {}, tr("for the DOS"),
             tr("The built-in potential: with εr, the density of states"));
  epsr_ = box("Epsr", QStringLiteral("εr"), {}, tr("for the DOS"),
              tr("The relative permittivity: with Vbi, the density of states"));
  area_ = box("Area", tr("Area [m²]"), {}, tr("from the file"),
              tr("The junction area; else each file's own"));
  settings->addStretch(1);
  auto* add = new QPushButton(tr("Add files…"), this);
  add->setObjectName(QStringLiteral("AddCfFiles"));
  auto* clear = new QPushButton(tr("Clear"), this);
  clear->setObjectName(QStringLiteral("ClearCf"));
  auto* results = new QPushButton(tr("Export results…"), this);
  results->setObjectName(QStringLiteral("ExportCfResults"));
  auto* report = new QPushButton(tr("Report (PDF)…"), this);
  report->setObjectName(QStringLiteral("ExportCfReport"));
  for (QPushButton* b : {add, clear, results, report}) settings->addWidget(b);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("ArrheniusSummary"));
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("CfResults"));
  table_->setHorizontalHeaderLabels({tr("File"), QStringLiteral("T [K]"), QStringLiteral("f₀ [Hz]"),
                                     QStringLiteral("± [Hz]"), tr("G/ω peak [Hz]"),
                                     QStringLiteral("C_hf [F]"), QStringLiteral("ΔC [F]"),
                                     tr("Method"), tr("Used")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMaximumHeight(190);
  table_->horizontalHeaderItem(kT)->setToolTip(
      tr("Untick a temperature to leave it out of the Arrhenius fit"));
  // A click on a T box fits again once the table has finished with the click.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    const int row = item->row();
    // Only the T column carries a check box. The row number is also the index into rows_, which
    // Redraw fills in table order.
    if (item->column() != kT || row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    const auto key = std::make_pair(rows_[static_cast<size_t>(row)]->file,
                                    rows_[static_cast<size_t>(row)]->index);
    if (item->checkState() == Qt::Checked)
      left_out_.erase(key);
    else
      left_out_.insert(key);
    // Analyze ends in Redraw, which replaces the table's items, among them the one whose change is
    // being reported. Queuing the call lets this signal finish with the item first.
    QMetaObject::invokeMethod(this, &AdmittanceWindow::Analyze, Qt::QueuedConnection);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addLayout(grid, 1);
  layout->addWidget(summary_);
  layout->addWidget(table_);

  rest_->setSingleShot(true);
  rest_->setInterval(300);
  connect(rest_, &QTimer::timeout, this, &AdmittanceWindow::Analyze);
  connect(t2_, &QCheckBox::toggled, this, &AdmittanceWindow::Analyze);
  connect(add, &QPushButton::clicked, this,
          [this] { AddFiles(AskOpenFiles(this, tr("Add C-f files"), MeasuredFileFilters())); });
  connect(clear, &QPushButton::clicked, this, &AdmittanceWindow::Clear);
  connect(results, &QPushButton::clicked, this, [this] {
    AskAndSave(this, tr("Export results"), QStringLiteral("admittance.csv"),
               {QStringLiteral("CSV (*.csv)"), tr("JSON lines (*.json)")},
               [this](const QString& path) { SaveResults(path); });
  });
  connect(report, &QPushButton::clicked, this, [this] {
    AskAndSave(this, tr("Save report"), QStringLiteral("admittance.pdf"),
               {tr("PDF document (*.pdf)")}, [this](const QString& path) { SaveReport(path); });
  });
}

AdmittanceWindow::~AdmittanceWindow() = default;

void AdmittanceWindow::AddSpectra(const QString& file, const std::vector<Spectrum>& spectra) {
  for (AdmittanceCurve& c : AdmittanceCurves(spectra)) curves_.push_back(std::move(c));
  files_ << file;
  Analyze();
}

void AdmittanceWindow::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    std::vector<std::string> skipped;
    // The try block is inside the loop, so a file that cannot be read shows its error and the
    // others are still added. Its path reaches files_, the list printed in the report, only after
    // a successful read.
    try {
      for (AdmittanceCurve& c : ReadAdmittanceCurves({LocalPathBytes(path)}, {}, &skipped))
        curves_.push_back(std::move(c));
      files_ << path;
    } catch (const Exception& e) {
      ShowException(e);
    }
  }
  // One analysis for the whole batch, after the last file.
  Analyze();
}

void AdmittanceWindow::Clear() {
  curves_.clear();
  // The ticks go too; otherwise a file added again would come back with its old temperatures still
  // left out.
  left_out_.clear();
  files_.clear();
  Analyze();
}

void AdmittanceWindow::Analyze() {
  // An edit may have left the timer running; this run already takes in the new text, so the
  // pending one would only repeat it.
  rest_->stop();
  AdmittanceSettings settings;
  settings.t2 = t2_->isChecked();
  problem_.clear();
  // An empty box is no error and gives no value. Text that is not a number gives no value either,
  // but sets problem_, which stops the analysis below. With several bad boxes the last one read is
  // the one named.
  auto number = [&](QLineEdit* edit, const QString& label) -> std::optional<double> {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    try {
      return TextToDouble(text.toStdString(), ".");
    } catch (const Exception&) {
      problem_ = tr("%1: '%2' is not a number").arg(label, text);
      return std::nullopt;
    }
  };
  settings.mstar = number(mstar_, QStringLiteral("m*/m₀")).value_or(1);
  settings.vbi = number(vbi_, QStringLiteral("Vbi"));
  settings.epsr = number(epsr_, QStringLiteral("εr"));
  settings.area = number(area_, tr("Area"));
  // These test whether a value was given, not whether it is nonzero, so a Vbi of 0 counts. With
  // only one of the two the rest of the analysis still runs, without the density of states.
  settings.dos = settings.vbi && settings.epsr;
  // The old result is dropped before anything can fail, so a refused analysis cannot leave earlier
  // numbers on the plots or in an export.
  analysed_ = false;
  result_ = {};
  std::vector<AdmittanceCurve> in_fit;
  for (const AdmittanceCurve& c : curves_)
    if (!left_out_.count({c.file, c.index})) in_fit.push_back(c);
  if (problem_.isEmpty() && !in_fit.empty()) {
    // A failure ends as text in the summary and not in a modal box, so half-typed settings do not
    // interrupt the typing.
    try {
      result_ = AnalyzeAdmittance(in_fit, settings);
      analysed_ = true;
    } catch (const SettingError& e) {
      problem_ = QString::fromUtf8(e.what());
    } catch (const Exception& e) {
      problem_ = QString::fromStdString(e.Message());
    }
  }
  Redraw();
}

QString AdmittanceWindow::Summary() const {
  return summary_->text();
}

void AdmittanceWindow::Redraw() {
  for (auto& p : plots_) p->Clear();
  auto add = [&](Which which, QColor colour, bool markers, int size = 4) {
    return plots_[which]->Add(colour, markers, size);
  };
  // Before an analysis (or where it fails), the curves as read.
  const std::vector<AdmittanceCurve>& curves = analysed_ ? result_.curves : curves_;
  const size_t n = curves.size();
  std::vector<Point> marks;
  for (size_t k = 0; k < n; ++k) {
    const AdmittanceCurve& c = curves[k];
    const QColor colour = ByTemperature(k, n);
    std::vector<Point> cf, df;
    // The inflections run parallel to result_.curves, so k serves for both. Without an analysis
    // the derivative is worked out here from the raw curve.
    const Values d =
        analysed_ ? result_.inflections[k].minus_f_dc_df : MinusFDcDf(c.frequency, c.capacitance);
    for (size_t i = 0; i < c.frequency.size(); ++i) {
      cf.push_back({std::log10(c.frequency[i]), c.capacitance[i]});
      df.push_back({std::log10(c.frequency[i]), d[i]});
    }
    add(kCapacitance, colour, false)->SetPoints(std::move(cf));
    add(kDerivative, colour, false)->SetPoints(std::move(df));
    // The marks are collected and drawn after the curves. The plot's x is log f and DerivativeAt
    // interpolates over log f too, so a mark lies on the drawn line even where f0 falls between
    // two measured points.
    if (analysed_ && result_.inflections[k].in_window)
      marks.push_back(
          {std::log10(result_.inflections[k].f0), DerivativeAt(c, result_.inflections[k])});
  }
  // Curves left out of the fit by the user, grey.
  if (analysed_)
    for (const AdmittanceCurve& c : curves_)
      if (left_out_.count({c.file, c.index})) {
        // Reached only after an analysis, as result_.curves then lacks these curves; without one,
        // the loop above has already drawn curves_ whole.
        std::vector<Point> cf, df;
        const Values d = MinusFDcDf(c.frequency, c.capacitance);
        for (size_t i = 0; i < c.frequency.size(); ++i) {
          cf.push_back({std::log10(c.frequency[i]), c.capacitance[i]});
          df.push_back({std::log10(c.frequency[i]), d[i]});
        }
        add(kCapacitance, QColor(170, 170, 170), false)->SetPoints(std::move(cf));
        add(kDerivative, QColor(170, 170, 170), false)->SetPoints(std::move(df));
      }
  if (!marks.empty()) {
    ChartSeries* s = add(kDerivative, Qt::black, true, 7);
    s->Graph()->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::black, Qt::yellow, 8));
    s->SetPoints(std::move(marks));
  }
  QStringList words;
  if (analysed_) {
    plots_[kArrhenius]->Chart()->yAxis->setLabel(t2_->isChecked() ? QStringLiteral("ln(ω₀/T²)")
                                                                  : QStringLiteral("ln ω₀"));
    for (const Arrhenius& a : result_.arrhenius) {
      std::vector<Point> points, line;
      double lo = INFINITY, hi = -INFINITY;
      for (size_t k = 0; k < a.used.size(); ++k) {
        // The fit is over 1/T but the axis shows 1000/T. For f0 = 1000 Hz at 200 K the point is at
        // x = 5, with ω₀ = 6283 and ln(6283 / 40000) = -1.85; without the T² it is ln 6283 = 8.75.
        const double t = a.temperatures[k], w0 = 2 * std::numbers::pi * a.f0[k];
        const double x = 1 / t;
        points.push_back({1000 * x, a.t2 ? std::log(w0 / (t * t)) : std::log(w0)});
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      // A little beyond the points, so that none sits on the plot's edge.
      const double margin = 0.04 * (hi - lo);
      // The slope belongs to 1/T, so the line is evaluated at the unscaled x and only the plotted
      // coordinate is multiplied by 1000.
      for (double x : {lo - margin, hi + margin})
        line.push_back({1000 * x, a.intercept + a.slope * x});
      add(kArrhenius, QColor(30, 90, 170), true, 7)->SetPoints(std::move(points));
      add(kArrhenius, QColor(200, 60, 40), false)->SetPoints(std::move(line));
      QString text = tr("Ea = %1 eV over %2 temperatures")
                         .arg(WithError(a.ea, a.ea_uncertainty))
                         .arg(a.used.size());
      text += QStringLiteral(" (%1–%2 K)").arg(Short(a.t_from), Short(a.t_to));
      if (result_.arrhenius.size() > 1) text += tr(", trap %1").arg(a.trap);
      if (a.bias) text += tr(" at %1 V").arg(Short(*a.bias));
      // Without the T² the prefactor is a plain frequency and gives no cross-section. sigma is
      // dereferenced only in the T² branch, so it must hold a value whenever a.t2 is set.
      text += a.t2 ? tr("; ξ = %1 s⁻¹ K⁻², σ = %2 m² (m* = %3 m₀)")
                         .arg(WithError(a.prefactor, a.prefactor_stderr),
                              WithError(*a.sigma, a.sigma_stderr.value_or(0)), Short(a.mstar))
                   : tr("; ν₀ = %1 s⁻¹ (no T²: no cross-section)")
                         .arg(WithError(a.prefactor, a.prefactor_stderr));
      words << text;
    }
    for (const DensityOfStates& d : result_.dos) {
      std::vector<Point> points;
      for (size_t i = 0; i < d.energy.size(); ++i) points.push_back({d.energy[i], d.nt[i]});
      // d.curve is an index into the analysed curves, so with the same n the density of states
      // gets the colour of the capacitance curve it came from.
      add(kDos, ByTemperature(d.curve, n), false)->SetPoints(std::move(points));
    }
    if (result_.dos.empty())
      words << tr("Density of states: give Vbi and εr (and the area where the files state none).");
  }
  if (!problem_.isEmpty()) words << problem_;
  if (n == 0)
    words << tr(
        "No C-f curves: add files of C (or impedance) against frequency, one per temperature.");
  summary_->setText(words.join(QLatin1Char('\n')));
  // Titles: the Arrhenius result on its own plot.
  QCustomPlot* arrhenius = plots_[kArrhenius]->Chart();
  // Redraw runs many times but the title is inserted once: a single row means that it is not there
  // yet. Inserting row 0 moves the plot itself down to row 1, and later calls find the title at
  // (0, 0).
  if (arrhenius->plotLayout()->rowCount() == 1) {
    arrhenius->plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(arrhenius, QString(), QFont(font().family(), 9));
    title->setObjectName(QStringLiteral("ArrheniusTitle"));
    arrhenius->plotLayout()->addElement(0, 0, title);
  }
  if (auto* title = qobject_cast<QCPTextElement*>(arrhenius->plotLayout()->element(0, 0)))
    title->setText(
        analysed_ && !result_.arrhenius.empty()
            ? QStringLiteral("Ea = %1 eV")
                  .arg(WithError(result_.arrhenius.front().ea, result_.arrhenius.front().ea_stderr))
            : QString());
  for (int i = 0; i < kPlots; ++i) plots_[i]->Show(i == kDos);
  // The table: a row per curve, those left out of the fit by the user among
  // them, in order of bias and temperature.
  struct Row {
    const AdmittanceCurve* curve;
    int analysed;  // its index in the result, -1 where none
  };
  std::vector<Row> rows;
  for (size_t k = 0; k < n; ++k) rows.push_back({&curves[k], analysed_ ? static_cast<int>(k) : -1});
  for (const AdmittanceCurve& c : curves_)
    if (left_out_.count({c.file, c.index})) rows.push_back({&c, -1});
  // A missing bias or temperature sorts as 0, so a curve of unknown temperature comes before the
  // others of its bias. Curves with equal keys keep the order in which they were collected.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::pair(a.curve->bias.value_or(0), a.curve->temperature.value_or(0)) <
           std::pair(b.curve->bias.value_or(0), b.curve->temperature.value_or(0));
  });
  // Filling the table emits itemChanged, whose handler queues another Analyze and so another
  // Redraw; unblocked, the two would go on calling each other.
  const QSignalBlocker quiet(table_);
  rows_.clear();
  table_->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    const AdmittanceCurve& c = *rows[r].curve;
    // These pointers lead into curves_ or result_.curves and are good only until either changes.
    // Code that changes them must end in Redraw, which fills rows_ afresh.
    rows_.push_back(&c);
    auto set = [&](int column, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      table_->setItem(static_cast<int>(r), column, item);
      return item;
    };
    set(kFile, QFileInfo(QString::fromStdString(c.file)).fileName())
        ->setToolTip(QString::fromStdString(c.file));
    const bool out = left_out_.count({c.file, c.index}) > 0;
    QTableWidgetItem* t = set(kT, c.temperature ? Short(*c.temperature) : QStringLiteral("?"));
    t->setFlags(t->flags() | Qt::ItemIsUserCheckable);
    t->setCheckState(out ? Qt::Unchecked : Qt::Checked);
    // setRowCount keeps the items of the rows that remain. Blanking the result cells first stops a
    // row that leaves the loop early from showing the numbers of the previous analysis.
    for (int column : {kF0, kF0Error, kF0G, kChf, kStep, kMethod, kUsed}) set(column, QString());
    if (out) {
      set(kUsed, tr("no: left out by you"));
      continue;
    }
    if (rows[r].analysed < 0) continue;
    const Inflection& in = result_.inflections[static_cast<size_t>(rows[r].analysed)];
    // An empty method means that there is no inflection to show: its cells stay blank, while the
    // last column still gives the verdict. The G/ω peak below is independent of this.
    if (!in.method.empty()) {
      set(kF0, Short(in.f0));
      set(kF0Error, Short(in.f0_stderr));
      set(kChf, Short(in.c_hf));
      set(kStep, Short(in.dc));
      // The numerics' names of their methods, in the window's language.
      set(kMethod, in.method == "fit"          ? tr("fit")
                   : in.method == "derivative" ? tr("derivative")
                                               : QString::fromStdString(in.method));
    }
    if (in.f0_g) set(kF0G, Short(*in.f0_g));
    set(kUsed, in.in_window ? tr("yes") : tr("no: ") + QString::fromStdString(in.why));
  }
  table_->resizeColumnsToContents();
}

void AdmittanceWindow::SaveResults(const QString& path) {
  // The suffix decides the format, in either case of letters; a name without .json gets CSV.
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  std::string text;
  if (json) {
    // JSON carries only analysed curves, so without an analysis the text is empty. The CSV below
    // also lists the curves left out by the user.
    if (analysed_) {
      for (size_t i = 0; i < result_.curves.size(); ++i)
        text += InflectionJsonLine(result_.curves[i], result_.inflections[i]);
      for (const Arrhenius& a : result_.arrhenius) text += ArrheniusJsonLine(result_, a);
      for (const DensityOfStates& d : result_.dos) text += DosJsonLine(result_, d);
    }
    SaveBytes(path, QByteArray::fromStdString(text));
    return;
  }
  // Each curve's row, and the Arrhenius line it is on (empty where none).
  text = InflectionCsvHeader();
  // The header and the rows come with their line end, which is taken off so that further columns
  // can follow on the same line.
  text.pop_back();
  text +=
      ",in_fit,trap,Ea [eV],Ea_stderr [eV],Ea_uncertainty [eV],xi [s^-1 K^-2],xi_stderr [s^-1 "
      "K^-2],nu0 [s^-1],nu0_stderr [s^-1],sigma [m^2],sigma_stderr [m^2],m*/m0\n";
  // A missing, infinite or NaN value becomes an empty field, so the column count holds.
  auto number = [](std::optional<double> x) {
    return x && std::isfinite(*x) ? ShortestText(*x) : std::string();
  };
  // a.used holds indices into result_.curves. The first line that contains the curve is taken, and
  // null means that it is on none.
  auto line_of = [&](size_t curve) -> const Arrhenius* {
    for (const Arrhenius& a : result_.arrhenius)
      if (std::find(a.used.begin(), a.used.end(), curve) != a.used.end()) return &a;
    return nullptr;
  };
  if (analysed_)
    for (size_t i = 0; i < result_.curves.size(); ++i) {
      std::string row = InflectionCsvRow(result_.curves[i], result_.inflections[i]);
      row.pop_back();
      row += ",true,";
      if (const Arrhenius* a = line_of(i)) {
        row += std::to_string(a->trap) + ',' + number(a->ea) + ',' + number(a->ea_stderr) + ',' +
               number(a->ea_uncertainty) + ',';
        // The prefactor goes under xi or under nu0, and the commas fill the unused pair. Both
        // branches must span the same four columns and end with a comma, or sigma and what follows
        // would shift.
        row += a->t2 ? number(a->prefactor) + ',' + number(a->prefactor_stderr) + ",,,"
                     : ",," + number(a->prefactor) + ',' + number(a->prefactor_stderr) + ',';
        row += number(a->sigma) + ',' + number(a->sigma_stderr) + ',' + number(a->mstar);
      } else {
        row += std::string(10, ',');
      }
      text += row + '\n';
    }
  for (const AdmittanceCurve& c : curves_)
    if (left_out_.count({c.file, c.index})) {
      // A blank inflection with only its reason set goes through the same row writer, so these
      // lines have the same columns as the fitted ones.
      Inflection none;
      none.why = "left out of the fit by the user";
      std::string row = InflectionCsvRow(c, none);
      row.pop_back();
      text += row + ",false" + std::string(11, ',') + '\n';
    }
  SaveBytes(path, QByteArray::fromStdString(text));
}

void AdmittanceWindow::SaveReport(const QString& path) {
  QStringList settings{
      summary_->text(),
      QStringLiteral("m*/m₀: ") + mstar_->text(),
      QStringLiteral("Vbi: ") + vbi_->text(),
      QStringLiteral("εr: ") + epsr_->text(),
      tr("Area: ") + (area_->text().isEmpty() ? tr("from the file") : area_->text()),
      QStringLiteral("ln(ω₀/T²): ") + (t2_->isChecked() ? tr("yes") : tr("no"))};
  // The report takes the charts, table and summary as they stand on the screen, so it shows what
  // the last Redraw left. The charts still belong to plots_.
  std::vector<QCustomPlot*> pictures;
  for (const auto& p : plots_) pictures.push_back(p->Chart());
  WriteReportPdf(path, {tr("Admittance"), pictures, table_, settings, files_});
}

}  // namespace cv

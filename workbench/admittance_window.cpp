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
#include <QTableWidget>
#include <QTimer>
#include <cmath>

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
#include "workbench/plot_panel.h"
#include "workbench/report_pdf.h"
#include "workbench/value_text.h"

namespace cv {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Cold blue to hot red, by the curve's rank in temperature.
QColor ByTemperature(size_t k, size_t n) {
  return QColor::fromHsv(static_cast<int>(240 - 240 * k / std::max<size_t>(1, n - 1)), 210, 200);
}

QString Short(double x) {
  return QString::fromStdString(ShortValue(x));
}

// -f dC/df at f0, on the line between the points about it (log f).
double DerivativeAt(const AdmittanceCurve& c, const Inflection& in) {
  const Values& f = c.frequency;
  const Values& d = in.minus_f_dc_df;
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i] >= in.f0) {
      const double t = std::log(in.f0 / f[i - 1]) / std::log(f[i] / f[i - 1]);
      return d[i - 1] + t * (d[i] - d[i - 1]);
    }
  return d.empty() ? 0.0 : d.back();
}

enum Column { kFile, kT, kF0, kF0Error, kF0G, kChf, kStep, kMethod, kUsed, kColumns };

}  // namespace

AdmittanceWindow::AdmittanceWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), rest_(new QTimer(this)) {
  setObjectName(QStringLiteral("Admittance"));
  setWindowTitle(tr("Admittance spectroscopy"));
  resize(1200, 820);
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
    grid->addWidget(plots_[i]->Chart(), i / 2, i % 2);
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
    try {
      for (AdmittanceCurve& c : ReadAdmittanceCurves({LocalPathBytes(path)}, {}, &skipped))
        curves_.push_back(std::move(c));
      files_ << path;
    } catch (const Exception& e) {
      ShowException(e);
    }
  }
  Analyze();
}

void AdmittanceWindow::Clear() {
  curves_.clear();
  files_.clear();
  Analyze();
}

void AdmittanceWindow::Analyze() {
  rest_->stop();
  AdmittanceSettings settings;
  settings.t2 = t2_->isChecked();
  problem_.clear();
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
  settings.dos = settings.vbi && settings.epsr;
  analysed_ = false;
  result_ = {};
  if (problem_.isEmpty() && !curves_.empty()) {
    try {
      result_ = AnalyzeAdmittance(curves_, settings);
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
    const Values d =
        analysed_ ? result_.inflections[k].minus_f_dc_df : MinusFDcDf(c.frequency, c.capacitance);
    for (size_t i = 0; i < c.frequency.size(); ++i) {
      cf.push_back({std::log10(c.frequency[i]), c.capacitance[i]});
      df.push_back({std::log10(c.frequency[i]), d[i]});
    }
    add(kCapacitance, colour, false)->SetPoints(std::move(cf));
    add(kDerivative, colour, false)->SetPoints(std::move(df));
    if (analysed_ && result_.inflections[k].in_window)
      marks.push_back(
          {std::log10(result_.inflections[k].f0), DerivativeAt(c, result_.inflections[k])});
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
        const double t = a.temperatures[k], w0 = 2 * kPi * a.f0[k];
        const double x = 1 / t;
        points.push_back({1000 * x, a.t2 ? std::log(w0 / (t * t)) : std::log(w0)});
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      // A little beyond the points, so that none sits on the plot's edge.
      const double margin = 0.04 * (hi - lo);
      for (double x : {lo - margin, hi + margin})
        line.push_back({1000 * x, a.intercept + a.slope * x});
      add(kArrhenius, QColor(30, 90, 170), true, 7)->SetPoints(std::move(points));
      add(kArrhenius, QColor(200, 60, 40), false)->SetPoints(std::move(line));
      QString text = tr("Ea = %1 ± %2 eV over %3 temperatures")
                         .arg(Short(a.ea), Short(a.ea_uncertainty))
                         .arg(a.used.size());
      text += QStringLiteral(" (%1–%2 K)").arg(Short(a.t_from), Short(a.t_to));
      if (result_.arrhenius.size() > 1) text += tr(", trap %1").arg(a.trap);
      if (a.bias) text += tr(" at %1 V").arg(Short(*a.bias));
      text += a.t2 ? tr("; ξ = %1 s⁻¹ K⁻², σ = %2 m² (m* = %3 m₀)")
                         .arg(Short(a.prefactor), Short(*a.sigma), Short(a.mstar))
                   : tr("; ν₀ = %1 s⁻¹ (no T²: no cross-section)").arg(Short(a.prefactor));
      words << text;
    }
    for (const DensityOfStates& d : result_.dos) {
      std::vector<Point> points;
      for (size_t i = 0; i < d.energy.size(); ++i) points.push_back({d.energy[i], d.nt[i]});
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
  if (arrhenius->plotLayout()->rowCount() == 1) {
    arrhenius->plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(arrhenius, QString(), QFont(font().family(), 9));
    title->setObjectName(QStringLiteral("ArrheniusTitle"));
    arrhenius->plotLayout()->addElement(0, 0, title);
  }
  if (auto* title = qobject_cast<QCPTextElement*>(arrhenius->plotLayout()->element(0, 0)))
    title->setText(analysed_ && !result_.arrhenius.empty()
                       ? QStringLiteral("Ea = %1 ± %2 eV")
                             .arg(Short(result_.arrhenius.front().ea),
                                  Short(result_.arrhenius.front().ea_stderr))
                       : QString());
  for (int i = 0; i < kPlots; ++i) plots_[i]->Show(i == kDos);
  // The table: a row per curve.
  table_->setRowCount(static_cast<int>(n));
  for (size_t k = 0; k < n; ++k) {
    const AdmittanceCurve& c = curves[k];
    auto set = [&](int column, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      table_->setItem(static_cast<int>(k), column, item);
      return item;
    };
    set(kFile, QFileInfo(QString::fromStdString(c.file)).fileName())
        ->setToolTip(QString::fromStdString(c.file));
    set(kT, c.temperature ? Short(*c.temperature) : QStringLiteral("?"));
    for (int column : {kF0, kF0Error, kF0G, kChf, kStep, kMethod, kUsed}) set(column, QString());
    if (!analysed_) continue;
    const Inflection& in = result_.inflections[k];
    if (!in.method.empty()) {
      set(kF0, Short(in.f0));
      set(kF0Error, Short(in.f0_stderr));
      set(kChf, Short(in.c_hf));
      set(kStep, Short(in.dc));
      set(kMethod, QString::fromStdString(in.method));
    }
    if (in.f0_g) set(kF0G, Short(*in.f0_g));
    set(kUsed, in.in_window ? tr("yes") : tr("no: ") + QString::fromStdString(in.why));
  }
  table_->resizeColumnsToContents();
}

void AdmittanceWindow::SaveResults(const QString& path) {
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  std::string text = json ? std::string() : InflectionCsvHeader();
  if (analysed_) {
    for (size_t i = 0; i < result_.curves.size(); ++i)
      text += json ? InflectionJsonLine(result_.curves[i], result_.inflections[i])
                   : InflectionCsvRow(result_.curves[i], result_.inflections[i]);
    if (json) {
      for (const Arrhenius& a : result_.arrhenius) text += ArrheniusJsonLine(result_, a);
      for (const DensityOfStates& d : result_.dos) text += DosJsonLine(result_, d);
    }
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
  std::vector<QCustomPlot*> pictures;
  for (const auto& p : plots_) pictures.push_back(p->Chart());
  WriteReportPdf(path, {tr("Admittance"), pictures, table_, settings, files_});
}

}  // namespace cv

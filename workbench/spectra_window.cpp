/*
 * Shows a set of impedance spectra in five plots and two tables, and lets the user leave points
 * out by click or by band. spectra_ holds the data as given, and entries_, parallel to it, holds
 * each spectrum's left-out flags and results. A change of flags goes through Analyse(), which
 * repeats the Kramers-Kronig test and the circuit fit and discards the DRT; Redraw() then rebuilds
 * plots and tables from the two vectors. The DRT is computed only when a spectrum is chosen or
 * exported. Two handlers run before each replot to place labels and equalise axes.
 */
#include "workbench/spectra_window.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "charts/axis_scale.h"
#include "charts/chart_export.h"
#include "charts/chart_series.h"
#include "charts/chart_view.h"
#include "charts/file_dialogs.h"
#include "fitting/drt.h"
#include "fitting/kk_test.h"
#include "runtime/exceptions.h"
#include "workbench/padded_view.h"
#include "workbench/plot_panel.h"
#include "workbench/qt_text.h"
#include "workbench/report_pdf.h"
#include "workbench/spectra_export.h"
#include "workbench/value_text.h"

namespace cv {
namespace {
// Spectra named in the Nyquist plot's legend; beyond, one in so many.
constexpr size_t kLegendEntries = 12;

// The fitted circuit's impedance at f.
std::complex<double> CircuitZ(const CircuitFit& fit, double f) {
  // The CPE term is (jω)^n, written in polar form as ω^n at the angle πn/2. With n = 1 it is jω
  // and c is an ordinary capacitance: where ω·Rp·c = 1, the impedance is Rs + Rp/2 − j·Rp/2. An
  // inductance, where fitted, adds jωL in series.
  const double w = 2 * std::numbers::pi * f;
  const std::complex<double> jwn = std::polar(std::pow(w, fit.n), std::numbers::pi * fit.n / 2);
  std::complex<double> z = fit.rs + fit.rp / (1.0 + fit.rp * fit.c * jwn);
  if (fit.l) z += std::complex<double>(0, w * *fit.l);
  return z;
}

// Hues run from blue to red in the order of the spectra: five of them get 240, 180, 120, 60 and 0.
// The maximum keeps a single spectrum from dividing by zero. k must stay below n, or the unsigned
// subtraction wraps round.
QColor Colour(size_t k, size_t n) {
  return QColor::fromHsv(static_cast<int>(240 - 240 * k / std::max<size_t>(1, n - 1)), 200, 190);
}

// The values are column numbers of the results table, so their order has to match the header
// labels set in the constructor. kColumns, being last, is the number of columns.
enum Column { kSpectrum, kRs, kRp, kQ, kN, kL, kCeff, kChi2, kKk, kNote, kColumns };

}  // namespace

// Qt::Window gives it a window of its own even with a parent, which still owns it. The controls'
// signals are connected last, when every widget that Fit() and Redraw() touch exists and the
// circuit box has its items.
SpectraWindow::SpectraWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Spectra"));
  setWindowTitle(tr("Impedance spectra"));
  resize(1150, 700);
  auto* grid = new QGridLayout;
  // Entry i describes plots_[i], so the order here must be that of the Which values used as
  // indices below.
  const PlotPanel::Axes kinds[kPlots] = {
      {"NyquistPlot",
       QStringLiteral("Z' [Ω]"),
       QStringLiteral("−Z'' [Ω]"),
       {QStringLiteral("Z'"), QStringLiteral("Ω"), QStringLiteral("Zre")},
       {QStringLiteral("−Z''"), QStringLiteral("Ω"), QStringLiteral("minus_Zim")}},
      {"ModulusPlot",
       QStringLiteral("log₁₀ f [Hz]"),
       QStringLiteral("|Z| [Ω]"),
       {QStringLiteral("log₁₀ f"), QString(), QStringLiteral("log10_f")},
       {QStringLiteral("|Z|"), QStringLiteral("Ω"), QStringLiteral("Zmod")}},
      {"PhasePlot",
       QStringLiteral("log₁₀ f [Hz]"),
       tr("phase [°]"),
       {QStringLiteral("log₁₀ f"), QString(), QStringLiteral("log10_f")},
       {tr("phase"), QStringLiteral("°"), QStringLiteral("phase")}},
      {"ResidualPlot",
       QStringLiteral("log₁₀ f [Hz]"),
       tr("Δ′, Δ″ [% of |Z|]"),
       {QStringLiteral("log₁₀ f"), QString(), QStringLiteral("log10_f")},
       {tr("residual"), QStringLiteral("%"), QStringLiteral("residual_percent")}},
      {"DrtPlot",
       tr("log₁₀ τ [s],  τ = 1/(2πf)"),
       tr("γ [Ω per unit of ln τ]"),
       {QStringLiteral("log₁₀ τ"), QString(), QStringLiteral("log10_tau")},
       {QStringLiteral("γ"), QStringLiteral("Ω"), QStringLiteral("gamma")}},
  };
  for (int i = 0; i < kPlots; ++i) {
    plots_[i] = std::make_unique<PlotPanel>(this, kinds[i]);
    // Five plots and two tables inside a laptop's 768 pixels.
    plots_[i]->Chart()->setMinimumSize(260, 150);
    // Before the Nyquist's equal axes widen the view further.
    KeepPointsInside(plots_[i]->Chart(), plots_[i]->View());
  }
  grid->addWidget(plots_[kNyquist]->Chart(), 0, 0, 2, 1);
  grid->addWidget(plots_[kModulus]->Chart(), 0, 1);
  grid->addWidget(plots_[kPhase]->Chart(), 1, 1);
  grid->addWidget(plots_[kResidual]->Chart(), 2, 0);
  grid->addWidget(plots_[kDrt]->Chart(), 2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  // The legend below the plot, file and potential of each spectrum: inside,
  // it would hide an arc.
  QCustomPlot* nyquist = plots_[kNyquist]->Chart();
  nyquist->legend->setVisible(true);
  nyquist->legend->setFont(QFont(font().family(), 8));
  nyquist->legend->setRowSpacing(0);
  nyquist->legend->setFillOrder(QCPLegend::foColumnsFirst);
  nyquist->legend->setWrap(2);
  // The legend leaves the inset layout inside the axes for a grid row of its own. SaveReport()
  // takes it out of that row and puts it back, so the row number and the stretch factor are
  // repeated there.
  nyquist->axisRect()->insetLayout()->take(nyquist->legend);
  nyquist->plotLayout()->addElement(1, 0, nyquist->legend);
  // With next to no stretch, the legend's row takes about the height its entries need and the plot
  // gets the rest.
  nyquist->plotLayout()->setRowStretchFactor(1, 0.001);
  nyquist->plotLayout()->setRowSpacing(0);
  for (Which w : {kNyquist, kModulus, kPhase})
    plots_[w]->Chart()->setToolTip(
        tr("A click on a point leaves it out of the fits; another click takes it back. "
           "Shift+drag: every point in the band."));
  // After the view has set its ranges (it connected first).
  connect(nyquist, &QCustomPlot::beforeReplot, this, &SpectraWindow::EqualiseNyquist);

  // γ against log τ below, f above: f = 1/(2πτ), so the top axis runs backwards.
  QCustomPlot* drt = plots_[kDrt]->Chart();
  // The new row 0 holds the title and moves the axes down to row 1.
  drt->plotLayout()->insertRow(0);
  drt_title_ = new QCPTextElement(drt, QString(), QFont(font().family(), 9));
  drt->plotLayout()->addElement(0, 0, drt_title_);
  drt->xAxis2->setVisible(true);
  drt->xAxis2->setRangeReversed(true);
  drt->xAxis2->setLabel(QStringLiteral("log₁₀ f [Hz]"));
  connect(drt, &QCustomPlot::beforeReplot, this, &SpectraWindow::PlaceLabels);

  for (Which w : {kNyquist, kModulus, kPhase}) {
    QCustomPlot* chart = plots_[w]->Chart();
    // Each chart has its own press position, kept alive by the two handlers that share it.
    auto pressed = std::make_shared<QPoint>();
    connect(chart, &QCustomPlot::mousePress, this,
            [pressed](QMouseEvent* e) { *pressed = e->position().toPoint(); });
    // The filter sees the mouse before the chart does. A Shift+drag it consumes therefore reaches
    // neither handler here, and the end of a band is not also taken for a click.
    chart->installEventFilter(this);
    // A click, not a drag of the view.
    connect(chart, &QCustomPlot::mouseRelease, this, [this, w, pressed](QMouseEvent* e) {
      // Up to 3 pixels of movement, across plus down, still count as a click: 2 across and 1 down
      // toggles a point, 3 across and 1 down does not.
      if (e->button() == Qt::LeftButton &&
          (e->position().toPoint() - *pressed).manhattanLength() <= 3)
        TogglePointAt(w, e->position().toPoint());
    });
  }

  drt_summary_ = new QLabel(this);
  drt_summary_->setObjectName(QStringLiteral("DrtSummary"));
  drt_summary_->setWordWrap(true);
  drt_summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  peaks_ = new QTableWidget(0, 5, this);
  peaks_->setObjectName(QStringLiteral("DrtPeaks"));
  // DrawDrt() fills its cells in this order.
  peaks_->setHorizontalHeaderLabels(
      {tr("τ [s]"), tr("f [Hz]"), tr("R [Ω]"), tr("share [%]"), tr("spurious")});
  peaks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  peaks_->verticalHeader()->hide();
  peaks_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  peaks_->setMaximumHeight(130);
  peaks_->setMinimumHeight(90);

  results_ = new QTableWidget(0, kColumns, this);
  results_->setObjectName(QStringLiteral("CircuitResults"));
  results_->setHorizontalHeaderLabels({tr("Spectrum"), QStringLiteral("Rs [Ω]"),
                                       QStringLiteral("Rp [Ω]"), tr("Q or C"), QStringLiteral("n"),
                                       QStringLiteral("L [H]"), QStringLiteral("C_eff [F]"),
                                       QStringLiteral("χ²"), tr("Kramers–Kronig"), tr("Note")});
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->verticalHeader()->hide();
  results_->horizontalHeader()->setStretchLastSection(true);
  results_->setWordWrap(false);
  results_->setMaximumHeight(130);
  results_->setMinimumHeight(90);

  circuit_ = new QComboBox(this);
  circuit_->setObjectName(QStringLiteral("Circuit"));
  // Fit() and FillResults() test these positions: 0 and 1 fit the CPE circuit with different rules
  // for C_eff, 2 fits the one with a capacitor, and 3 fits nothing.
  circuit_->addItems({tr("Rs–(Rp‖CPE), Brug's C_eff"), tr("Rs–(Rp‖CPE), Hsu–Mansfeld C_eff"),
                      QStringLiteral("Rs–(Rp‖C)"), tr("no circuit")});
  kk_spectrum_ = new QComboBox(this);
  kk_spectrum_->setObjectName(QStringLiteral("KkSpectrum"));
  kk_spectrum_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  left_out_ = new QLabel(this);
  left_out_->setObjectName(QStringLiteral("LeftOut"));
  auto* take_back = new QPushButton(tr("Use all points"), this);
  take_back->setObjectName(QStringLiteral("UseAllPoints"));
  auto* save_spectra = new QPushButton(tr("Export spectra…"), this);
  save_spectra->setObjectName(QStringLiteral("ExportSpectra"));
  auto* save_results = new QPushButton(tr("Export results…"), this);
  save_results->setObjectName(QStringLiteral("ExportSpectraResults"));
  auto* report = new QPushButton(tr("Report (PDF)…"), this);
  report->setObjectName(QStringLiteral("ExportSpectraReport"));
  auto* top = new QHBoxLayout;
  auto* circuit_label = new QLabel(tr("Circuit"), this);
  circuit_label->setBuddy(circuit_);
  top->addWidget(circuit_label);
  top->addWidget(circuit_);
  top->addSpacing(16);
  auto* which_label = new QLabel(tr("Residuals and DRT of"), this);
  which_label->setBuddy(kk_spectrum_);
  top->addWidget(which_label);
  top->addWidget(kk_spectrum_);
  top->addSpacing(16);
  top->addWidget(left_out_);
  top->addWidget(take_back);
  top->addStretch(1);
  for (QPushButton* b : {save_spectra, save_results, report}) top->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(results_, 3);
  auto* drt_side = new QVBoxLayout;
  drt_side->addWidget(drt_summary_);
  drt_side->addWidget(peaks_, 1);
  bottom->addLayout(drt_side, 2);
  layout->addLayout(bottom);

  // The Kramers-Kronig test and the DRT do not depend on the circuit, so only the fits are
  // repeated and the rest of each entry stays.
  connect(circuit_, &QComboBox::currentIndexChanged, this, [this] {
    for (size_t k = 0; k < spectra_.size(); ++k) Fit(k);
    Redraw();
  });
  connect(kk_spectrum_, &QComboBox::currentIndexChanged, this, &SpectraWindow::Redraw);
  // Spectra with no point left out keep their results. All flags are reset before the one redraw
  // at the end.
  connect(take_back, &QPushButton::clicked, this, [this] {
    for (size_t k = 0; k < spectra_.size(); ++k)
      if (std::count(entries_[k].left_out.begin(), entries_[k].left_out.end(), true)) {
        entries_[k].left_out.assign(entries_[k].left_out.size(), false);
        Analyse(k);
      }
    Redraw();
  });
  const QStringList data_filters{QStringLiteral("CSV (*.csv)"), tr("JSON lines (*.json)")};
  // The format follows from the suffix of the path that comes back, tested in SaveSpectra() and
  // SaveResults().
  connect(save_spectra, &QPushButton::clicked, this, [this, data_filters] {
    AskAndSave(this, tr("Export spectra"), QStringLiteral("spectra.csv"), data_filters,
               [this](const QString& path) { SaveSpectra(path); });
  });
  connect(save_results, &QPushButton::clicked, this, [this, data_filters] {
    AskAndSave(this, tr("Export results"), QStringLiteral("spectra-results.csv"), data_filters,
               [this](const QString& path) { SaveResults(path); });
  });
  connect(report, &QPushButton::clicked, this, [this] {
    AskAndSave(this, tr("Save report"), QStringLiteral("spectra.pdf"), {tr("PDF document (*.pdf)")},
               [this](const QString& path) { SaveReport(path); });
  });
}

// Defined here because destroying the plots needs the complete type of PlotPanel, which this
// source includes.
SpectraWindow::~SpectraWindow() = default;

QString SpectraWindow::LambdaRule(const std::string& rule) {
  // The numerics name their rule in English: the common ones in the window's language.
  const std::string gcv = "modified GCV, rho ";
  // Searching from position 0 only makes this a test of the prefix: "modified GCV, rho 0.8"
  // becomes "modified GCV, ρ = 0.8". A rule that is not known here is shown as it came.
  if (rule.rfind(gcv, 0) == 0)
    return tr("modified GCV, ρ = %1").arg(QString::fromStdString(rule.substr(gcv.size())));
  if (rule == "given") return tr("given");
  return QString::fromStdString(rule);
}

QString SpectraWindow::PointsLeftOut(int n) {
  return n == 0 ? QString() : n == 1 ? tr("1 point left out") : tr("%1 points left out").arg(n);
}

QString SpectraWindow::Label(int spectrum) const {
  // An index outside the list, such as the −1 of a chooser without a selection, gives an empty
  // label. A spectrum that states no potential gets a question mark: "a.csv #2, E = ? V".
  if (spectrum < 0 || static_cast<size_t>(spectrum) >= spectra_.size()) return {};
  const Spectrum& s = spectra_[static_cast<size_t>(spectrum)];
  return QStringLiteral("%1 #%2, E = %3 V")
      .arg(QFileInfo(QString::fromStdString(s.file)).fileName())
      .arg(s.index)
      .arg(s.potential ? Short(*s.potential) : QStringLiteral("?"));
}

// Replaces everything the window held, flags included. entries_ must have the size of spectra_
// before any analysis, since the two are indexed together throughout.
void SpectraWindow::Show(const QString& file, std::vector<Spectrum> spectra) {
  spectra_ = std::move(spectra);
  title_file_ = file;
  setWindowTitle(tr("Impedance spectra — %1").arg(file));
  entries_.assign(spectra_.size(), Entry{});
  // The first spectrum that fails is the one to look at.
  int first_failing = -1;
  for (size_t k = 0; k < spectra_.size(); ++k) {
    // Sized before Analyse(), because Kept() reads one flag for each point.
    entries_[k].left_out.assign(spectra_[k].frequency.size(), false);
    Analyse(k);
    // valid is optional: comparing it with false is true only for a verdict of failure, so a
    // spectrum that could not be judged does not count as failing.
    if (first_failing < 0 && entries_[k].kk.valid == false) first_failing = static_cast<int>(k);
  }
  // Clearing, filling and selecting would otherwise each be able to call Redraw() while the list
  // is half built. The call at the end draws once.
  const QSignalBlocker quiet(kk_spectrum_);
  kk_spectrum_->clear();
  for (size_t k = 0; k < spectra_.size(); ++k) kk_spectrum_->addItem(Label(static_cast<int>(k)));
  kk_spectrum_->setCurrentIndex(std::max(0, first_failing));
  Redraw();
}

// A copy of the spectrum without the points left out, with its file, number and potential
// unchanged. Positions in the copy shift after the first gap: with point 1 out, point 2 of the
// original is number 1 here. Flags therefore always refer to the original.
Spectrum SpectraWindow::Kept(size_t k) const {
  const Spectrum& s = spectra_[k];
  Spectrum kept = s;
  kept.frequency.clear();
  kept.z_real.clear();
  kept.z_imag.clear();
  for (size_t i = 0; i < s.frequency.size(); ++i)
    if (!entries_[k].left_out[i]) {
      kept.frequency.push_back(s.frequency[i]);
      kept.z_real.push_back(s.z_real[i]);
      kept.z_imag.push_back(s.z_imag[i]);
    }
  return kept;
}

// Has to follow every change of a spectrum's flags, or its results would belong to other points.
// It does not redraw, so that callers can analyse several spectra and draw once.
void SpectraWindow::Analyse(size_t k) {
  const Spectrum kept = Kept(k);
  entries_[k].kk = TestKramersKronig(kept.frequency, kept.z_real, kept.z_imag);
  // The DRT is only marked as out of date; EnsureDrt() computes it when it is next wanted.
  entries_[k].drt_done = false;
  entries_[k].drt.reset();
  entries_[k].drt_why.clear();
  Fit(k);
}

// Leaves either a fit or a reason why there is none. Both are empty when no circuit is chosen,
// which is how FillResults() can leave such a row without a note.
void SpectraWindow::Fit(size_t k) {
  Entry& e = entries_[k];
  e.fit.reset();
  e.fit_why.clear();
  const int choice = circuit_->currentIndex();
  if (choice == 3) return;
  const Spectrum kept = Kept(k);
  try {
    CircuitFit fit = FitCircuit(
        kept.frequency, kept.z_real, kept.z_imag, choice == 2 ? CircuitModel::RC : CircuitModel::RQ,
        choice == 1 ? EffectiveCapacitance::Hsu : EffectiveCapacitance::Brug);
    // A fit can fail in two ways, by a problem it reports or by an exception. Both end as the text
    // in fit_why, so one bad spectrum does not stop the loop over the others.
    if (fit.problem.empty())
      e.fit = std::move(fit);
    else
      e.fit_why = QString::fromStdString(fit.problem);
  } catch (const Exception& ex) {
    e.fit_why = QString::fromStdString(ex.Message());
  }
}

void SpectraWindow::EnsureDrt(size_t k) {
  Entry& e = entries_[k];
  if (e.drt_done) return;
  // Set before the inversion so that a failure is remembered as well: its reason is shown on later
  // redraws without trying again, until Analyse() resets the flag.
  e.drt_done = true;
  const Spectrum kept = Kept(k);
  try {
    Drt d = InvertDrt(kept.frequency, kept.z_real, kept.z_imag);
    if (d.problem.empty())
      e.drt = std::move(d);
    else
      e.drt_why = QString::fromStdString(d.problem);
  } catch (const Exception& ex) {
    e.drt_why = QString::fromStdString(ex.Message());
  }
}

// Indices out of range are ignored. A valid call analyses and redraws even if the flag already had
// this value.
void SpectraWindow::SetLeftOut(int spectrum, int point, bool left_out) {
  if (spectrum < 0 || static_cast<size_t>(spectrum) >= spectra_.size()) return;
  Entry& e = entries_[static_cast<size_t>(spectrum)];
  if (point < 0 || static_cast<size_t>(point) >= e.left_out.size()) return;
  e.left_out[static_cast<size_t>(point)] = left_out;
  Analyse(static_cast<size_t>(spectrum));
  Redraw();
}

int SpectraWindow::LeftOutCount() const {
  int n = 0;
  for (const Entry& e : entries_)
    n += static_cast<int>(std::count(e.left_out.begin(), e.left_out.end(), true));
  return n;
}

// Calls visit with the spectrum, the point and its position in pixels, for points in use and left
// out alike. The coordinates must be formed as Redraw() forms them, or clicks would miss the
// points on screen.
template <typename Visit>
void SpectraWindow::ForEachDrawn(Which which, Visit visit) const {
  QCustomPlot* chart = plots_[which]->Chart();
  const ChartView* view = plots_[which]->View();
  // The axes show values divided by a power of ten: with exponent 3, an impedance of 2500 Ω is
  // drawn at 2.5. Each value is scaled the same way before it is turned into pixels.
  const int ex = view->XView().exponent, ey = view->YView().exponent;
  for (size_t k = 0; k < spectra_.size(); ++k) {
    const Spectrum& s = spectra_[k];
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      const std::complex<double> z(s.z_real[i], s.z_imag[i]);
      const double x = which == kNyquist ? z.real() : std::log10(s.frequency[i]);
      const double y = which == kNyquist   ? -z.imag()
                       : which == kModulus ? std::abs(z)
                                           : std::arg(z) * 180 / std::numbers::pi;
      visit(k, i, chart->xAxis->coordToPixel(ScaleDown(x, ex)),
            chart->yAxis->coordToPixel(ScaleDown(y, ey)));
    }
  }
}

// Flips the point nearest to pos, of whichever spectrum, and says whether there was one. The
// residual and DRT plots have no points to leave out and return false.
bool SpectraWindow::TogglePointAt(Which which, QPoint pos) {
  if (which != kNyquist && which != kModulus && which != kPhase) return false;
  // Starting at 8 doubles as the reach: a point must lie closer than 8 pixels. Of two at the same
  // distance, the first one visited wins.
  double best = 8;
  int best_k = -1, best_i = -1;
  ForEachDrawn(which, [&](size_t k, size_t i, double x, double y) {
    const double d = std::hypot(x - pos.x(), y - pos.y());
    if (d < best) {
      best = d;
      best_k = static_cast<int>(k);
      best_i = static_cast<int>(i);
    }
  });
  if (best_k < 0) return false;
  SetLeftOut(best_k, best_i,
             !entries_[static_cast<size_t>(best_k)].left_out[static_cast<size_t>(best_i)]);
  return true;
}

// Flips the band as a whole and returns how many points it holds. If each of them is already out,
// they are all taken back; otherwise they are all left out. With one of three points out, the
// first band leaves out all three and a second one takes back all three.
int SpectraWindow::ToggleInside(Which which, const QRect& rect) {
  if (which != kNyquist && which != kModulus && which != kPhase) return 0;
  // The points are collected first because the new flag depends on all of them, so none can be
  // changed during the visit.
  std::vector<std::pair<size_t, size_t>> inside;
  bool all_out = true;
  ForEachDrawn(which, [&](size_t k, size_t i, double x, double y) {
    if (rect.contains(QPoint(qRound(x), qRound(y)))) {
      inside.push_back({k, i});
      all_out &= entries_[k].left_out[i];
    }
  });
  if (inside.empty()) return 0;
  // A spectrum with many points in the band is analysed once, after all its flags are set.
  std::vector<bool> touched(spectra_.size(), false);
  for (const auto& [k, i] : inside) {
    entries_[k].left_out[i] = !all_out;
    touched[k] = true;
  }
  for (size_t k = 0; k < spectra_.size(); ++k)
    if (touched[k]) Analyse(k);
  Redraw();
  return static_cast<int>(inside.size());
}

// Handles the Shift+drag band on the three charts with points. Returning true keeps an event from
// the chart; the others go on as usual.
bool SpectraWindow::eventFilter(QObject* watched, QEvent* event) {
  // kPlots is no plot's index, so it stands for an object that is not one of these charts.
  Which which = kPlots;
  for (Which w : {kNyquist, kModulus, kPhase})
    if (watched == plots_[w]->Chart()) which = w;
  if (which == kPlots) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(watched, event);
  QCustomPlot* chart = plots_[which]->Chart();
  auto* mouse = static_cast<QMouseEvent*>(event);  // one of the mouse's events, checked above
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
      (mouse->modifiers() & Qt::ShiftModifier)) {
    // The band, not a drag of the view.
    chart->setInteraction(QCP::iRangeDrag, false);
    band_from_ = mouse->position().toPoint();
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, chart);
    // One band serves all three charts. Moving it to another parent hides it, so its geometry is
    // set and it is shown again afterwards.
    band_->setParent(chart);
    band_->setGeometry(QRect(band_from_, QSize()));
    band_->show();
    return true;
  }
  // Only the chart the band was started on continues it. Shift is not asked for again, so the key
  // may be let go during the drag.
  if (band_ && band_->isVisible() && band_->parent() == chart) {
    if (event->type() == QEvent::MouseMove) {
      // A drag up or to the left would give a negative size; normalising puts the corners in
      // order, here and for the final rectangle.
      band_->setGeometry(QRect(band_from_, mouse->position().toPoint()).normalized());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      band_->hide();
      chart->setInteraction(QCP::iRangeDrag, true);
      ToggleInside(which, QRect(band_from_, mouse->position().toPoint()).normalized());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QString SpectraWindow::DrtTitle() const {
  // The summary is empty when there is no DRT, and then the title alone carries the message.
  return drt_summary_->text().isEmpty()
             ? drt_title_->text()
             : drt_title_->text() + QLatin1Char('\n') + drt_summary_->text();
}

// The lines are those of the last FillResults(), one for each spectrum.
QString SpectraWindow::Summary() const {
  return summary_.join(QLatin1Char('\n'));
}

// Clears the plots and draws everything again from spectra_ and entries_, so callers only need to
// bring those up to date. It computes no fit; the one thing it may compute is the chosen
// spectrum's DRT, by way of DrawDrt().
void SpectraWindow::Redraw() {
  for (auto& p : plots_) p->Clear();
  auto add = [&](Which which, QColor colour, bool markers) {
    return plots_[which]->Add(colour, markers);
  };
  const size_t n = spectra_.size();
  // Rounded up, so that about kLegendEntries names remain: 12 spectra give a step of 1, 13 give 2
  // and 30 give 3. The chosen spectrum is named whatever the step.
  const size_t legend_step = (n + kLegendEntries - 1) / kLegendEntries;
  // Spectra of one file: the file named once, each entry its number and
  // potential, four to a row; of several files, each its file too.
  bool one_file = n > 0;
  for (const Spectrum& s : spectra_) one_file &= s.file == spectra_.front().file;
  QCustomPlot* nyquist_chart = plots_[kNyquist]->Chart();
  nyquist_chart->legend->setWrap(one_file ? 3 : 2);
  if (one_file) {
    // A graph without data or pen, there only for its legend entry, which serves as a heading for
    // the file.
    QCPGraph* file = nyquist_chart->addGraph();
    file->setPen(Qt::NoPen);
    file->setName(QFileInfo(QString::fromStdString(spectra_.front().file)).fileName() +
                  QLatin1Char(':'));
    file->addToLegend();
  }
  const QColor grey(150, 150, 150);
  for (size_t k = 0; k < n; ++k) {
    const Spectrum& s = spectra_[k];
    const Entry& e = entries_[k];
    const QColor colour = Colour(k, n);
    // Each point goes to one set of three lists, in use or left out, so the two kinds can be drawn
    // in different styles.
    std::vector<Point> nyquist, modulus, phase, out_n, out_m, out_p;
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      const std::complex<double> z(s.z_real[i], s.z_imag[i]);
      const double lf = std::log10(s.frequency[i]);
      const bool out = e.left_out[i];
      (out ? out_n : nyquist).push_back({z.real(), -z.imag()});
      (out ? out_m : modulus).push_back({lf, std::abs(z)});
      (out ? out_p : phase).push_back({lf, std::arg(z) * 180 / std::numbers::pi});
    }
    ChartSeries* points = add(kNyquist, colour, true);
    points->SetPoints(std::move(nyquist));
    if (k % legend_step == 0 || static_cast<int>(k) == kk_spectrum_->currentIndex()) {
      points->Graph()->setName(
          one_file ? QStringLiteral("#%1, E = %2 V")
                         .arg(s.index)
                         .arg(s.potential ? Short(*s.potential) : QStringLiteral("?"))
                   : Label(static_cast<int>(k)));
      points->Graph()->addToLegend();
    }
    add(kModulus, colour, true)->SetPoints(std::move(modulus));
    add(kPhase, colour, true)->SetPoints(std::move(phase));
    // Points left out: hollow grey rings where they were.
    if (!out_n.empty()) {
      // The three lists of points left out grow together, so testing one of them for being empty
      // is enough.
      for (auto [which, pts] :
           {std::pair{kNyquist, &out_n}, std::pair{kModulus, &out_m}, std::pair{kPhase, &out_p}}) {
        ChartSeries* ring = add(which, grey, true);
        ring->Graph()->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, grey, 7));
        ring->SetPoints(std::move(*pts));
      }
    }
    if (e.fit) {
      // The circuit over the measured range, 20 points a decade.
      const auto [lo, hi] = std::minmax_element(s.frequency.begin(), s.frequency.end());
      // From 1 Hz to 1000 Hz is three decades, hence 60 steps. The minimum of 2 covers a very
      // narrow range and keeps the division by steps below from being one by zero.
      const int steps = std::max(2, static_cast<int>(20 * std::log10(*hi / *lo)));
      std::vector<Point> n2, m2, p2;
      for (int i = 0; i <= steps; ++i) {
        // Equal ratios between neighbours put the points at even distances on the logarithmic
        // axis; the first is the lowest frequency and the last the highest.
        const double f = *lo * std::pow(*hi / *lo, static_cast<double>(i) / steps);
        const std::complex<double> z = CircuitZ(*e.fit, f);
        n2.push_back({z.real(), -z.imag()});
        m2.push_back({std::log10(f), std::abs(z)});
        p2.push_back({std::log10(f), std::arg(z) * 180 / std::numbers::pi});
      }
      add(kNyquist, colour.darker(140), false)->SetPoints(std::move(n2));
      add(kModulus, colour.darker(140), false)->SetPoints(std::move(m2));
      add(kPhase, colour.darker(140), false)->SetPoints(std::move(p2));
    }
  }
  // What the lines are: the same for every spectrum, so named once.
  bool fitted = false;
  for (const Entry& e : entries_) fitted |= e.fit.has_value();
  if (fitted) {
    // Another graph without data: it lends its pen and its name to the legend.
    QCPGraph* line = nyquist_chart->addGraph();
    line->setPen(QPen(QColor(90, 90, 90), 1.5));
    line->setName(tr("circuit fit"));
    line->addToLegend();
  }
  if (n > 0 && legend_step > 1) {
    // The legend names some; the rest are between them in colour.
    QCPGraph* more = plots_[kNyquist]->Chart()->addGraph();
    more->setPen(Qt::NoPen);
    more->setName(tr("… %1 spectra in all").arg(n));
    more->addToLegend();
  }
  FillResults();
  // A spectrum failing Kramers-Kronig marked in the chooser too.
  for (size_t k = 0; k < n && static_cast<int>(k) < kk_spectrum_->count(); ++k)
    kk_spectrum_->setItemText(static_cast<int>(k),
                              (entries_[k].kk.valid == false ? QStringLiteral("✗ ") : QString()) +
                                  Label(static_cast<int>(k)));
  left_out_->setText(PointsLeftOut(LeftOutCount()));
  // The chosen spectrum's residuals in %, and the band of ± the noise.
  const int chosen = kk_spectrum_->currentIndex();
  // The residual plot stays empty without a chosen spectrum, or when its test produced no
  // frequencies; the search for the lowest and highest below needs at least one.
  if (chosen >= 0 && static_cast<size_t>(chosen) < n &&
      !entries_[static_cast<size_t>(chosen)].kk.f.empty()) {
    const KkTest& kk = entries_[static_cast<size_t>(chosen)].kk;
    std::vector<Point> re, im;
    for (size_t i = 0; i < kk.f.size(); ++i) {
      re.push_back({std::log10(kk.f[i]), 100 * kk.res_real[i]});
      im.push_back({std::log10(kk.f[i]), 100 * kk.res_imag[i]});
    }
    const auto [lo, hi] = std::minmax_element(kk.f.begin(), kk.f.end());
    // Residuals and noise are fractions of |Z|: a noise of 0.005 gives lines at +0.5 and −0.5
    // percent.
    const double a = std::log10(*lo), b = std::log10(*hi), band = 100 * kk.noise;
    add(kResidual, QColor(120, 120, 120), false)->SetPoints({{a, band}, {b, band}});
    add(kResidual, QColor(120, 120, 120), false)->SetPoints({{a, -band}, {b, -band}});
    add(kResidual, QColor(30, 90, 200), true)->SetPoints(std::move(re));
    add(kResidual, QColor(210, 60, 40), true)->SetPoints(std::move(im));
  }
  // Colour() is asked only for a real choice, since −1 turned into an unsigned number would be a
  // huge index.
  DrawDrt(chosen, chosen >= 0 ? Colour(static_cast<size_t>(chosen), n) : QColor());
  // Comes last, because DrawDrt() adds curves to the Nyquist plot as well as to its own.
  for (int i = 0; i < kPlots; ++i) plots_[i]->Show(i == kModulus);
}

// Fills the table and the text of Summary() in the same pass, so both say the same. Row k is
// spectrum k.
void SpectraWindow::FillResults() {
  summary_.clear();
  results_->setRowCount(static_cast<int>(spectra_.size()));
  for (size_t k = 0; k < spectra_.size(); ++k) {
    const Entry& e = entries_[k];
    const int row = static_cast<int>(k);
    // Without a tip of its own, a cell repeats its text as one, which keeps text cut off by a
    // narrow column readable. The table owns the item and deletes the one it replaces.
    auto set = [&](int column, const QString& text, const QString& tip = {}) {
      auto* item = new QTableWidgetItem(text);
      item->setToolTip(tip.isEmpty() ? text : tip);
      results_->setItem(row, column, item);
    };
    // Blanks the row first: when a fit has failed since the last time, or no longer has an
    // inductance, no old number is left standing.
    for (int c = 0; c < kColumns; ++c) set(c, QString());
    const bool fails = e.kk.valid == false;
    set(kSpectrum, (fails ? QStringLiteral("✗ ") : QString()) + Label(row),
        QString::fromStdString(spectra_[k].file));
    results_->item(row, kSpectrum)->setForeground(Colour(k, spectra_.size()).darker(130));
    QString line = (fails ? QStringLiteral("✗ ") : QString()) + Label(row);
    QStringList notes;
    if (const std::optional<CircuitFit>& fit = e.fit) {
      // A value the data cannot tell is shown as such, never as a number.
      auto text = [&](const char* name, double x, double error) {
        if (!fit->Determined(name)) return tr("not determined");
        return WithError(x, error);
      };
      // Empty for a value that is determined, in which case the cell's tip falls back to its text.
      auto why = [&](const char* name) {
        const auto it = fit->not_determined.find(name);
        return it == fit->not_determined.end() ? QString() : QString::fromStdString(it->second);
      };
      // With the capacitor circuit, n is no result of the fit: the cell says 1, and the third
      // value goes by the name C with the unit F.
      const bool rq = fit->model == CircuitModel::RQ;
      const char* c_name = rq ? "Q" : "C";
      set(kRs, text("Rs", fit->rs, fit->rs_stderr), why("Rs"));
      set(kRp, text("Rp", fit->rp, fit->rp_stderr), why("Rp"));
      set(kQ,
          text(c_name, fit->c, fit->c_stderr) +
              (rq ? QStringLiteral(" F·sⁿ⁻¹") : QStringLiteral(" F")),
          why(c_name));
      set(kN, rq ? text("n", fit->n, fit->n_stderr) : QStringLiteral("1"), why("n"));
      // An inductance without a standard error is shown with an error of 0.
      if (fit->l) set(kL, text("L", *fit->l, fit->l_stderr.value_or(0)), why("L"));
      set(kCeff,
          text("Ceff", fit->ceff, fit->ceff_stderr) +
              QStringLiteral(" (%1)").arg(QLatin1String(CeffName(fit->model, fit->ceff_rule))),
          why("Ceff"));
      set(kChi2, Short(fit->chi2));
      line +=
          QStringLiteral("; Rs %1 Ω, Rp %2 Ω, %3, C_eff %4 F (%5)")
              .arg(text("Rs", fit->rs, fit->rs_stderr), text("Rp", fit->rp, fit->rp_stderr),
                   rq ? QStringLiteral("Q %1, n %2")
                            .arg(text("Q", fit->c, fit->c_stderr), text("n", fit->n, fit->n_stderr))
                      : QStringLiteral("C %1 F").arg(text("C", fit->c, fit->c_stderr)),
                   text("Ceff", fit->ceff, fit->ceff_stderr),
                   QLatin1String(CeffName(fit->model, fit->ceff_rule)));
      for (const auto& [name, reason] : fit->not_determined)
        notes << tr("%1 not determined").arg(QString::fromStdString(name));
    } else if (circuit_->currentIndex() != 3) {
      // The reason comes from the numerics, in their words: shown as a
      // quotation beside a translated statement, never spliced into one.
      set(kRs, tr("no circuit"), e.fit_why);
      notes << tr("no circuit, reason given: “%1”").arg(e.fit_why);
      line += tr("; no circuit: ") + e.fit_why;
    }
    // The verdict has three states. Whether there is one is tested first, because only then may
    // its value be read.
    if (!e.kk.valid) {
      set(kKk, tr("not judged"), QString::fromStdString(e.kk.why));
      line += tr("; Kramers–Kronig not judged: ") + QString::fromStdString(e.kk.why);
    } else if (*e.kk.valid) {
      set(kKk, tr("valid"));
      line += tr("; Kramers–Kronig valid");
    } else {
      set(kKk, tr("✗ fails"), QString::fromStdString(e.kk.why));
      line += tr("; fails Kramers–Kronig: ") + QString::fromStdString(e.kk.why);
    }
    const int out = static_cast<int>(std::count(e.left_out.begin(), e.left_out.end(), true));
    if (out) notes << PointsLeftOut(out);
    set(kNote, notes.join(QStringLiteral("; ")));
    summary_ << line;
  }
  results_->resizeColumnsToContents();
}

// Empties the plot's labels, the peak table and the summary before anything else, so the early
// returns leave nothing of the spectrum shown before.
void SpectraWindow::DrawDrt(int chosen, QColor colour) {
  QCustomPlot* chart = plots_[kDrt]->Chart();
  // Removing an item from the chart deletes it, so the pointers kept in peak_labels_ are dropped
  // straight afterwards.
  for (QCPItemText* item : peak_labels_) chart->removeItem(item);
  peak_labels_.clear();
  peak_at_.clear();
  peaks_->setRowCount(0);
  drt_summary_->clear();
  if (chosen < 0 || static_cast<size_t>(chosen) >= spectra_.size()) {
    drt_title_->setText(QString());
    return;
  }
  // One spectrum takes a few milliseconds: inverted when chosen, kept while
  // only the circuit changes.
  EnsureDrt(static_cast<size_t>(chosen));
  const Entry& e = entries_[static_cast<size_t>(chosen)];
  const QString which = Label(chosen);
  // The reason goes into the title, and the summary stays empty, as DrtTitle() expects.
  if (!e.drt) {
    drt_title_->setText(tr("%1: no DRT: %2").arg(which, e.drt_why));
    return;
  }
  const Drt& d = *e.drt;
  drt_title_->setText(tr("DRT of %1").arg(which));
  drt_summary_->setText(
      tr("R∞ %1 Ω, R_pol %2 Ω, λ %3 (%4); τ = 1/(2πf)")
          .arg(Short(d.r_inf), Short(d.r_pol), Short(d.lambda), LambdaRule(d.lambda_rule)));
  std::vector<Point> gamma, fitted;
  for (size_t i = 0; i < d.tau.size(); ++i) gamma.push_back({std::log10(d.tau[i]), d.gamma[i]});
  // The impedance that follows from the DRT, drawn over the measured arc in the Nyquist plot.
  for (size_t i = 0; i < d.f.size(); ++i) fitted.push_back({d.z_real[i], -d.z_imag[i]});
  plots_[kDrt]->Add(colour.darker(140), false)->SetPoints(std::move(gamma));
  plots_[kNyquist]->Add(colour.darker(170), false, 5, true)->SetPoints(std::move(fitted));
  QCPGraph* dashed = plots_[kNyquist]->Chart()->addGraph();
  dashed->setPen(QPen(QColor(90, 90, 90), 1.5, Qt::DashLine));
  dashed->setName(tr("DRT fit (chosen)"));
  dashed->addToLegend();
  // Each peak marked at its height on the grid, labelled with its R; a
  // spurious one grey, never hidden.
  std::vector<Point> real_peaks, spurious_peaks;
  peaks_->setRowCount(static_cast<int>(d.peaks.size()));
  for (size_t k = 0; k < d.peaks.size(); ++k) {
    const DrtPeak& p = d.peaks[k];
    // A peak's τ may lie between grid points, so its height is read at the nearest one, measured
    // by ratio: for τ = 0.01 with neighbours 0.008 and 0.02, |ln 0.8| = 0.22 is less than |ln 2| =
    // 0.69, and 0.008 is taken.
    const auto near = std::min_element(d.tau.begin(), d.tau.end(), [&](double a, double b) {
      return std::abs(std::log(a / p.tau)) < std::abs(std::log(b / p.tau));
    });
    const double height = d.gamma[static_cast<size_t>(near - d.tau.begin())];
    (p.spurious ? spurious_peaks : real_peaks).push_back({std::log10(p.tau), height});
    // The label is placed in the view's drawn units on each replot (PlaceLabels):
    // the axes draw values over a power of ten, so true values would land off the plot.
    auto* label = new QCPItemText(chart);
    label->setLayer(QStringLiteral("legend"));
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPadding(QMargins(6, 2, 0, 0));
    label->setText(QStringLiteral("%1 Ω").arg(Short(p.r)));
    label->setColor(p.spurious ? QColor(140, 140, 140) : QColor(20, 20, 20));
    // The label and its true position are stored at the same index in two vectors, which
    // PlaceLabels() walks together.
    peak_labels_.push_back(label);
    peak_at_.push_back({std::log10(p.tau), height});
    // The share is a fraction turned into percent with one decimal: 0.25 reads 25.0.
    const QString cells[5] = {Short(p.tau), Short(p.f), Short(p.r),
                              QString::number(100 * p.area_fraction, 'f', 1),
                              p.spurious ? tr("yes") : tr("no")};
    for (int c = 0; c < 5; ++c)
      peaks_->setItem(static_cast<int>(k), c, new QTableWidgetItem(cells[c]));
  }
  if (!real_peaks.empty())
    plots_[kDrt]->Add(QColor(200, 40, 40), true, 8)->SetPoints(std::move(real_peaks));
  if (!spurious_peaks.empty())
    plots_[kDrt]->Add(QColor(150, 150, 150), true, 8)->SetPoints(std::move(spurious_peaks));
}

// Runs before every replot, since zooming, panning or a new exponent moves the spot where a label
// belongs. It starts from the true values in peak_at_, so nothing is scaled twice.
void SpectraWindow::PlaceLabels() {
  QCustomPlot* chart = plots_[kDrt]->Chart();
  const ChartView* view = plots_[kDrt]->View();
  const int ex = view->XView().exponent, ey = view->YView().exponent;
  const QCPRange y = chart->yAxis->range();
  for (size_t k = 0; k < peak_labels_.size(); ++k) {
    const double top = ScaleDown(peak_at_[k][1], ey);
    peak_labels_[k]->position->setCoords(ScaleDown(peak_at_[k][0], ex), top);
    // Below a high peak (the top of the view), above a low one (the axis).
    const bool high = top > y.lower + 0.5 * y.size();
    peak_labels_[k]->setPositionAlignment(Qt::AlignLeft | (high ? Qt::AlignTop : Qt::AlignBottom));
    peak_labels_[k]->setPadding(high ? QMargins(6, 2, 0, 0) : QMargins(6, 0, 0, 2));
  }
  // log₁₀ f = −log₁₀ τ − log₁₀ 2π over the same span.
  const QCPRange x = chart->xAxis->range();
  const double scale = std::pow(10.0, ex), shift = std::log10(2 * std::numbers::pi);
  // The drawn range is multiplied back to true values first. For log τ from −3 to 0 the top axis
  // gets −0.80 to 2.20, as log₁₀ 2π is 0.80; being reversed, it shows 2.20, about 159 Hz, above τ
  // = 1 ms.
  chart->xAxis2->setRange(-x.upper * scale - shift, -x.lower * scale - shift);
}

// Gives both axes the same number of ohms per pixel, so a semicircle looks like one. The axis that
// is finer is widened about its centre and the other is left alone, so nothing in view is cut off.
void SpectraWindow::EqualiseNyquist() {
  QCustomPlot* chart = plots_[kNyquist]->Chart();
  const ChartView* view = plots_[kNyquist]->View();
  QCPAxis *x = chart->xAxis, *y = chart->yAxis;
  // The layout for the size the chart has now (a resize replots before laying out).
  chart->plotLayout()->update(QCPLayoutElement::upPreparation);
  chart->plotLayout()->update(QCPLayoutElement::upMargins);
  chart->plotLayout()->update(QCPLayoutElement::upLayout);
  const double w = chart->axisRect()->width(), h = chart->axisRect()->height();
  // A chart not laid out yet, or squeezed to almost nothing, has no usable size to divide by.
  if (w < 10 || h < 10) return;
  // The ranges to widen: the view's own, unless the last ones set here still stand.
  const std::array<double, 4> now{x->range().lower, x->range().upper, y->range().lower,
                                  y->range().upper};
  // Remembering the ranges from before the widening lets each replot start from them; starting
  // from the widened ones, every resize could only add to the width. Ranges that differ from those
  // set last time come from a zoom or a drag and become the new base.
  if (view->IsAutoView() || now != nyquist_set_) nyquist_base_ = now;
  QCPRange rx(nyquist_base_[0], nyquist_base_[1]), ry(nyquist_base_[2], nyquist_base_[3]);
  const double sx = std::pow(10.0, view->XView().exponent),
               sy = std::pow(10.0, view->YView().exponent);
  // With 1000 Ω across 500 pixels and 300 Ω over 300 pixels, x has 2 Ω per pixel and y has 1. The
  // y axis is then widened to 600 Ω, 300 on each side of its centre.
  const double ohm_x = rx.size() * sx / w, ohm_y = ry.size() * sy / h;  // Ω per pixel
  if (ohm_x < ohm_y) {
    const double half = ohm_y * w / sx / 2;
    rx = QCPRange(rx.center() - half, rx.center() + half);
  } else if (ohm_y < ohm_x) {
    const double half = ohm_x * h / sy / 2;
    ry = QCPRange(ry.center() - half, ry.center() + half);
  }
  x->setRange(rx);
  y->setRange(ry);
  // Read back from the axes, not copied from rx and ry, because the comparison on the next replot
  // is exact and an axis may adjust the range it is given.
  nyquist_set_ = {x->range().lower, x->range().upper, y->range().lower, y->range().upper};
}

// Passes only the points and their flags; the other members keep their defaults, as
// SpectraPointsText() does not use them.
void SpectraWindow::SaveSpectra(const QString& path) const {
  std::vector<SpectrumResults> all;
  for (size_t k = 0; k < spectra_.size(); ++k) all.push_back({&spectra_[k], entries_[k].left_out});
  // Upper or lower case does not matter, and any suffix other than json gives CSV.
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  SaveBytes(path, QByteArray::fromStdString(SpectraPointsText(all, json)));
}

void SpectraWindow::SaveResults(const QString& path) {
  std::vector<SpectrumResults> all;
  for (size_t k = 0; k < spectra_.size(); ++k) {
    // The export covers every spectrum, also those never chosen, whose DRT is computed here and
    // kept. This is why the method is not const.
    EnsureDrt(k);
    const Entry& e = entries_[k];
    // The pointers lead into spectra_ and entries_, neither of which changes size before the text
    // is written.
    all.push_back({&spectra_[k], e.left_out, &e.kk, e.fit ? &*e.fit : nullptr,
                   e.fit_why.toStdString(), e.drt ? &*e.drt : nullptr, e.drt_why.toStdString()});
  }
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  SaveBytes(path, QByteArray::fromStdString(SpectraResultsText(all, json)));
}

// Prints the charts and tables as they stand on screen, so the residuals and the DRT are those of
// the chosen spectrum, while the circuit table covers all of them.
void SpectraWindow::SaveReport(const QString& path) {
  ReportContent content;
  content.title = tr("Impedance spectra");
  content.plots = {plots_[kNyquist]->Chart(), plots_[kModulus]->Chart(), plots_[kPhase]->Chart(),
                   plots_[kResidual]->Chart(), plots_[kDrt]->Chart()};
  content.first_large = false;
  content.table = results_;
  content.settings << tr("Circuit: %1").arg(circuit_->currentText());
  content.settings << tr("Points left out: %1").arg(LeftOutCount());
  const int chosen = kk_spectrum_->currentIndex();
  if (chosen >= 0 && static_cast<size_t>(chosen) < spectra_.size()) {
    const Entry& e = entries_[static_cast<size_t>(chosen)];
    content.settings << tr("DRT of %1").arg(Label(chosen));
    if (e.drt) {
      content.settings
          << QStringLiteral("R∞: %1 Ω").arg(Short(e.drt->r_inf))
          << QStringLiteral("R_pol: %1 Ω").arg(Short(e.drt->r_pol))
          << QStringLiteral("λ: %1 (%2)").arg(Short(e.drt->lambda), LambdaRule(e.drt->lambda_rule))
          << tr("τ = 1/(2πf)");
      // The peak table goes in only with a DRT; without one it is empty, and the reason is given
      // among the settings instead.
      content.tables.push_back({tr("DRT peaks of %1").arg(Label(chosen)), peaks_});
    } else {
      content.settings << tr("no DRT: %1").arg(e.drt_why);
    }
  }
  for (size_t k = 0; k < spectra_.size(); ++k)
    content.legend.push_back({Colour(k, spectra_.size()), Label(static_cast<int>(k))});
  QStringList files;
  for (const Spectrum& s : spectra_)
    if (!files.contains(QString::fromStdString(s.file))) files << QString::fromStdString(s.file);
  content.files = files;
  // The report names the colours beside the plots: the Nyquist plot without
  // its legend, which a report's small cell would cut, put back afterwards.
  QCustomPlot* nyquist = plots_[kNyquist]->Chart();
  nyquist->plotLayout()->take(nyquist->legend);
  // Removes the empty row the legend leaves behind, so the axes can use its space.
  nyquist->plotLayout()->simplify();
  // The destructor puts the legend back when the function ends, also when writing the report
  // throws. The replot is queued, so it happens once control is back in the event loop.
  struct PutBack {
    QCustomPlot* chart;
    ~PutBack() {
      chart->plotLayout()->addElement(1, 0, chart->legend);
      chart->plotLayout()->setRowStretchFactor(1, 0.001);
      chart->replot(QCustomPlot::rpQueuedReplot);
    }
  } put_back{nyquist};
  WriteReportPdf(path, content);
}

}  // namespace cv

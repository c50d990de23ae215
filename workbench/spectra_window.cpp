#include "workbench/spectra_window.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <cmath>
#include <complex>

#include "charts/chart_series.h"
#include "charts/chart_view.h"
#include "fitting/drt.h"
#include "fitting/kk_test.h"
#include "report/report.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"
#include "workbench/plot_panel.h"
#include "workbench/value_text.h"

namespace cv {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The fitted circuit's impedance at f.
std::complex<double> CircuitZ(const CircuitFit& fit, double f) {
  const double w = 2 * kPi * f;
  const std::complex<double> jwn = std::polar(std::pow(w, fit.n), kPi * fit.n / 2);
  std::complex<double> z = fit.rs + fit.rp / (1.0 + fit.rp * fit.c * jwn);
  if (fit.l) z += std::complex<double>(0, w * *fit.l);
  return z;
}

QColor Colour(size_t k, size_t n) {
  return QColor::fromHsv(static_cast<int>(240 - 240 * k / std::max<size_t>(1, n - 1)), 200, 190);
}

}  // namespace

SpectraWindow::SpectraWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Spectra"));
  setWindowTitle(tr("Impedance spectra"));
  resize(1100, 720);
  auto* grid = new QGridLayout;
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
  for (int i = 0; i < kPlots; ++i) plots_[i] = std::make_unique<PlotPanel>(this, kinds[i]);
  grid->addWidget(plots_[kNyquist]->Chart(), 0, 0, 2, 1);
  grid->addWidget(plots_[kModulus]->Chart(), 0, 1);
  grid->addWidget(plots_[kPhase]->Chart(), 1, 1);
  grid->addWidget(plots_[kResidual]->Chart(), 2, 0);
  grid->addWidget(plots_[kDrt]->Chart(), 2, 1);
  QCustomPlot* drt = plots_[kDrt]->Chart();
  drt->plotLayout()->insertRow(0);
  drt_title_ = new QCPTextElement(drt, QString(), QFont(font().family(), 9));
  drt->plotLayout()->addElement(0, 0, drt_title_);
  peaks_ = new QTableWidget(0, 5, this);
  peaks_->setObjectName(QStringLiteral("DrtPeaks"));
  peaks_->setHorizontalHeaderLabels(
      {tr("τ [s]"), tr("f [Hz]"), tr("R [Ω]"), tr("share [%]"), tr("spurious")});
  peaks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  peaks_->verticalHeader()->hide();
  peaks_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  peaks_->setMaximumHeight(140);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  circuit_ = new QComboBox(this);
  circuit_->setObjectName(QStringLiteral("Circuit"));
  circuit_->addItems({tr("Rs–(Rp‖CPE), Brug's C_eff"), tr("Rs–(Rp‖CPE), Hsu–Mansfeld C_eff"),
                      QStringLiteral("Rs–(Rp‖C)"), tr("no circuit")});
  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName(QStringLiteral("CircuitSummary"));
  summary_->setReadOnly(true);
  summary_->setMaximumHeight(140);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(tr("Circuit"), this));
  top->addWidget(circuit_);
  kk_spectrum_ = new QComboBox(this);
  kk_spectrum_->setObjectName(QStringLiteral("KkSpectrum"));
  top->addSpacing(24);
  top->addWidget(new QLabel(tr("Residuals and DRT of"), this));
  top->addWidget(kk_spectrum_);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(summary_, 3);
  bottom->addWidget(peaks_, 2);
  layout->addLayout(bottom);
  connect(circuit_, &QComboBox::currentIndexChanged, this, &SpectraWindow::Redraw);
  connect(kk_spectrum_, &QComboBox::currentIndexChanged, this, &SpectraWindow::Redraw);
}

SpectraWindow::~SpectraWindow() = default;

void SpectraWindow::Show(const QString& file, std::vector<Spectrum> spectra) {
  spectra_ = std::move(spectra);
  drt_of_ = -1;
  setWindowTitle(tr("Impedance spectra — %1").arg(file));
  // The first spectrum that fails is the one to look at.
  tests_.clear();
  int first_failing = -1;
  for (const Spectrum& s : spectra_) {
    tests_.push_back(TestKramersKronig(s.frequency, s.z_real, s.z_imag));
    if (first_failing < 0 && tests_.back().valid == false)
      first_failing = static_cast<int>(tests_.size()) - 1;
  }
  const QSignalBlocker quiet(kk_spectrum_);
  kk_spectrum_->clear();
  for (size_t k = 0; k < spectra_.size(); ++k) {
    const Spectrum& s = spectra_[k];
    kk_spectrum_->addItem((tests_[k].valid == false ? QStringLiteral("✗ ") : QString()) +
                          QStringLiteral("%1: E = %2 V")
                              .arg(s.index)
                              .arg(s.potential ? QString::fromStdString(ShortValue(*s.potential))
                                               : QStringLiteral("?")));
  }
  kk_spectrum_->setCurrentIndex(std::max(0, first_failing));
  Redraw();
}

QString SpectraWindow::DrtTitle() const {
  return drt_title_->text();
}

QString SpectraWindow::Summary() const {
  return summary_->toPlainText();
}

void SpectraWindow::Redraw() {
  for (auto& p : plots_) p->Clear();
  auto add = [&](Which which, QColor colour, bool markers) {
    return plots_[which]->Add(colour, markers);
  };
  const int choice = circuit_->currentIndex();
  QStringList lines;
  for (size_t k = 0; k < spectra_.size(); ++k) {
    const Spectrum& s = spectra_[k];
    const QColor colour = Colour(k, spectra_.size());
    std::vector<Point> nyquist, modulus, phase;
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      const std::complex<double> z(s.z_real[i], s.z_imag[i]);
      nyquist.push_back({z.real(), -z.imag()});
      modulus.push_back({std::log10(s.frequency[i]), std::abs(z)});
      phase.push_back({std::log10(s.frequency[i]), std::arg(z) * 180 / kPi});
    }
    add(kNyquist, colour, true)->SetPoints(std::move(nyquist));
    add(kModulus, colour, true)->SetPoints(std::move(modulus));
    add(kPhase, colour, true)->SetPoints(std::move(phase));
    QString line = QStringLiteral("%1: E = %2 V")
                       .arg(s.index)
                       .arg(s.potential ? QString::fromStdString(ShortValue(*s.potential))
                                        : QStringLiteral("?"));
    if (choice != 3) {
      const CircuitModel model = choice == 2 ? CircuitModel::RC : CircuitModel::RQ;
      const EffectiveCapacitance rule =
          choice == 1 ? EffectiveCapacitance::Hsu : EffectiveCapacitance::Brug;
      try {
        const CircuitFit fit = FitCircuit(s.frequency, s.z_real, s.z_imag, model, rule);
        if (!fit.problem.empty()) throw EFitError(fit.problem);
        // The circuit over the measured range, 20 points a decade.
        const auto [lo, hi] = std::minmax_element(s.frequency.begin(), s.frequency.end());
        const int steps = std::max(2, static_cast<int>(20 * std::log10(*hi / *lo)));
        std::vector<Point> n2, m2, p2;
        for (int i = 0; i <= steps; ++i) {
          const double f = *lo * std::pow(*hi / *lo, static_cast<double>(i) / steps);
          const std::complex<double> z = CircuitZ(fit, f);
          n2.push_back({z.real(), -z.imag()});
          m2.push_back({std::log10(f), std::abs(z)});
          p2.push_back({std::log10(f), std::arg(z) * 180 / kPi});
        }
        add(kNyquist, colour.darker(140), false)->SetPoints(std::move(n2));
        add(kModulus, colour.darker(140), false)->SetPoints(std::move(m2));
        add(kPhase, colour.darker(140), false)->SetPoints(std::move(p2));
        // A value the data cannot tell is shown as such, never as a number.
        auto text = [&](const char* name, double x) {
          return fit.Determined(name) ? QString::fromStdString(ShortValue(x))
                                      : tr("not determined");
        };
        line += QStringLiteral("; Rs %1 Ω, Rp %2 Ω, %3, C_eff %4 F (%5)")
                    .arg(text("Rs", fit.rs), text("Rp", fit.rp),
                         model == CircuitModel::RQ
                             ? QStringLiteral("Q %1, n %2").arg(text("Q", fit.c), text("n", fit.n))
                             : QStringLiteral("C %1 F").arg(text("C", fit.c)),
                         text("Ceff", fit.ceff), QLatin1String(CeffName(fit.model, fit.ceff_rule)));
      } catch (const Exception& e) {
        line += tr("; no circuit: ") + QString::fromStdString(e.Message());
      }
    }
    const KkTest& kk = tests_[k];
    if (!kk.valid)
      line += tr("; Kramers–Kronig not judged: ") + QString::fromStdString(kk.why);
    else if (*kk.valid)
      line += tr("; Kramers–Kronig valid");
    else
      line = QStringLiteral("✗ ") + line + tr("; fails Kramers–Kronig: ") +
             QString::fromStdString(kk.why);
    lines << line;
  }
  summary_->setPlainText(lines.join(QLatin1Char('\n')));
  // The chosen spectrum's residuals in %, and the band of ± the noise.
  const int chosen = kk_spectrum_->currentIndex();
  if (chosen >= 0 && static_cast<size_t>(chosen) < tests_.size() &&
      !tests_[static_cast<size_t>(chosen)].f.empty()) {
    const KkTest& kk = tests_[static_cast<size_t>(chosen)];
    std::vector<Point> re, im;
    for (size_t i = 0; i < kk.f.size(); ++i) {
      re.push_back({std::log10(kk.f[i]), 100 * kk.res_real[i]});
      im.push_back({std::log10(kk.f[i]), 100 * kk.res_imag[i]});
    }
    const auto [lo, hi] = std::minmax_element(kk.f.begin(), kk.f.end());
    const double a = std::log10(*lo), b = std::log10(*hi), band = 100 * kk.noise;
    add(kResidual, QColor(120, 120, 120), false)->SetPoints({{a, band}, {b, band}});
    add(kResidual, QColor(120, 120, 120), false)->SetPoints({{a, -band}, {b, -band}});
    add(kResidual, QColor(30, 90, 200), true)->SetPoints(std::move(re));
    add(kResidual, QColor(210, 60, 40), true)->SetPoints(std::move(im));
  }
  DrawDrt(chosen, chosen >= 0 ? Colour(static_cast<size_t>(chosen), spectra_.size()) : QColor());
  for (int i = 0; i < kPlots; ++i) plots_[i]->Show(i == kModulus);
}

void SpectraWindow::DrawDrt(int chosen, QColor colour) {
  QCustomPlot* chart = plots_[kDrt]->Chart();
  for (QCPAbstractItem* item : drt_labels_) chart->removeItem(item);
  drt_labels_.clear();
  peaks_->setRowCount(0);
  if (chosen < 0 || static_cast<size_t>(chosen) >= spectra_.size()) {
    drt_title_->setText(QString());
    return;
  }
  // One spectrum takes a few milliseconds: inverted when chosen, kept while
  // only the circuit changes.
  if (drt_of_ != chosen) {
    drt_of_ = chosen;
    drt_.reset();
    drt_why_.clear();
    const Spectrum& s = spectra_[static_cast<size_t>(chosen)];
    try {
      Drt d = InvertDrt(s.frequency, s.z_real, s.z_imag);
      if (d.problem.empty())
        drt_ = std::move(d);
      else
        drt_why_ = QString::fromStdString(d.problem);
    } catch (const Exception& e) {
      drt_why_ = QString::fromStdString(e.Message());
    }
  }
  const Spectrum& s = spectra_[static_cast<size_t>(chosen)];
  const QString which = QStringLiteral("%1: E = %2 V")
                            .arg(s.index)
                            .arg(s.potential ? QString::fromStdString(ShortValue(*s.potential))
                                             : QStringLiteral("?"));
  if (!drt_) {
    drt_title_->setText(tr("%1: no DRT: %2").arg(which, drt_why_));
    return;
  }
  const Drt& d = *drt_;
  drt_title_->setText(tr("DRT of %1; R∞ %2 Ω, R_pol %3 Ω, λ %4")
                          .arg(which, QString::number(d.r_inf, 'g', 3),
                               QString::number(d.r_pol, 'g', 3),
                               QString::number(d.lambda, 'g', 2)));
  std::vector<Point> gamma, fitted;
  for (size_t i = 0; i < d.tau.size(); ++i) gamma.push_back({std::log10(d.tau[i]), d.gamma[i]});
  for (size_t i = 0; i < d.f.size(); ++i) fitted.push_back({d.z_real[i], -d.z_imag[i]});
  plots_[kDrt]->Add(colour.darker(140), false)->SetPoints(std::move(gamma));
  plots_[kNyquist]->Add(colour.darker(170), false, 5, true)->SetPoints(std::move(fitted));
  // Each peak marked at its height on the grid, labelled with its R to three
  // digits; a spurious one hollow-grey, never hidden.
  std::vector<Point> real_peaks, spurious_peaks;
  peaks_->setRowCount(static_cast<int>(d.peaks.size()));
  for (size_t k = 0; k < d.peaks.size(); ++k) {
    const DrtPeak& p = d.peaks[k];
    const auto near = std::min_element(d.tau.begin(), d.tau.end(), [&](double a, double b) {
      return std::abs(std::log(a / p.tau)) < std::abs(std::log(b / p.tau));
    });
    const double height = d.gamma[static_cast<size_t>(near - d.tau.begin())];
    (p.spurious ? spurious_peaks : real_peaks).push_back({std::log10(p.tau), height});
    auto* label = new QCPItemText(chart);
    label->position->setCoords(std::log10(p.tau), height);
    // Beside and below the maximum, which is the top of the fitted view.
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPadding(QMargins(6, 2, 0, 0));
    label->setText(QStringLiteral("%1 Ω").arg(QString::number(p.r, 'g', 3)));
    label->setColor(p.spurious ? QColor(140, 140, 140) : QColor(20, 20, 20));
    drt_labels_.push_back(label);
    const QString cells[5] = {
        QString::fromStdString(ShortValue(p.tau)), QString::fromStdString(ShortValue(p.f)),
        QString::fromStdString(ShortValue(p.r)), QString::number(100 * p.area_fraction, 'f', 1),
        p.spurious ? tr("yes") : tr("no")};
    for (int c = 0; c < 5; ++c)
      peaks_->setItem(static_cast<int>(k), c, new QTableWidgetItem(cells[c]));
  }
  if (!real_peaks.empty())
    plots_[kDrt]->Add(QColor(200, 40, 40), true, 8)->SetPoints(std::move(real_peaks));
  if (!spurious_peaks.empty())
    plots_[kDrt]->Add(QColor(150, 150, 150), true, 8)->SetPoints(std::move(spurious_peaks));
}

}  // namespace cv

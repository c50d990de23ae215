#include "workbench/spectra_window.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <cmath>
#include <complex>

#include "charts/chart_series.h"
#include "charts/chart_view.h"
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
  };
  for (int i = 0; i < kPlots; ++i) plots_[i] = std::make_unique<PlotPanel>(this, kinds[i]);
  grid->addWidget(plots_[kNyquist]->Chart(), 0, 0, 2, 1);
  grid->addWidget(plots_[kModulus]->Chart(), 0, 1);
  grid->addWidget(plots_[kPhase]->Chart(), 1, 1);
  grid->addWidget(plots_[kResidual]->Chart(), 2, 0, 1, 2);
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
  top->addWidget(new QLabel(tr("Kramers–Kronig residuals of"), this));
  top->addWidget(kk_spectrum_);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid, 1);
  layout->addWidget(summary_);
  connect(circuit_, &QComboBox::currentIndexChanged, this, &SpectraWindow::Redraw);
  connect(kk_spectrum_, &QComboBox::currentIndexChanged, this, &SpectraWindow::Redraw);
}

SpectraWindow::~SpectraWindow() = default;

void SpectraWindow::Show(const QString& file, std::vector<Spectrum> spectra) {
  spectra_ = std::move(spectra);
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
  for (int i = 0; i < kPlots; ++i) plots_[i]->Show(i == kModulus);
}

}  // namespace cv

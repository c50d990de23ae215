// Impedance spectra, one per file and potential: Nyquist (-Z'' against Z',
// one ohm per pixel on both axes) and Bode (|Z| and the phase against log f)
// plots, each spectrum in its own colour, named by its file and potential in
// the legend, with its fitted circuit drawn through it; the circuit's values
// ± standard errors in a table, with each spectrum's Kramers-Kronig verdict
// (a failing one marked ✗) and, for the chosen one, its residuals against
// log f, ±noise, and its distribution of relaxation times (γ against log τ
// and f, the peaks labelled with their R, listed in a table, and the DRT's
// impedance dashed over the data). A click on a point leaves it out of the
// fits (or takes it back). Spectra, results and a PDF report are exported;
// each plot has the charts' readout, zoom and picture export. GUI thread only.
#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "fitting/circuit_fit.h"
#include "fitting/drt.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "workbench/plot_panel.h"

class QComboBox;
class QRubberBand;
class QCustomPlot;
class QLabel;
class QTableWidget;
class QCPTextElement;
class QCPItemText;

namespace cv {

class SpectraWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SpectraWindow(QWidget* parent = nullptr);
  ~SpectraWindow() override;

  // Shows `spectra` (`file` names them all in the title), fitting the chosen
  // circuit to each; every point in use.
  void Show(const QString& file, std::vector<Spectrum> spectra);

  enum Which { kNyquist, kModulus, kPhase, kResidual, kDrt, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which]->Chart(); }
  int SeriesCount(Which which) const { return plots_[which]->SeriesCount(); }
  const ChartView* View(Which which) const { return plots_[which]->View(); }
  // The circuit's values of each spectrum, or why it has none, a line each.
  QString Summary() const;
  // The circuit results, a row per spectrum.
  QTableWidget* Results() const { return results_; }
  // The chosen spectrum's DRT peaks: τ, f, R, share and spurious, one row a peak.
  QTableWidget* Peaks() const { return peaks_; }
  // The DRT plot's title and the line above the peaks: the chosen spectrum,
  // R∞, R_pol and λ, or why it has no DRT.
  QString DrtTitle() const;
  // The peaks' R labels on the γ plot, in τ order.
  std::vector<QCPItemText*> PeakLabels() const { return peak_labels_; }
  // "cell.DTA #2, E = 0.1 V": the spectrum's file, number in it and potential.
  QString Label(int spectrum) const;

  // Leaves point `point` of spectrum `spectrum` out of the fits (or takes it
  // back) and fits again.
  void SetLeftOut(int spectrum, int point, bool left_out);
  // The point of `which` (Nyquist or Bode) drawn within 8 pixels of `pos`,
  // left out or taken back; false where none is that near.
  bool TogglePointAt(Which which, QPoint pos);
  // Every point of `which` drawn inside `rect` (chart pixels) left out, or
  // taken back where all of them were out already; the number of points.
  int ToggleInside(Which which, const QRect& rect);
  // The points left out, counted over every spectrum.
  int LeftOutCount() const;

  // The spectra as CSV (file, spectrum, E, f, Z', Z'', used) or JSON lines
  // (by the ending .json); the results likewise, with the DRT of each
  // spectrum; the PDF report of the plots and the tables. Throw EFCreateError.
  void SaveSpectra(const QString& path) const;
  void SaveResults(const QString& path);
  void SaveReport(const QString& path);

 protected:
  // Shift+drag over the Nyquist or Bode plots: a rubber band whose points
  // are left out (or taken back) together.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    std::vector<bool> left_out;
    KkTest kk;
    std::optional<CircuitFit> fit;
    QString fit_why;  // why there is no fit: the numerics' reason
    bool drt_done = false;
    std::optional<Drt> drt;
    QString drt_why;
  };
  // "3 points left out", "" for none.
  static QString PointsLeftOut(int n);
  // The DRT's rule for λ in words of the window's language.
  static QString LambdaRule(const std::string& rule);
  // The spectrum with the points left out removed.
  Spectrum Kept(size_t k) const;
  // Tests and fits spectrum k again; its DRT is found again when next needed.
  void Analyse(size_t k);
  void Fit(size_t k);
  void EnsureDrt(size_t k);
  void Redraw();
  void FillResults();
  // Draws the chosen spectrum's γ and fills the peak table.
  void DrawDrt(int chosen, QColor colour);
  // The R labels where the view now draws their peaks.
  void PlaceLabels();
  // The Nyquist axes widened so that an ohm takes as many pixels on both.
  void EqualiseNyquist();

  std::unique_ptr<PlotPanel> plots_[kPlots];
  // The point (spectrum, index) `which` draws at pixel (x, y), for each point.
  template <typename Visit>
  void ForEachDrawn(Which which, Visit visit) const;
  QRubberBand* band_ = nullptr;  // Shift+drag over a plot of points
  QPoint band_from_;
  QComboBox* circuit_;
  QComboBox* kk_spectrum_;  // whose Kramers-Kronig residuals and DRT are drawn
  QLabel* left_out_;
  QTableWidget* results_;
  QStringList summary_;
  std::vector<Spectrum> spectra_;
  std::vector<Entry> entries_;
  QString title_file_;
  QTableWidget* peaks_;
  QCPTextElement* drt_title_;
  QLabel* drt_summary_;                         // R∞, R_pol and λ of the chosen spectrum's DRT
  std::vector<QCPItemText*> peak_labels_;       // the peaks' R, removed on each redraw
  std::vector<std::array<double, 2>> peak_at_;  // each label's peak: log₁₀ τ, γ
  // The Nyquist ranges (x from, to, y from, to) before and after EqualiseNyquist widened them.
  std::array<double, 4> nyquist_base_{}, nyquist_set_{};
};

}  // namespace cv

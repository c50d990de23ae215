// A file's impedance spectra, one per potential: Nyquist (-Z'' against Z')
// and Bode (|Z| and the phase against log f) plots, each spectrum in its own
// colour with its fitted circuit drawn through it, and the circuit's values
// listed, with each spectrum's Kramers-Kronig verdict (a failing one marked
// ✗) and, for the chosen one, its residuals against log f, ±noise, and its
// distribution of relaxation times (γ against log τ, the peaks labelled with
// their R, listed in a table, and the DRT's impedance dashed over the data).
// Each plot has the charts' readout, zoom and export.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "fitting/circuit_fit.h"
#include "fitting/drt.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "workbench/plot_panel.h"

class QComboBox;
class QCustomPlot;
class QPlainTextEdit;
class QTableWidget;
class QCPTextElement;
class QCPAbstractItem;

namespace cv {

class SpectraWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SpectraWindow(QWidget* parent = nullptr);
  ~SpectraWindow() override;

  // Shows `spectra` (of `file`, a name for the title), fitting the chosen circuit to each.
  void Show(const QString& file, std::vector<Spectrum> spectra);

  enum Which { kNyquist, kModulus, kPhase, kResidual, kDrt, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which]->Chart(); }
  int SeriesCount(Which which) const { return plots_[which]->SeriesCount(); }
  // The circuit's values of each spectrum, or why it has none.
  QString Summary() const;
  // The chosen spectrum's DRT peaks: τ, f, R, share and spurious, one row a peak.
  QTableWidget* Peaks() const { return peaks_; }
  // The DRT plot's title: the chosen spectrum, λ, or why it has no DRT.
  QString DrtTitle() const;

 private:
  void Redraw();
  // Inverts the chosen spectrum unless done already; draws γ and fills the table.
  void DrawDrt(int chosen, QColor colour);
  std::unique_ptr<PlotPanel> plots_[kPlots];
  QComboBox* circuit_;
  QComboBox* kk_spectrum_;  // whose Kramers-Kronig residuals are drawn
  QPlainTextEdit* summary_;
  std::vector<Spectrum> spectra_;
  std::vector<KkTest> tests_;  // of each spectrum
  QTableWidget* peaks_;
  QCPTextElement* drt_title_;
  std::vector<QCPAbstractItem*> drt_labels_;  // the peaks' R, removed on each redraw
  int drt_of_ = -1;                           // the spectrum whose DRT is held
  std::optional<Drt> drt_;
  QString drt_why_;  // why that spectrum has none
};

}  // namespace cv

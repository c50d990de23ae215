#include "workbench/workbench_plots.h"

#include <qcustomplot.h>

#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "charts/chart_series.h"
#include "charts/chart_view.h"
#include "charts/fit_window_selection.h"
#include "fitting/fit_curves.h"

namespace cv {

namespace {

// At most about 20000 of a curve's n points, evenly taken, for the plots: a
// million-point file draws as fast as a small one, and every point shown (and
// read out under the mouse) is a measured one. `at(i, point)` gives point i,
// or false where it has none to show.
template <typename At>
std::vector<Point> Sampled(size_t n, At at) {
  constexpr size_t kMost = 20000;
  const size_t stride = n <= kMost ? 1 : (n + kMost - 1) / kMost;
  std::vector<Point> kept;
  kept.reserve(n / stride + 2);
  Point p;
  for (size_t i = 0; i < n; i += stride)
    if (at(i, p)) kept.push_back(p);
  if (n > 0 && (n - 1) % stride != 0 && at(n - 1, p)) kept.push_back(p);
  return kept;
}

}  // namespace

WorkbenchPlots::WorkbenchPlots(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  struct {
    const char* name;
    QString x_label, y_label;
    ChartView::Quantity x, y;
  } kinds[kPlots] = {
      {"MottSchottkyPlot",
       QStringLiteral("V [V]"),
       QStringLiteral("1/C² [F⁻²]"),
       {QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")},
       {QStringLiteral("1/C²"), QStringLiteral("F⁻²"), QStringLiteral("InvC2")}},
      {"CapacitancePlot",
       QStringLiteral("V [V]"),
       QStringLiteral("C [F]"),
       {QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")},
       {QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("C")}},
      {"ProfilePlot",
       QStringLiteral("W [m]"),
       QStringLiteral("N [m⁻³]"),
       {QStringLiteral("W"), QStringLiteral("m"), QStringLiteral("W")},
       {QStringLiteral("N"), QStringLiteral("m⁻³"), QStringLiteral("N")}},
      {"DopingVoltagePlot",
       QStringLiteral("V [V]"),
       QStringLiteral("N_CV [m⁻³]"),
       {QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")},
       {QStringLiteral("N_CV"), QStringLiteral("m⁻³"), QStringLiteral("N")}},
      {"ResidualPlot",
       QStringLiteral("V [V]"),
       tr("1/C² − fit [F⁻²]"),
       {QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")},
       {tr("residual"), QStringLiteral("F⁻²"), QStringLiteral("residual")}},
  };
  for (int i = 0; i < kPlots; ++i) {
    auto* chart = new QCustomPlot(this);
    chart->setObjectName(QLatin1String(kinds[i].name));
    chart->setMinimumSize(240, 180);
    chart->xAxis->setLabel(kinds[i].x_label);
    chart->yAxis->setLabel(kinds[i].y_label);
    chart->setNotAntialiasedElements(QCP::aeAll);
    // No legend: keeping one in step costs each added or removed curve a
    // pass over all of them.
    chart->setAutoAddPlottableToLegend(false);
    plots_[i].chart = chart;
    plots_[i].view = new ChartView(chart, nullptr, kinds[i].y);
    plots_[i].view->ReplaceSeries({});
    plots_[i].view->SetXQuantity(kinds[i].x);
    // The residuals, last, as a strip across the bottom.
    if (i == kResiduals)
      grid->addWidget(chart, i / 2, 0, 1, 2);
    else
      grid->addWidget(chart, i / 2, i % 2);
  }
  grid->setRowStretch(0, 3);
  grid->setRowStretch(1, 3);
  grid->setRowStretch(2, 2);
  // The fit window on the 1/C² plot, shaded and chosen by dragging.
  selection_ = new FitWindowSelection(plots_[kMottSchottky].chart, plots_[kMottSchottky].view);
  connect(selection_, &FitWindowSelection::selected, this, &WorkbenchPlots::windowSelected);
  // The same window on the N_CV plot, where it is chosen the same ways.
  doping_selection_ =
      new FitWindowSelection(plots_[kDopingAgainstV].chart, plots_[kDopingAgainstV].view);
  connect(doping_selection_, &FitWindowSelection::selected, this, &WorkbenchPlots::windowSelected);
}

WorkbenchPlots::~WorkbenchPlots() = default;

namespace {

// A 4-pixel disc in `colour`, made once per colour.
QPixmap Disc(QColor colour) {
  static QHash<QRgb, QPixmap> made;
  auto it = made.find(colour.rgba());
  if (it != made.end()) return *it;
  QPixmap disc(5, 5);
  disc.fill(Qt::transparent);
  QPainter painter(&disc);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(0.5, 0.5, 4, 4));
  painter.end();
  return *made.insert(colour.rgba(), disc);
}

}  // namespace

ChartSeries* WorkbenchPlots::AddSeries(Which which, QColor colour, bool markers,
                                       Qt::PenStyle line) {
  QCustomPlot* chart = plots_[which].chart;
  QCPGraph* graph = chart->addGraph();
  if (markers) {
    graph->setLineStyle(QCPGraph::lsNone);
    // A disc drawn once and copied to every point: thousands of curves of
    // markers draw in a fraction of the time that painting each disc takes.
    graph->setScatterStyle(QCPScatterStyle(Disc(colour)));
  } else {
    graph->setPen(QPen(colour, 1.5, line));
  }
  plots_[which].series.push_back(std::make_unique<ChartSeries>(chart, graph));
  return plots_[which].series.back().get();
}

void WorkbenchPlots::Show(const std::vector<Shown>& shown) {
  for (PlotParts& p : plots_) {
    p.view->ReplaceSeries({});
    p.series.clear();
    p.chart->clearGraphs();
  }
  bool shaded = false;
  for (const Shown& s : shown) {
    const MeasuredCurve& c = *s.curve;
    const size_t n = c.voltage.size();
    AddSeries(kMottSchottky, s.colour, true)->SetPoints(Sampled(n, [&](size_t i, Point& p) {
      const double y = 1 / (c.capacitance[i] * c.capacitance[i]);
      p = {c.voltage[i], y};
      return c.capacitance[i] > 0 && std::isfinite(y);
    }));
    AddSeries(kCapacitance, s.colour, true)->SetPoints(Sampled(n, [&](size_t i, Point& p) {
      p = {c.voltage[i], c.capacitance[i]};
      return true;
    }));
    const CurveAnalysis* a = s.analysis;
    if (!a || !a->fit) continue;
    const FitResult& r = a->fit->result;
    const auto ends = FitLineEnds(r);
    AddSeries(kMottSchottky, s.colour.darker(150), false, Qt::DashLine)
        ->SetPoints({ends[0], ends[1]});
    // The first fitted curve's window is the one shaded.
    if (!shaded) {
      shaded = true;
      selection_->Show(r.from, r.to);
      doping_selection_->Show(r.from, r.to);
      // The fitted N across the window, and its stated uncertainty.
      const double n = r.doping, u = r.DopingUncertainty();
      AddSeries(kDopingAgainstV, s.colour.darker(150), false)->SetPoints({{r.from, n}, {r.to, n}});
      for (double bound : {n - u, n + u})
        if (bound > 0)
          AddSeries(kDopingAgainstV, s.colour.darker(150), false, Qt::DotLine)
              ->SetPoints({{r.from, bound}, {r.to, bound}});
    }
    std::vector<Point> model;
    for (const CurvePoint& p : FittedJunction(r, c.voltage, c.capacitance)) model.push_back(p);
    AddSeries(kCapacitance, s.colour.darker(150), false)->SetPoints(std::move(model));
    AddSeries(kProfile, s.colour, true)
        ->SetPoints(Sampled(a->profile.size(), [&](size_t i, Point& p) {
          p = {a->profile[i].width, a->profile[i].doping};
          return true;
        }));
    AddSeries(kDopingAgainstV, s.colour, true)
        ->SetPoints(Sampled(a->profile.size(), [&](size_t i, Point& p) {
          p = {a->profile[i].voltage, a->profile[i].doping};
          return true;
        }));
    AddSeries(kResiduals, s.colour, true)
        ->SetPoints(Sampled(a->residual.size(), [&](size_t i, Point& p) {
          p = {a->residual_v[i], a->residual[i]};
          return true;
        }));
  }
  if (!shaded) {
    selection_->Hide();
    doping_selection_->Hide();
  }
  for (int i = 0; i < kPlots; ++i) {
    std::vector<ChartSeries*> series;
    for (auto& s : plots_[i].series) series.push_back(s.get());
    plots_[i].view->ReplaceSeries(std::move(series));
    if ((i == kProfile || i == kDopingAgainstV) && plots_[i].view->CanUseLogY())
      plots_[i].view->SetLogY(true);
    plots_[i].view->ResetView();
  }
}

}  // namespace cv

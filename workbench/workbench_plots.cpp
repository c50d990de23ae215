#include "workbench/workbench_plots.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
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
    chart->setMinimumSize(200, 130);
    chart->xAxis->setLabel(kinds[i].x_label);
    chart->yAxis->setLabel(kinds[i].y_label);
    chart->setNotAntialiasedElements(QCP::aeAll);
    // Only the curves' markers go into the legend, and only for a few
    // curves: keeping one in step costs each curve a pass over all of them.
    chart->setAutoAddPlottableToLegend(false);
    QFont legend_font = chart->font();
    legend_font.setPointSizeF(legend_font.pointSizeF() * 0.85);
    chart->legend->setFont(legend_font);
    chart->legend->setBrush(QColor(255, 255, 255, 210));
    chart->legend->setRowSpacing(-2);
    chart->legend->setIconSize(8, 8);
    chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plots_[i].chart = chart;
    plots_[i].view = new ChartView(chart, nullptr, kinds[i].y);
    plots_[i].view->ReplaceSeries({});
    plots_[i].view->SetXQuantity(kinds[i].x);
    plots_[i].view->SetCompactTicks(true);
    // Reached by Tab and a click: the menu opens from the keyboard too.
    chart->setFocusPolicy(Qt::StrongFocus);
    // The readout names the curve; a click on a point chooses it.
    plots_[i].view->series_name = [this, i](const ChartSeries* series) {
      const int owner = OwnerOf(i, series);
      return owner >= 0 ? titles_[static_cast<size_t>(owner)] : QString();
    };
    connect(plots_[i].view, &ChartView::seriesClicked, this, [this, i](const ChartSeries* series) {
      if (const int owner = OwnerOf(i, series); owner >= 0) emit curveClicked(owner);
    });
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
  connect(selection_, &FitWindowSelection::selected, this,
          [this](double from, double to) { Chose(kMottSchottky, from, to); });
  // How to set the window, where the eye looks for what the x axis is; a
  // legend only where it leaves room for the curves. Both as the plot's size
  // allows, on each replot.
  for (int i = 0; i < kPlots; ++i) {
    QCustomPlot* chart = plots_[i].chart;
    connect(chart, &QCustomPlot::beforeReplot, this, [this, i, chart] {
      const QRect rect = chart->axisRect()->rect();
      chart->legend->setVisible(legend_ && (i == kMottSchottky || i == kCapacitance) &&
                                rect.width() >= 300 && rect.height() >= 110);
      if (i != kMottSchottky) return;
      const QString hinted = QStringLiteral("V [V]    ") + WindowHint();
      const bool room =
          QFontMetrics(chart->xAxis->labelFont()).horizontalAdvance(hinted) < rect.width();
      chart->xAxis->setLabel(room ? hinted : QStringLiteral("V [V]"));
    });
  }
  // The same window on the N_CV plot, where it is chosen the same ways.
  doping_selection_ =
      new FitWindowSelection(plots_[kDopingAgainstV].chart, plots_[kDopingAgainstV].view);
  connect(doping_selection_, &FitWindowSelection::selected, this,
          [this](double from, double to) { Chose(kDopingAgainstV, from, to); });
}

QString WorkbenchPlots::WindowHint() const {
  return tr("(fit window: Shift+drag, or drag its edges)");
}

int WorkbenchPlots::OwnerOf(int which, const ChartSeries* series) const {
  const auto& all = plots_[which].series;
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].get() == series) return owners_[static_cast<size_t>(which)][k];
  return -1;
}

void WorkbenchPlots::Chose(Which which, double from, double to) {
  // Decimals enough for a tenth of a pixel: the numbers mean what the hand chose.
  const QCustomPlot* chart = plots_[which].chart;
  const double volts_per_pixel =
      std::fabs(ScaleDown(chart->xAxis->range().size(), -plots_[which].view->XView().exponent)) /
      std::max(1, chart->axisRect()->width());
  const int digits =
      volts_per_pixel > 0
          ? std::clamp(static_cast<int>(std::ceil(-std::log10(volts_per_pixel))), 0, 6)
          : 3;
  const double scale = std::pow(10.0, digits);
  emit windowSelected(std::round(from * scale) / scale, std::round(to * scale) / scale, digits);
}

WorkbenchPlots::~WorkbenchPlots() = default;

ChartSeries* WorkbenchPlots::AddSeries(Which which, int owner, const CurveLook& look, bool markers,
                                       Qt::PenStyle line, double width, int size) {
  QCustomPlot* chart = plots_[which].chart;
  QCPGraph* graph = chart->addGraph();
  if (markers) {
    graph->setLineStyle(QCPGraph::lsNone);
    // A marker drawn once and copied to every point: thousands of curves of
    // markers draw in a fraction of the time that painting each takes.
    graph->setScatterStyle(QCPScatterStyle(MarkerPixmap(look, size)));
  } else {
    graph->setPen(QPen(look.colour.darker(150), width, line));
  }
  plots_[which].series.push_back(std::make_unique<ChartSeries>(chart, graph));
  owners_[which].push_back(owner);
  return plots_[which].series.back().get();
}

void WorkbenchPlots::Show(const std::vector<Shown>& shown, int chosen) {
  for (int i = 0; i < kPlots; ++i) {
    PlotParts& p = plots_[i];
    p.view->ReplaceSeries({});
    p.series.clear();
    owners_[i].clear();
    p.chart->clearGraphs();
    p.chart->legend->setVisible(false);
  }
  titles_.clear();
  for (const Shown& s : shown) titles_.push_back(CurveTitle(*s.curve));
  if (chosen < 0 || chosen >= static_cast<int>(shown.size())) {
    chosen = -1;
    for (size_t k = 0; k < shown.size() && chosen < 0; ++k)
      if (shown[k].analysis && shown[k].analysis->fit) chosen = static_cast<int>(k);
  }
  chosen_ = chosen;
  // The chosen curve last, so that it is drawn over the others.
  std::vector<int> order;
  for (int k = 0; k < static_cast<int>(shown.size()); ++k)
    if (k != chosen) order.push_back(k);
  if (chosen >= 0) order.push_back(chosen);
  const bool legend = shown.size() >= 2 && static_cast<int>(shown.size()) <= kLegendMost;
  legend_ = legend;
  bool shaded = false;
  for (int k : order) {
    const Shown& s = shown[static_cast<size_t>(k)];
    const bool mine = k == chosen;
    // The chosen curve's markers are larger and its lines wider.
    const int size = mine && shown.size() > 1 ? 8 : 5;
    const double width = mine && shown.size() > 1 ? 2.5 : 1.5;
    const MeasuredCurve& c = *s.curve;
    const size_t n = c.voltage.size();
    ChartSeries* ms = AddSeries(kMottSchottky, k, s.look, true, Qt::NoPen, width, size);
    ms->SetPoints(Sampled(n, [&](size_t i, Point& p) {
      const double y = 1 / (c.capacitance[i] * c.capacitance[i]);
      p = {c.voltage[i], y};
      return c.capacitance[i] > 0 && std::isfinite(y);
    }));
    ChartSeries* cap = AddSeries(kCapacitance, k, s.look, true, Qt::NoPen, width, size);
    cap->SetPoints(Sampled(n, [&](size_t i, Point& p) {
      p = {c.voltage[i], c.capacitance[i]};
      return true;
    }));
    if (legend)
      for (ChartSeries* series : {ms, cap}) {
        series->Graph()->setName(titles_[static_cast<size_t>(k)]);
        series->Graph()->addToLegend();
      }
    const CurveAnalysis* a = s.analysis;
    if (!a || !a->fit) continue;
    const FitResult& r = a->fit->result;
    const auto ends = FitLineEnds(r);
    AddSeries(kMottSchottky, k, s.look, false, Qt::DashLine, width)->SetPoints({ends[0], ends[1]});
    // On to 1/C² = 0 from the window's nearer end, dotted: V0 read by eye;
    // an intercept far off the data (a poor fit) would squeeze the curves
    // into a corner, so there the line stops at half the data's span beyond them.
    if (ends[0][1] != ends[1][1] && ends[0][0] != ends[1][0] && n > 0) {
      const double v0 =
          ends[0][0] - ends[0][1] * (ends[1][0] - ends[0][0]) / (ends[1][1] - ends[0][1]);
      const auto [lo, hi] = std::minmax_element(c.voltage.begin(), c.voltage.end());
      const double reach = 0.5 * (*hi - *lo);
      if (std::isfinite(v0)) {
        const Point& near =
            std::fabs(ends[0][0] - v0) < std::fabs(ends[1][0] - v0) ? ends[0] : ends[1];
        const double to = std::clamp(v0, *lo - reach, *hi + reach);
        const double y =
            near[1] + (to - near[0]) * (ends[1][1] - ends[0][1]) / (ends[1][0] - ends[0][0]);
        AddSeries(kMottSchottky, k, s.look, false, Qt::DotLine, width)->SetPoints({near, {to, y}});
      }
    }
    if (mine) {
      shaded = true;
      selection_->Show(r.from, r.to);
      doping_selection_->Show(r.from, r.to);
      // The fitted N across the window, and its stated uncertainty.
      const double dn = r.doping, u = r.DopingUncertainty();
      AddSeries(kDopingAgainstV, k, s.look, false)->SetPoints({{r.from, dn}, {r.to, dn}});
      for (double bound : {dn - u, dn + u})
        if (bound > 0)
          AddSeries(kDopingAgainstV, k, s.look, false, Qt::DotLine)
              ->SetPoints({{r.from, bound}, {r.to, bound}});
    }
    std::vector<Point> model;
    for (const CurvePoint& p : FittedJunction(r, c.voltage, c.capacitance)) model.push_back(p);
    AddSeries(kCapacitance, k, s.look, false, Qt::SolidLine, width)->SetPoints(std::move(model));
    ChartSeries* profile = AddSeries(kProfile, k, s.look, true, Qt::NoPen, width, size);
    profile->SetPoints(Sampled(a->profile.size(), [&](size_t i, Point& p) {
      p = {a->profile[i].width, a->profile[i].doping};
      return true;
    }));
    ChartSeries* ncv = AddSeries(kDopingAgainstV, k, s.look, true, Qt::NoPen, width, size);
    ncv->SetPoints(Sampled(a->profile.size(), [&](size_t i, Point& p) {
      p = {a->profile[i].voltage, a->profile[i].doping};
      return true;
    }));
    AddSeries(kResiduals, k, s.look, true, Qt::NoPen, width, size)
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

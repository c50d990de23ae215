/*
 * Draws N and V0 of a set of fits as two graphs over the same x values, each with its own y axis
 * and error bars. New fits, another choice in the axis box and "Reset view" all end in Redraw,
 * which extracts the points again from the stored curves and fits and rebuilds graphs, scales and
 * ranges. The curves are kept as raw pointers and passed on at each redraw, so they must live
 * until SetFits replaces them.
 */
#include "workbench/series_plot.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>

#include "charts/chart_export.h"
#include "charts/file_dialogs.h"
#include "charts/message_box.h"
#include "runtime/exceptions.h"

namespace cv {

SeriesPlot::SeriesPlot(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("N and V0 against"), this));
  axis_ = new QComboBox(this);
  axis_->setObjectName(QStringLiteral("SeriesAxis"));
  // The box's index is cast to SeriesAxis and back, so the entries must stand in the order of its
  // values.
  axis_->addItems({tr("frequency"), tr("temperature"), tr("file order")});
  row->addWidget(axis_);
  row->addStretch();
  layout->addLayout(row);
  plot_ = new QCustomPlot(this);
  plot_->setObjectName(QStringLiteral("SeriesPlot"));
  plot_->setMinimumSize(240, 160);
  // Tick labels as "2.0·10²²" in every language: QCustomPlot writes powers of
  // ten only from the C locale's "e" (Japanese gives "2.0E+22").
  plot_->setLocale(QLocale::c());
  plot_->yAxis->setLabel(QStringLiteral("N [m⁻³]"));
  plot_->yAxis->setScaleType(QCPAxis::stLogarithmic);
  plot_->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
  plot_->yAxis->setNumberFormat(QStringLiteral("eb"));
  plot_->yAxis->setNumberPrecision(1);  // "1.5·10²²": a narrow decade stays readable
  plot_->yAxis2->setVisible(true);
  plot_->yAxis2->setLabel(QStringLiteral("V0 [V]"));
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(plot_);
    menu.setObjectName(QStringLiteral("ChartMenu"));
    menu.addAction(tr("Save image as…"), this, [this] {
      AskAndSave(this, tr("Save image"), QStringLiteral("series.png"), ImageFilters(),
                 [this](const QString& path) { SaveChartImage(plot_, path); });
    });
    menu.addAction(tr("Reset view"), this, [this] { Redraw(); });
    menu.exec(plot_->mapToGlobal(pos));
  });
  layout->addWidget(plot_, 1);
  // Connected last: addItems moves the index of an empty box from -1 to 0, which would otherwise
  // call Redraw before plot_ exists.
  connect(axis_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
}

void SeriesPlot::SetFits(std::vector<const MeasuredCurve*> curves, std::vector<FitReport> fits) {
  curves_ = std::move(curves);
  fits_ = std::move(fits);
  Redraw();
}

void SeriesPlot::SetAxis(SeriesAxis axis) {
  // Redraws through the box's signal, which comes only when the index really changes.
  axis_->setCurrentIndex(static_cast<int>(axis));
}

SeriesAxis SeriesPlot::Axis() const {
  return static_cast<SeriesAxis>(axis_->currentIndex());
}

void SeriesPlot::Redraw() {
  points_ = ExtractSeries(curves_, fits_, Axis());
  // Error bars are plottables but not graphs, so clearGraphs would leave the old bars behind.
  plot_->clearPlottables();
  const SeriesAxis axis = Axis();
  plot_->xAxis->setLabel(axis == SeriesAxis::Frequency     ? QStringLiteral("f [Hz]")
                         : axis == SeriesAxis::Temperature ? QStringLiteral("T [K]")
                                                           : tr("file"));
  const bool log_x = axis == SeriesAxis::Frequency;
  plot_->xAxis->setScaleType(log_x ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
  // QCustomPlot does not tie the ticker to the scale type, so both are switched together.
  plot_->xAxis->setTicker(log_x ? QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog)
                                : QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  plot_->xAxis->setNumberFormat(log_x ? QStringLiteral("eb") : QStringLiteral("gb"));
  plot_->xAxis->setNumberPrecision(log_x ? 0 : 6);
  QVector<double> x, n, n_err, v, v_err;
  for (const SeriesPoint& p : points_) {
    // A logarithmic axis cannot show zero or negative N, and the negated test also catches NaN.
    // The whole point is skipped, V0 included, so that the five arrays keep matching indices;
    // Points() still returns it.
    if (!(p.doping > 0) || !std::isfinite(p.doping)) continue;
    x << p.x;
    n << p.doping;
    n_err << p.doping_stderr;
    v << p.built_in;
    v_err << p.built_in_stderr;
  }
  auto add = [&](QCPAxis* y, const QVector<double>& values, const QVector<double>& errors,
                 QColor colour, QCPScatterStyle::ScatterShape shape, const QString& name) {
    QCPGraph* g = plot_->addGraph(plot_->xAxis, y);
    g->setName(name);
    // `true` promises that x is already ascending, so ExtractSeries must deliver it so; the graph
    // does not sort.
    g->setData(x, values, true);
    g->setPen(QPen(colour, 1));
    g->setScatterStyle(QCPScatterStyle(shape, colour, colour, 6));
    // The plot owns the bars from construction. They find their points by index in the graph, so
    // errors and values must have the same order.
    auto* bars = new QCPErrorBars(plot_->xAxis, y);
    bars->setDataPlottable(g);
    bars->setData(errors);
    bars->setPen(QPen(colour));
  };
  add(plot_->yAxis, n, n_err, QColor(30, 90, 200), QCPScatterStyle::ssDisc, QStringLiteral("N"));
  add(plot_->yAxis2, v, v_err, QColor(200, 60, 30), QCPScatterStyle::ssSquare,
      QStringLiteral("V0"));
  // The axes say which is which, in the points' colours.
  plot_->yAxis->setLabelColor(QColor(30, 90, 200));
  plot_->yAxis2->setLabelColor(QColor(200, 60, 30));
  // Needs the scale types and the data in place; the steps below only correct the ranges it finds.
  plot_->rescaleAxes();
  if (x.isEmpty()) {
    // Nothing fitted: neutral axes, not the last data's.
    plot_->xAxis->setRange(log_x ? QCPRange(1e2, 1e6) : QCPRange(0, 1));
    plot_->yAxis->setRange(1e20, 1e24);
    plot_->yAxis2->setRange(0, 1);
  }
  // A single value (one point, or equal ones) gets a readable span around it.
  for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2}) {
    const QCPRange r = axis->range();
    // Relative to the centre, so it works for N near 1e22 as for V0 near 1. A linear range
    // collapsed onto 300 becomes 270 to 330, one on 0.7 becomes 0.2 to 1.2 because 0.5 outweighs a
    // tenth of it, and a logarithmic one on 1e5 becomes 5e4 to 2e5.
    if (x.isEmpty() || r.size() > 1e-9 * std::max(std::fabs(r.center()), 1e-300)) continue;
    if (axis->scaleType() == QCPAxis::stLogarithmic)
      axis->setRange(r.center() / 2, r.center() * 2);
    else
      axis->setRange(r.center() - std::max(0.1 * std::fabs(r.center()), 0.5),
                     r.center() + std::max(0.1 * std::fabs(r.center()), 0.5));
  }
  if (!x.isEmpty()) {
    // Margins so that the outer points and their bars stay inside.
    plot_->xAxis->scaleRange(1.1, plot_->xAxis->range().center());
    // On a logarithmic axis the factor is an exponent on each end's ratio to the centre: 1e21 to
    // 1e23, centre 5.05e22, becomes about 1.4e20 to 1.4e23.
    plot_->yAxis->scaleRange(1.5, plot_->yAxis->range().center());
    // On this linear axis it stretches the distances from the centre: 0.6 to 0.8 becomes 0.58 to
    // 0.82.
    plot_->yAxis2->scaleRange(1.2, plot_->yAxis2->range().center());
  }
  plot_->replot();
}

}  // namespace cv

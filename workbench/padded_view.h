// Room around the points of a chart's automatic view, so that no marker sits
// half outside the plot on its edge. GUI thread only.
#pragma once

class QCustomPlot;

namespace cv {

class ChartView;

// Widens each automatic view of `chart` by `fraction` of its span on either
// side (on a logarithmic axis, of its decades). Connect after `view`'s own
// handler: the view sets the ranges first.
void KeepPointsInside(QCustomPlot* chart, const ChartView* view, double fraction = 0.04);

}  // namespace cv

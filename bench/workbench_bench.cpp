// Workbench figures: time from process start until the files given are read,
// fitted and drawn, the longest the event loop stalled meanwhile, the time of
// one hover readout on the 1/C² plot, and the peak resident set. Run under a
// real X server: scripts/bench-workbench.
#include <qcustomplot.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "charts/chart_view.h"
#include "workbench/results_table.h"
#include "workbench/workbench.h"
#include "workbench/workbench_plots.h"

namespace {

double MsSince(const char* launch_ns) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return (std::chrono::duration<double, std::nano>(now).count() - std::stod(launch_ns)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const char* launch_ns = argc > 1 ? argv[1] : "0";
  QApplication app(argc, argv);
  QStringList files;
  for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  cv::Workbench bench;
  bench.show();
  // The longest gap between ticks of a 5 ms timer: how long the window froze.
  QElapsedTimer tick;
  tick.start();
  qint64 longest = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout,
                   [&] { longest = std::max(longest, tick.restart()); });
  heartbeat.start(5);
  QObject::connect(&bench, &cv::Workbench::loadingDone, [&] {
    QCustomPlot* plot = bench.Plots()->Plot(cv::WorkbenchPlots::kMottSchottky);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    QApplication::processEvents();
    std::printf("to_drawn_ms %.1f\n", MsSince(launch_ns));
    std::printf("longest_stall_ms %lld\n", static_cast<long long>(longest));
    cv::ChartView* view = bench.Plots()->View(cv::WorkbenchPlots::kMottSchottky);
    const QRect rect = plot->axisRect()->rect();
    constexpr int kMoves = 50;
    QElapsedTimer hover;
    hover.start();
    for (int i = 0; i < kMoves; ++i)
      view->ShowReadoutAt(QPoint(rect.left() + rect.width() * i / kMoves, rect.center().y()));
    std::printf("hover_us %.0f\n", hover.nsecsElapsed() / 1e3 / kMoves);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_mib %ld\n", usage.ru_maxrss / 1024);
    std::printf("curves_shown %d\n", bench.Results()->rowCount());
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QApplication::quit);
  });
  bench.AddFiles(files);
  return app.exec();
}

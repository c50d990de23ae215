// Window figures: time from process start to the first painted window, time
// of a click with the default texts until both charts are repainted, and the
// peak resident set after it. Run under a real X server:
//   scripts/bench-window   (median of 10 runs)
#include <qcustomplot.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "ui/Unit1.h"

namespace {

// Milliseconds since `launch_ns` (the launcher's wall clock, in ns, taken just
// before it started this process).
double MsSince(const char* launch_ns) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return (std::chrono::duration<double, std::nano>(now).count() - std::stod(launch_ns)) / 1e6;
}

// Counts paint events of the watched widgets.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* launch_ns = argc > 1 ? argv[1] : "0";
  QApplication app(argc, argv);
  cv::InstallFontSubstitutions();
  cv::TForm1 form;
  PaintCounter first, chart1, chart2;
  form.installEventFilter(&first);
  form.show();
  while (first.count == 0) app.processEvents(QEventLoop::WaitForMoreEvents);
  const double start_ms = MsSince(launch_ns);

  // Let the window settle, then click and wait for both charts to repaint.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) app.processEvents();
  form.Chart1->installEventFilter(&chart1);
  form.Chart2->installEventFilter(&chart2);
  const auto t0 = std::chrono::steady_clock::now();
  form.Button1->click();
  while (chart1.count == 0 || chart2.count == 0) app.processEvents(QEventLoop::WaitForMoreEvents);
  const double click_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  // The readout's work per mouse move: find the nearest point, write the text,
  // redraw the tracer layer and move the tooltip.
  const int moves = 2000;
  const QRect plot = form.Chart1->axisRect()->rect();
  const auto m0 = std::chrono::steady_clock::now();
  for (int i = 0; i < moves; ++i)
    form.View1->ShowReadoutAt(QPoint(plot.left() + i % plot.width(), plot.center().y()));
  const double move_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m0).count() /
      moves;
  form.View1->HideReadout();

  // Saving a picture of Chart1 in each format.
  double save_ms[3];
  const char* formats[] = {"png", "svg", "pdf"};
  const QString folder =
      QDir::tempPath() + "/cvplot-bench-" + QString::number(app.applicationPid());
  QDir().mkpath(folder);
  for (int f = 0; f < 3; ++f) {
    const QString path = folder + "/chart." + formats[f];
    const auto s0 = std::chrono::steady_clock::now();
    form.View1->SaveImage(path);
    save_ms[f] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
  }
  QDir(folder).removeRecursively();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("start_to_paint_ms %.1f\nclick_to_repaint_ms %.3f\npeak_rss_mib %.1f\n", start_ms,
              click_ms, usage.ru_maxrss / 1024.0);
  std::printf("mouse_move_us %.1f\nsave_png_ms %.2f\nsave_svg_ms %.2f\nsave_pdf_ms %.2f\n", move_us,
              save_ms[0], save_ms[1], save_ms[2]);
  return 0;
}

// The spectra window in a real X server with a window manager, driven by
// xdotool: two files of spectra opened, the legend naming each file and
// potential, a Nyquist point left out by a click and more by a Shift+drag band, the results and the
// spectra exported through the buttons and their file dialogs, and the
// window as the screen shows it (kept for the README where asked: the public
// EC-Lab and Gamry spectra, the latter with its DRT). Run by x11_charts_test.sh.
#include <qcustomplot.h>

#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <complex>

#include "charts/axis_scale.h"
#include "charts/chart_view.h"
#include "gui/chart_files.h"
#include "gui/modal_driver.h"
#include "gui/xdo.h"
#include "workbench/spectra_window.h"
#include "workbench/workbench.h"

namespace cv {
namespace {

using test::ClickAt;
using test::MoveTo;
using test::Xdo;

// Answers the next file dialog by typing `path` and Return.
test::ModalDriver TypeInto(const QString& path) {
  return test::ModalDriver([path](QWidget* w) {
    if (!qobject_cast<QFileDialog*>(w)) return false;
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "5", path});
    Xdo({"key", "Return"});
    return true;
  });
}

// The window as the X server shows it, to `path`.
void Shoot(QWidget* window, const QString& path) {
  QTest::qWait(600);
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  QVERIFY(shot.width() > 1000);
  QVERIFY(shot.save(path));
}

}  // namespace

class X11SpectraTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  // An Rs-(Rp‖C) cell at potential `e`: 30 frequencies from 100 kHz to 10 mHz.
  QString Cell(const QString& name, double e, double rp) {
    QString text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    for (int i = 0; i < 30; ++i) {
      const double f = 1e5 * std::pow(10.0, -7.0 * i / 29);
      const std::complex<double> z =
          10.0 + rp / (1.0 + std::complex<double>(0, 2 * M_PI * f * rp * 1e-6));
      text += QStringLiteral("%1\t%2\t%3\t%4\n")
                  .arg(f, 0, 'g', 17)
                  .arg(z.real(), 0, 'g', 17)
                  .arg(-z.imag(), 0, 'g', 17)
                  .arg(e);
    }
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
  }

 private slots:
  void legendClickAndExports() {
    Workbench bench;
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    bench.OpenSpectra({Cell("anode_E0.1.txt", 0.1, 1000), Cell("anode_E0.3.txt", 0.3, 2500)});
    SpectraWindow* window = bench.Spectra();
    QVERIFY(window);
    window->resize(1150, 700);
    window->move(0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);

    // The legend names each spectrum by its file and potential.
    QCustomPlot* nyquist = window->Plot(SpectraWindow::kNyquist);
    QVERIFY(nyquist->legend->visible());
    QStringList names;
    for (int i = 0; i < nyquist->legend->itemCount(); ++i)
      if (auto* item = qobject_cast<QCPPlottableLegendItem*>(nyquist->legend->item(i)))
        names << item->plottable()->name();
    QCOMPARE(names, QStringList({"anode_E0.1.txt #1, E = 0.1 V", "anode_E0.3.txt #1, E = 0.3 V",
                                 "circuit fit", "DRT fit (chosen)"}));

    // Where point i of the cell with `rp` is drawn on the Nyquist plot.
    const ChartView* view = window->View(SpectraWindow::kNyquist);
    auto drawn = [&](double rp, int i) {
      const double f = 1e5 * std::pow(10.0, -7.0 * i / 29);
      const std::complex<double> z =
          10.0 + rp / (1.0 + std::complex<double>(0, 2 * M_PI * f * rp * 1e-6));
      return QPoint(
          qRound(nyquist->xAxis->coordToPixel(ScaleDown(z.real(), view->XView().exponent))),
          qRound(nyquist->yAxis->coordToPixel(ScaleDown(-z.imag(), view->YView().exponent))));
    };
    // A click on the second spectrum's top point leaves it out: the drawn
    // point nearest the arc's top.
    const QPoint top(
        qRound(nyquist->xAxis->coordToPixel(ScaleDown(10 + 2500.0 / 2, view->XView().exponent))),
        qRound(nyquist->yAxis->coordToPixel(ScaleDown(2500.0 / 2, view->YView().exponent))));
    QPoint target;
    for (int i = 0; i < 30; ++i)
      if (i == 0 || (drawn(2500, i) - top).manhattanLength() < (target - top).manhattanLength())
        target = drawn(2500, i);
    ClickAt(nyquist, target);
    QTRY_COMPARE(window->LeftOutCount(), 1);
    QTest::qWait(300);  // the top row laid out again around "1 point left out"

    // The results and the spectra through their buttons and file dialogs.
    const QString results = dir_.filePath("results.csv"), spectra = dir_.filePath("spectra.json");
    {
      auto driver = TypeInto(results);
      auto* button = window->findChild<QPushButton*>("ExportSpectraResults");
      ClickAt(button, button->rect().center());
      QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(results), 15000);
    }
    const QString text = test::ReadFile(results);
    const QStringList rows = text.split('\n').filter("anode_E0.3.txt,1,");
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(",29,1,rq,"), qPrintable(rows[0]));
    {
      auto driver = TypeInto(spectra);
      auto* button = window->findChild<QPushButton*>("ExportSpectra");
      ClickAt(button, button->rect().center());
      QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(spectra), 15000);
    }
    QCOMPARE(test::ReadFile(spectra).count("\"used\":false"), 1);
    QCOMPARE(test::ReadFile(spectra).count('\n'), 60);

    // Shift+drag a band around points 12 to 16 of the first spectrum: every
    // point drawn inside it is left out too, where the pointer drew it.
    const QRect band = QRect(drawn(1000, 12), drawn(1000, 16)).normalized().adjusted(-4, -4, 4, 4);
    int inside = 0;
    for (double rp : {1000.0, 2500.0})
      for (int i = 0; i < 30; ++i) inside += band.contains(drawn(rp, i));
    QVERIFY2(inside >= 5, qPrintable(QString::number(inside)));
    test::ShiftDragPixels(nyquist, band.topLeft(), band.bottomRight());
    QTRY_COMPARE(window->LeftOutCount(), 1 + inside);
    const QString keep = qEnvironmentVariable("CVPLOT_KEEP_SPECTRA_SHOT");
    Shoot(window, keep.isEmpty() ? dir_.filePath("spectra.png") : keep);
  }

  void publicSpectraAsTheReadmeShowsThem() {
    const QString shots = qEnvironmentVariable("CVPLOT_README_SHOTS");
    if (shots.isEmpty()) QSKIP("CVPLOT_README_SHOTS names no folder for the README's pictures");
    const QString data = QStringLiteral(CVPLOT_PUBLIC_SPECTRA);
    if (!QFileInfo::exists(data)) QSKIP("the public spectra are not beside the project");
    Workbench bench;
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    const struct {
      const char* file;
      const char* shot;
    } cases[] = {{"eis-nomad/PEIS_nesd.mpr", "spectra-window.png"},
                 {"eis-impedancepy/exampleDataGamry.DTA", "spectra-drt.png"}};
    for (const auto& c : cases) {
      bench.OpenSpectra({data + '/' + c.file});
      SpectraWindow* window = bench.Spectra();
      QVERIFY(window);
      window->resize(1150, 700);
      window->move(0, 0);
      QVERIFY(QTest::qWaitForWindowExposed(window));
      Shoot(window, shots + '/' + c.shot);
    }
  }
};

}  // namespace cv

QTEST_MAIN(cv::X11SpectraTest)
#include "x11_spectra_test.moc"

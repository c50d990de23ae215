// The workbench in a real X server with a window manager, driven by real
// input from xdotool: two files opened as from the command line, a curve's
// check box, Shift+drag across the 1/C² plot, the results table and the PDF
// report through its file dialog; the Combine setting ticked by a click, and
// the admittance window's boxes typed into; a MOS capacitor's curves opened
// in the MOS window by its button, and that window as the screen shows it.
// Run by x11_charts_test.sh.
#include <qcustomplot.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "charts/axis_scale.h"
#include "charts/chart_view.h"
#include "gui/modal_driver.h"
#include "gui/trap_files.h"
#include "gui/xdo.h"
#include "mos_capacitor.h"
#include "runtime/shortest_text.h"
#include "workbench/admittance_window.h"
#include "workbench/curve_list.h"
#include "workbench/mos_window.h"
#include "workbench/results_table.h"
#include "workbench/settings_panel.h"
#include "workbench/workbench.h"
#include "workbench/workbench_plots.h"

namespace cv {
namespace {

using test::MoveTo;
using test::Xdo;
void ClickAt(QWidget* w, QPoint local) {
  MoveTo(w->mapToGlobal(local));
  Xdo({"click", "1"});
}

}  // namespace

class X11WorkbenchTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString Diode(const QString& name, double n) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("Area (mm2): 1\nBias (V)\tCp (pF)\n");
    const double k = 8.8454e-12 * 11.7 * 1.6e-19 * n / 2;
    for (int i = 0; i <= 45; ++i) {
      const double v = -4 + 0.1 * i;
      f.write(QByteArray::number(v, 'g', 17) + "\t" +
              QByteArray::number(1e-6 * std::sqrt(k / (0.8 - v)) * 1e12, 'g', 17) + "\n");
    }
    return path;
  }

 private slots:
  void combineByClickAndTypeIntoTheAdmittanceWindow() {
    // An Rs-(Rp‖C) cell, one potential per file.
    QStringList spectra;
    for (double e : {0.1, 0.2, 0.3}) {
      const QString path = dir_.filePath(QStringLiteral("E%1.txt").arg(e));
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      QString text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
      for (int i = 0; i < 20; ++i) {
        const double fr = 1e5 * std::pow(10.0, -5.0 * i / 19),
                     wrc = 2 * M_PI * fr * 1e4 * 1e-7 * (1 + e);
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(fr)
                    .arg(10 + 1e4 / (1 + wrc * wrc))
                    .arg(1e4 * wrc / (1 + wrc * wrc))
                    .arg(e);
      }
      f.write(text.toUtf8());
      spectra << path;
    }
    Workbench bench;
    bench.resize(1200, 800);
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    auto* combine = bench.Settings()->findChild<QCheckBox*>("Combine");
    ClickAt(combine, QPoint(8, combine->height() / 2));
    QTRY_VERIFY(combine->isChecked());
    QSignalSpy done(&bench, &Workbench::loadingDone);
    bench.AddFiles(spectra);
    QVERIFY(done.wait(10000));
    QCOMPARE(bench.FileCount(), 1);
    QCOMPARE(bench.Results()->rowCount(), 20);  // C-V at each frequency, across the files

    // C-f files open the admittance window; Vbi, εr and the area typed in.
    const QDir here(dir_.path());
    bench.AddFiles({test::WriteTrapFile(here, 200), test::WriteTrapFile(here, 240),
                    test::WriteTrapFile(here, 280)});
    QTRY_VERIFY(bench.Admittance() && bench.Admittance()->CurveCount() == 3);
    AdmittanceWindow* window = bench.Admittance();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (const char* name : {"Vbi", "Epsr", "Area"}) {
      auto* box = window->findChild<QLineEdit*>(name);
      ClickAt(box, box->rect().center());
      QTRY_VERIFY(box->hasFocus());
      Xdo({"type", "--delay", "20",
           name == QLatin1String("Vbi")    ? "0.6"
           : name == QLatin1String("Epsr") ? "13.6"
                                           : "1e-5"});
    }
    QTRY_COMPARE(window->SeriesCount(AdmittanceWindow::kDos), 3);
    QVERIFY2(window->Summary().startsWith("Ea = 0.2"), qPrintable(window->Summary()));
  }

  void theMosButtonOpensTheMosWindow() {
    // An exact p-type capacitor with interface traps: its quasi-static and
    // high-frequency curves in one file.
    test::Capacitor cap;
    cap.dit = 5e15;
    QString text = "Area (cm2): 0.0001\nV [V]\tf [Hz]\tC [F]\n";
    for (const auto& [f, c] :
         {std::pair{1.0, cap.Sweep(false, 1e-3, 1)}, std::pair{1e6, cap.Sweep(true, 1e-3, 2)}})
      for (size_t i = 0; i < c.v.size(); ++i)
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(QString::fromStdString(ShortestText(c.v[i])))
                    .arg(f)
                    .arg(QString::fromStdString(ShortestText(c.c[i])));
    const QString path = dir_.filePath("mos.tsv");
    {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write(text.toUtf8());
    }
    Workbench bench;
    QSignalSpy done(&bench, &Workbench::loadingDone);
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    bench.AddFiles({path});
    QVERIFY(done.wait(10000));
    QTest::qWait(300);
    auto* button = bench.findChild<QPushButton*>("OpenMos");
    QVERIFY(button->font().bold());  // offered: the fit refused a MOS curve
    ClickAt(button, button->rect().center());
    QTRY_VERIFY(bench.Mos() && bench.Mos()->isVisible());
    MosWindow* window = bench.Mos();
    window->resize(1260, 780);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->RowCount(), 1);
    QVERIFY(window->Result(0) && window->Result(0)->dit_method == "high-low");
    QTest::qWait(500);
    // The labels of the marks are apart and inside the plot.
    QCustomPlot* plot = window->Plot(MosWindow::kNormalized);
    std::vector<QRectF> labels;
    for (int i = 0; i < plot->itemCount(); ++i)
      if (auto* t = qobject_cast<QCPItemText*>(plot->item(i)); t && t->visible())
        labels.push_back(QRectF(t->topLeft->pixelPosition(), t->bottomRight->pixelPosition()));
    QCOMPARE(labels.size(), size_t(5));
    for (size_t i = 0; i < labels.size(); ++i) {
      QVERIFY(QRectF(plot->axisRect()->rect()).contains(labels[i]));
      for (size_t k = i + 1; k < labels.size(); ++k) QVERIFY(!labels[i].intersects(labels[k]));
    }
    // The window as the X server shows it.
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    QVERIFY(shot.width() > 1000);
    const QString keep = qEnvironmentVariable("CVPLOT_KEEP_SCREENSHOT");
    QVERIFY(shot.save(keep.isEmpty() ? dir_.filePath("mos.png") : keep));
  }

  void openCheckDragReadAndReport() {
    Workbench bench;
    QSignalSpy done(&bench, &Workbench::loadingDone);
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    bench.AddFiles({Diode("a.txt", 2e22), Diode("b.txt", 5e22)});
    QVERIFY(done.wait(10000));
    QTest::qWait(300);
    QCOMPARE(bench.Results()->rowCount(), 2);

    // The second file's curve: a click on its row, Space on its check box.
    CurveList* list = bench.Curves();
    QTreeWidgetItem* curve = list->topLevelItem(1)->child(0);
    ClickAt(list->viewport(), list->visualItemRect(curve).center());
    QTRY_COMPARE(list->currentItem(), curve);
    Xdo({"key", "space"});
    QTRY_COMPARE(bench.Results()->rowCount(), 1);
    QCOMPARE(bench.Plots()->SeriesCount(WorkbenchPlots::kMottSchottky), 2);

    // Shift+drag from about -3 V to -1 V across the 1/C² plot.
    test::ShiftDrag(bench.Plots()->Plot(WorkbenchPlots::kMottSchottky),
                    bench.Plots()->View(WorkbenchPlots::kMottSchottky)->XView().exponent, -3, -1);
    auto* from = bench.Settings()->findChild<QLineEdit*>("From");
    auto* to = bench.Settings()->findChild<QLineEdit*>("To");
    QTRY_VERIFY(!from->text().isEmpty());
    QVERIFY(from->text().toDouble() > -3.2 && to->text().toDouble() < -0.8);
    // The table reads the narrowed fit: about 21 points, N still 2e22.
    QTRY_VERIFY(bench.Results()->item(0, 5)->text().toInt() < 46);
    QVERIFY2(bench.Results()->item(0, 2)->text().startsWith("(2.000"),
             qPrintable(bench.Results()->item(0, 2)->text()));

    // Dragging the window's right edge to about -0.5 V moves it there.
    {
      QCustomPlot* chart = bench.Plots()->Plot(WorkbenchPlots::kMottSchottky);
      const int exponent = bench.Plots()->View(WorkbenchPlots::kMottSchottky)->XView().exponent;
      auto at = [&](double v) {
        return chart->mapToGlobal(QPoint(qRound(chart->xAxis->coordToPixel(ScaleDown(v, exponent))),
                                         chart->axisRect()->center().y()));
      };
      // The shaded edge is the window's last point (0.1 V apart from -4 V),
      // at or below the typed end.
      const double old_to = std::floor((to->text().toDouble() + 4) / 0.1 + 1e-9) * 0.1 - 4;
      MoveTo(at(old_to));
      Xdo({"mousedown", "1"});
      const QPoint end = at(-0.5);
      Xdo({"mousemove", "--delay", "20", QString::number(end.x() - 10), QString::number(end.y())});
      MoveTo(end);
      Xdo({"mouseup", "1"});
      QTRY_VERIFY2(std::fabs(to->text().toDouble() + 0.5) < 0.1, qPrintable(to->text()));
      QCOMPARE(from->text().toDouble() < -2.8, true);
    }

    // The report, through the button and its file dialog.
    const QString pdf = dir_.filePath("report.pdf");
    test::ModalDriver driver([&](QWidget* w) {
      if (!qobject_cast<QFileDialog*>(w)) return false;
      Xdo({"key", "ctrl+a"});
      Xdo({"type", "--delay", "5", pdf});
      Xdo({"key", "Return"});
      return true;
    });
    auto* report = bench.findChild<QPushButton*>("ExportReport");
    ClickAt(report, report->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 20000, 15000);
    const QString keep = qEnvironmentVariable("CVPLOT_KEEP_REPORT");
    if (!keep.isEmpty()) QFile::copy(pdf, keep);
  }
};

}  // namespace cv

QTEST_MAIN(cv::X11WorkbenchTest)
#include "x11_workbench_test.moc"

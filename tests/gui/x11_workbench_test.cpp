// The workbench in a real X server with a window manager, driven by real
// input from xdotool: two files opened as from the command line, a curve's
// check box, Shift+drag across the 1/C² plot, the results table and the PDF
// report through its file dialog; the Combine setting ticked by a click, and
// the admittance window's boxes typed into; a MOS capacitor's curves opened
// in the MOS window by its button, and that window as the screen shows it;
// every format opened through the open dialog with its default filter; a
// capacitance without its unit opened by typing the unit; a curve chosen in
// the table, then on the plot, highlighted everywhere; the window inside the
// screen and at its minimum size with nothing overlapping; the main window's
// charts' menu from the keyboard, on to the workbench. With CVPLOT_SHOTS set,
// the screenshots are kept in that folder. Run by x11_charts_test.sh.
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "charts/axis_scale.h"
#include "charts/chart_view.h"
#include "charts/message_box.h"
#include "gui/modal_driver.h"
#include "gui/trap_files.h"
#include "gui/xdo.h"
#include "mos_capacitor.h"
#include "runtime/shortest_text.h"
#include "ui/Unit1.h"
#include "workbench/admittance_window.h"
#include "workbench/curve_list.h"
#include "workbench/mos_window.h"
#include "workbench/results_table.h"
#include "workbench/settings_panel.h"
#include "workbench/spectra_window.h"
#include "workbench/workbench.h"
#include "workbench/workbench_plots.h"

namespace cv {
namespace {

using test::ClickAt;
using test::MoveTo;
using test::Xdo;

// The window as the X server shows it, kept as NAME.png in $CVPLOT_SHOTS.
void Keep(QWidget* window, const QString& name) {
  const QString folder = qEnvironmentVariable("CVPLOT_SHOTS");
  if (folder.isEmpty()) return;
  QTest::qWait(300);
  window->screen()->grabWindow(window->winId()).save(folder + "/" + name + ".png");
}

// Types `path` into an open dialog's name box and presses Return; records
// the filters it offered and the one chosen at first.
bool TypeIntoOpenDialog(QWidget* w, const QString& path, QStringList* filters = nullptr,
                        QString* chosen = nullptr) {
  auto* dialog = qobject_cast<QFileDialog*>(w);
  if (!dialog) return false;
  if (filters) *filters = dialog->nameFilters();
  if (chosen) *chosen = dialog->selectedNameFilter();
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "2", path});
  Xdo({"key", "Return"});
  return true;
}

// Whether a dialog filter "Name (*.a *.b)" shows a file called `name`.
bool FilterShows(const QString& filter, const QString& name) {
  const QString patterns = filter.section('(', -1).chopped(1);
  return QDir::match(patterns.split(' ', Qt::SkipEmptyParts), name);
}

// The tick labels of `axis` as pixel spans along it.
std::vector<std::pair<double, double>> TickLabelSpans(QCPAxis* axis) {
  const QFontMetricsF metrics(axis->tickLabelFont());
  std::vector<std::pair<double, double>> spans;
  const QVector<double> ticks = axis->tickVector();
  const QVector<QString> labels = axis->tickVectorLabels();
  for (int i = 0; i < ticks.size(); ++i) {
    if (!axis->range().contains(ticks[i])) continue;
    const double at = axis->coordToPixel(ticks[i]);
    // Labels of several lines (the exponent's) are as high as their lines.
    const double half = axis->orientation() == Qt::Horizontal
                            ? metrics.horizontalAdvance(labels[i]) / 2
                            : metrics.height() * (labels[i].count('\n') + 1) / 2;
    spans.emplace_back(at - half, at + half);
  }
  std::sort(spans.begin(), spans.end());
  return spans;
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
    // Markers, the fitted line, its run on to 1/C² = 0.
    QCOMPARE(bench.Plots()->SeriesCount(WorkbenchPlots::kMottSchottky), 3);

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

  void eachFormatOpensFromTheDialog() {
    // One public file of each format: C-V tables and instruments' files open
    // as curves, files of impedance spectra in the spectra window.
    const QString cv = CVPLOT_PUBLIC_DATA, spectra = CVPLOT_PUBLIC_SPECTRA;
    if (!QFileInfo::exists(cv) || !QFileInfo::exists(spectra))
      QSKIP("the public files are not here (../shared/data)");
    struct {
      QString path;
      bool curves;  // else spectra
    } files[] = {
        {cv + "/grapa-temperature/C-V_SAMPLE_f1_T=233_K.txt", true},
        {cv + "/b1500-heterojunction/CV sweep data.csv", true},
        {cv + "/biologic-hematite/Hem1_EIS_dark.mpt", true},
        {cv + "/ihp-sg13g2/SG13_nmos~CJBDarea_S350B_1~c_bd_area~300K.mdm", true},
        {spectra + "/eis-zahner-diode/000_mvdc.ism", false},
        {spectra + "/eis-nomad/PEIS_nesd.mpr", false},
        {spectra + "/eis-impedancepy/exampleDataZPlot.z", false},
        {spectra + "/eis-impedancepy/exampleDataGamry.DTA", false},
        {spectra + "/eis-palmsens/eis_5freq.pssession", false},
    };
    for (const auto& f : files) {
      Workbench bench;
      bench.resize(1200, 760);
      bench.show();
      QVERIFY(QTest::qWaitForWindowExposed(&bench));
      QStringList filters;
      QString chosen;
      QString error;
      test::ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<MessageBox*>(w)) {
          error = box->Text();
          box->accept();
          return true;
        }
        return TypeIntoOpenDialog(w, f.path, &filters, &chosen);
      });
      QSignalSpy done(&bench, &Workbench::loadingDone);
      auto* add = bench.findChild<QPushButton*>("AddFiles");
      ClickAt(add, add->rect().center());
      QVERIFY2(done.wait(20000), qPrintable(f.path));
      QTest::qWait(100);
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QVERIFY2(FilterShows(chosen, QFileInfo(f.path).fileName()),
               qPrintable(chosen + " " + f.path));
      QCOMPARE(filters.last(), QString("All files (*)"));
      if (f.curves) {
        QVERIFY2(bench.FileCount() == 1, qPrintable(f.path + ": " + bench.Status()));
        QVERIFY(bench.Results()->rowCount() > 0);
      } else {
        QTRY_VERIFY2(bench.Spectra() && bench.Spectra()->isVisible(), qPrintable(f.path));
        QCOMPARE(bench.FileCount(), 0);
      }
    }
  }

  void aCapacitanceWithoutItsUnitOpensOnceTheUnitIsTyped() {
    // C in pF with no unit anywhere: no farads a junction has.
    const QString path = dir_.filePath("pf.txt");
    {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write("Area (cm2): 0.01\nV C\n");
      for (int i = 0; i <= 20; ++i) {
        const double v = -2 + 0.1 * i;
        f.write(QByteArray::number(v) + " " + QByteArray::number(10 / std::sqrt(0.8 - v), 'g', 9) +
                "\n");
      }
    }
    Workbench bench;
    bench.resize(1200, 760);
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    QString shown;
    {
      test::ModalDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<MessageBox*>(w);
        if (!box) return false;
        shown = box->Text();
        box->accept();
        return true;
      });
      QSignalSpy done(&bench, &Workbench::loadingDone);
      bench.AddFiles({path});
      QVERIFY(done.wait(10000));
      QTRY_VERIFY(shown.contains("the C unit box"));
    }
    QCOMPARE(bench.FileCount(), 0);
    QVERIFY2(bench.Status().contains("could not be read"), qPrintable(bench.Status()));
    // The unit typed into its box: the file is read again, no second Add.
    auto* unit = bench.Settings()->findChild<QLineEdit*>("CUnit");
    if (auto* scroll = bench.findChild<QScrollArea*>("SettingsScroll"))
      scroll->ensureWidgetVisible(unit);
    QTest::qWait(100);
    ClickAt(unit, unit->rect().center());
    QTRY_VERIFY(unit->hasFocus());
    Xdo({"type", "--delay", "30", "pF"});
    QTRY_COMPARE_WITH_TIMEOUT(bench.FileCount(), 1, 10000);
    QTRY_COMPARE(bench.Results()->rowCount(), 1);
    // 10 pF/√(0.8 - V): V0 = 0.8 V.
    QVERIFY2(bench.Results()->item(0, 3)->text().startsWith("0.800"),
             qPrintable(bench.Results()->item(0, 3)->text()));
    Keep(&bench, "unit-typed");
  }

  void aChosenCurveIsHighlightedEverywhere() {
    Workbench bench;
    QSignalSpy done(&bench, &Workbench::loadingDone);
    bench.resize(1260, 780);
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    bench.AddFiles({Diode("first.txt", 2e22), Diode("second.txt", 5e22)});
    QVERIFY(done.wait(10000));
    QTest::qWait(300);
    ResultsTable* table = bench.Results();
    QCOMPARE(table->rowCount(), 2);
    // A click on the second row of the table.
    QVERIFY(table->item(1, 1));
    const QRect row = table->visualItemRect(table->item(1, 1));
    ClickAt(table->viewport(), row.center());
    QTRY_COMPARE(table->currentRow(), 1);
    QTRY_COMPARE(bench.ChosenCurve(), std::make_pair(1, 0));
    QCOMPARE(bench.Curves()->CurrentCurve(), std::make_pair(1, 0));
    QCOMPARE(bench.Plots()->Chosen(), 1);
    // Its window is the one shaded, and its markers are the large ones, drawn last.
    QCustomPlot* ms = bench.Plots()->Plot(WorkbenchPlots::kMottSchottky);
    QCPGraph* top = nullptr;
    for (int g = 0; g < ms->graphCount(); ++g)
      if (ms->graph(g)->lineStyle() == QCPGraph::lsNone) top = ms->graph(g);
    QVERIFY(top && top->scatterStyle().pixmap().width() == 8);
    QTRY_VERIFY(ms->legend->visible());  // where the plot has room, at its replot
    QCOMPARE(ms->legend->itemCount(), 2);
    Keep(&bench, "chosen-in-table");
    // The readout names the curve under the mouse; a click on a point of the
    // first curve chooses it.
    ChartView* view = bench.Plots()->View(WorkbenchPlots::kMottSchottky);
    QVERIFY(ms->graphCount() > 0);
    QCPGraph* first = ms->graph(0);
    QTRY_VERIFY(first->dataCount() > 5);  // drawn at the queued replot
    const QCPGraphData& d = *(first->data()->constBegin() + 5);
    const QPoint at(qRound(ms->xAxis->coordToPixel(d.key)),
                    qRound(ms->yAxis->coordToPixel(d.value)));
    MoveTo(ms->mapToGlobal(at));
    QTRY_VERIFY2(view->Readout().startsWith("first.txt 1: "), qPrintable(view->Readout()));
    Xdo({"click", "1"});
    QTRY_COMPARE(bench.ChosenCurve(), std::make_pair(0, 0));
    QTRY_COMPARE(table->currentRow(), 0);
    QCOMPARE(bench.Curves()->CurrentCurve(), std::make_pair(0, 0));
    Keep(&bench, "chosen-on-plot");
  }

  void theWindowFitsTheScreenAndItsMinimumSize() {
    Workbench bench;
    QSignalSpy done(&bench, &Workbench::loadingDone);
    bench.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench));
    QTest::qWait(500);
    const QRect room = bench.screen()->availableGeometry();
    QVERIFY2(room.contains(bench.frameGeometry()),
             qPrintable(QString("%1x%2+%3+%4 in %5x%6")
                            .arg(bench.frameGeometry().width())
                            .arg(bench.frameGeometry().height())
                            .arg(bench.frameGeometry().x())
                            .arg(bench.frameGeometry().y())
                            .arg(room.width())
                            .arg(room.height())));
    // A laptop's 1366×768 less a panel takes the window at its minimum size.
    // (A panel of 48 pixels and a title bar of 30 leave 690.)
    QVERIFY2(bench.minimumSizeHint().width() <= 1200 && bench.minimumSizeHint().height() <= 680,
             qPrintable(QString("%1x%2")
                            .arg(bench.minimumSizeHint().width())
                            .arg(bench.minimumSizeHint().height())));
    bench.AddFiles({Diode("m1.txt", 2e22), Diode("m2.txt", 3e22)});
    QVERIFY(done.wait(10000));
    bench.resize(bench.minimumSizeHint());
    QTest::qWait(800);
    // The buttons of the top row apart and inside the window.
    std::vector<QRect> buttons;
    for (QPushButton* b : bench.findChildren<QPushButton*>())
      if (b->isVisible() && b->parentWidget() == &bench)
        buttons.push_back(QRect(b->mapTo(&bench, QPoint()), b->size()));
    QVERIFY(buttons.size() >= 8);
    for (size_t i = 0; i < buttons.size(); ++i) {
      QVERIFY(bench.rect().contains(buttons[i]));
      for (size_t k = i + 1; k < buttons.size(); ++k) QVERIFY(!buttons[i].intersects(buttons[k]));
    }
    // Every plot keeps a plot area, and no two tick labels of an axis run together.
    for (int p = 0; p < WorkbenchPlots::kPlots; ++p) {
      QCustomPlot* chart = bench.Plots()->Plot(static_cast<WorkbenchPlots::Which>(p));
      QVERIFY(chart->axisRect()->width() > 100 && chart->axisRect()->height() > 40);
      for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        const auto spans = TickLabelSpans(axis);
        for (size_t i = 1; i < spans.size(); ++i)
          QVERIFY2(spans[i].first > spans[i - 1].second,
                   qPrintable(chart->objectName() + ": " +
                              QStringList(axis->tickVectorLabels().toList()).join(" | ")));
      }
    }
    Keep(&bench, QString("minimum-%1x%2").arg(room.width()).arg(room.height()));
  }

  void theKeyboardOpensTheChartsMenuAndTheWorkbench() {
    TForm1 form;
    QStringList opened;
    form.open_measured = [&opened](const QStringList& paths) { opened = paths; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QTRY_VERIFY(form.Edit1->hasFocus());
    // Shift+F10 in a box opens the first chart's menu; Escape closes it.
    // (The menus run in their own event loop: the driver acts in it.)
    QStringList menus;
    const QString file = Diode("keys.txt", 2e22);
    bool pick = false;
    test::ModalDriver driver([&](QWidget* w) {
      if (auto* menu = qobject_cast<QMenu*>(w)) {
        menus << menu->objectName() + ":" + menu->actions().last()->objectName();
        if (!pick) {
          Keep(menu, "chart-menu-keyboard");
          Xdo({"key", "Escape"});
        } else {
          // Up from the first entry to the last, "Load measured data…".
          Xdo({"key", "Up", "Return"});
        }
        return true;
      }
      return TypeIntoOpenDialog(w, file);
    });
    Xdo({"key", "shift+F10"});
    QTRY_COMPARE(menus, QStringList{"ChartMenu:LoadData"});
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // From the button (Tab four times), the Menu key, Up and Return.
    pick = true;
    for (int i = 0; i < 4; ++i) Xdo({"key", "Tab"});
    QTRY_VERIFY(form.Button1->hasFocus());
    Xdo({"key", "Menu"});
    QTRY_COMPARE(menus.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{file}, 10000);
  }
};

}  // namespace cv

QTEST_MAIN(cv::X11WorkbenchTest)
#include "x11_workbench_test.moc"

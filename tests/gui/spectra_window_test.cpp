// The spectra window offscreen as a working tool: the DRT's R labels on
// their peaks with f read on the top axis, one ohm per pixel on both Nyquist
// axes at any size, points left out by a click and the fits following,
// values ± standard errors or "not determined", exports that name the file,
// and PDF reports whose table headers never run together; the admittance
// window's temperatures left out of the Arrhenius fit by a click, its CSV
// with Ea, ξ and σ and their errors, and every point inside its plot.
#include "workbench/spectra_window.h"

#include <qcustomplot.h>

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <complex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>

#include "charts/axis_scale.h"
#include "charts/chart_view.h"
#include "gui/chart_files.h"
#include "gui/trap_files.h"
#include "workbench/admittance_window.h"
#include "workbench/value_text.h"

namespace cv {
namespace {

// Rs-(Rp‖Q) at 41 frequencies from 100 kHz to 10 mHz, with relative noise.
Spectrum Cell(const std::string& file, size_t index, double e, double rs, double rp, double q,
              double n, double noise = 0.003, unsigned seed = 1) {
  Spectrum s;
  s.file = file;
  s.index = index;
  s.potential = e;
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss;
  for (int i = 0; i <= 40; ++i) {
    const double f = 1e5 * std::pow(10.0, -i / 5.0);
    const std::complex<double> jwn =
        std::polar(std::pow(2 * std::numbers::pi * f, n), std::numbers::pi * n / 2);
    std::complex<double> z = rs + rp / (1.0 + rp * q * jwn);
    z += noise * std::abs(z) * std::complex<double>(gauss(random), gauss(random));
    s.frequency.push_back(f);
    s.z_real.push_back(z.real());
    s.z_imag.push_back(z.imag());
  }
  return s;
}

// Two RC elements, 100 Ω‖1 µF and 1 kΩ‖10 µF, over Rs 10 Ω: two DRT peaks.
Spectrum TwoRc() {
  Spectrum s;
  s.file = "/data/two_rc.txt";
  s.potential = 0.1;
  std::mt19937 random(7);
  std::normal_distribution<double> gauss;
  for (int i = 0; i < 71; ++i) {
    const double f = 1e5 * std::pow(10.0, -i / 10.0);
    const std::complex<double> jw(0, 2 * std::numbers::pi * f);
    const std::complex<double> z0 = 10.0 + 100.0 / (1.0 + jw * 1e-4) + 1e3 / (1.0 + jw * 1e-2);
    const std::complex<double> z =
        z0 + 0.005 * std::abs(z0) * std::complex<double>(gauss(random), gauss(random));
    s.frequency.push_back(f);
    s.z_real.push_back(z.real());
    s.z_imag.push_back(z.imag());
  }
  return s;
}

// The PDF's text: pdftotext where installed, else Ghostscript's text device.
QString PdfText(const QString& pdf) {
  QProcess p;
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty())
    p.start("pdftotext", {"-layout", pdf, "-"});
  else if (!QStandardPaths::findExecutable("gs").isEmpty())
    p.start("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-", pdf});
  else
    return {};
  p.waitForFinished(60000);
  // The font's ligatures (ﬀ, ﬁ, ﬂ, ﬃ, ﬄ) as their letters.
  QString text = QString::fromUtf8(p.readAllStandardOutput());
  const char* letters[] = {"ff", "fi", "fl", "ffi", "ffl"};
  for (int i = 0; i < 5; ++i) text.replace(QChar(0xFB00 + i), QLatin1String(letters[i]));
  return text;
}

// A CSV line's fields (quoted fields may hold commas).
QStringList CsvFields(const QString& line) {
  QStringList fields{QString()};
  bool quoted = false;
  for (QChar c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields << QString();
    else
      fields.back() += c;
  }
  return fields;
}

// Every header of `table` in `text`, and no two neighbours run together.
// Ghostscript's text device spells some letters beyond ASCII and ligatures
// (ff, fi) otherwise: without pdftotext only plain words are compared.
void CheckHeaders(const QString& text, const QTableWidget* table) {
  const bool exact = !QStandardPaths::findExecutable("pdftotext").isEmpty();
  const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.]+$")),
      ligature(QStringLiteral("f[fil]"));
  auto comparable = [&](const QString& word) {
    return exact || (plain.match(word).hasMatch() && !ligature.match(word).hasMatch());
  };
  for (int c = 0; c < table->columnCount(); ++c) {
    const QStringList words = table->horizontalHeaderItem(c)->text().split(' ');
    if (comparable(words.front()))
      QVERIFY2(text.contains(words.front()), qPrintable(words.front()));
    if (c + 1 < table->columnCount()) {
      const QString next = table->horizontalHeaderItem(c + 1)->text().split(' ').front();
      if (comparable(words.back()) && comparable(next))
        QVERIFY2(!text.contains(words.back() + next), qPrintable(words.back() + next));
    }
  }
}

}  // namespace

class SpectraWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  // The window showing `spectra`, laid out and drawn at 1150×700.
  static std::unique_ptr<SpectraWindow> Open(std::vector<Spectrum> spectra) {
    auto window = std::make_unique<SpectraWindow>();
    window->resize(1150, 700);
    window->Show("test", std::move(spectra));
    window->show();
    QTest::qWait(50);
    for (int w = 0; w < SpectraWindow::kPlots; ++w)
      window->Plot(static_cast<SpectraWindow::Which>(w))->replot();
    return window;
  }

 private slots:
  void drtLabelsSitOnTheirPeaksAndFReadsAbove() {
    auto window = Open({TwoRc()});
    const Drt truth = InvertDrt(TwoRc().frequency, TwoRc().z_real, TwoRc().z_imag);
    QCustomPlot* chart = window->Plot(SpectraWindow::kDrt);
    const std::vector<QCPItemText*> labels = window->PeakLabels();
    QCOMPARE(labels.size(), truth.peaks.size());
    const QRect inside = chart->axisRect()->rect().adjusted(-1, -1, 1, 1);
    for (size_t k = 0; k < labels.size(); ++k) {
      const DrtPeak& p = truth.peaks[k];
      QCOMPARE(labels[k]->text(), QString::fromStdString(ShortValue(p.r)) + " Ω");
      // Drawn at its peak's log τ, inside the plot, and f there on the top axis.
      const QPointF at = labels[k]->position->pixelPosition();
      QVERIFY2(inside.contains(at.toPoint()),
               qPrintable(QStringLiteral("%1, %2").arg(at.x()).arg(at.y())));
      QVERIFY(labels[k]->visible());
      QVERIFY(std::abs(chart->xAxis2->coordToPixel(std::log10(p.f)) - at.x()) < 0.5);
    }
  }

  void nyquistHasOneOhmPerPixelOnBothAxes() {
    auto window = Open({Cell("/d/a.txt", 1, 0, 10, 1000, 1e-6, 0.9),
                        Cell("/d/a.txt", 2, 0.5, 10, 3000, 1e-6, 0.85)});
    QCustomPlot* chart = window->Plot(SpectraWindow::kNyquist);
    const struct { int w, h; } sizes[] = {{1150, 700}, {900, 900}, {1500, 650}, {1000, 700}};
    for (const auto& size : sizes) {
      window->resize(size.w, size.h);
      QTest::qWait(30);
      chart->replot();
      // The drawn units are values over 10^exponent; compare ohms per pixel.
      const ChartView* view = window->View(SpectraWindow::kNyquist);
      const double ohms[2] = {
          std::abs(chart->xAxis->pixelToCoord(100) - chart->xAxis->pixelToCoord(0)) / 100 *
              std::pow(10.0, view->XView().exponent),
          std::abs(chart->yAxis->pixelToCoord(100) - chart->yAxis->pixelToCoord(0)) / 100 *
              std::pow(10.0, view->YView().exponent)};
      QVERIFY2(std::abs(ohms[0] / ohms[1] - 1) < 1e-9,
               qPrintable(QStringLiteral("%1×%2: %3 and %4 Ω per pixel")
                              .arg(size.w)
                              .arg(size.h)
                              .arg(ohms[0])
                              .arg(ohms[1])));
    }
  }

  void aClickLeavesAPointOutAndTheFitsFollow() {
    Spectrum s = Cell("/d/cell.DTA", 1, 0.2, 10, 1000, 1e-6, 0.9);
    s.z_real[5] *= 1.3;  // an outlier
    auto window = Open({s});
    QCOMPARE(window->LeftOutCount(), 0);
    QCustomPlot* chart = window->Plot(SpectraWindow::kNyquist);
    const ChartView* view = window->View(SpectraWindow::kNyquist);
    auto pixel = [&](size_t i) {
      return QPoint(
          qRound(chart->xAxis->coordToPixel(ScaleDown(s.z_real[i], view->XView().exponent))),
          qRound(chart->yAxis->coordToPixel(ScaleDown(-s.z_imag[i], view->YView().exponent))));
    };
    QVERIFY(window->TogglePointAt(SpectraWindow::kNyquist, pixel(5) + QPoint(2, -2)));
    QCOMPARE(window->LeftOutCount(), 1);
    // The fit is that of the other 40 points, to the digit shown.
    std::vector<double> f, re, im;
    for (size_t i = 0; i < s.frequency.size(); ++i)
      if (i != 5) {
        f.push_back(s.frequency[i]);
        re.push_back(s.z_real[i]);
        im.push_back(s.z_imag[i]);
      }
    const CircuitFit fit = FitCircuit(f, re, im, CircuitModel::RQ);
    QCOMPARE(window->Results()->item(0, 2)->text().toStdString(),
             ValueWithError(fit.rp, fit.rp_stderr));
    const Drt drt = InvertDrt(f, re, im);
    QVERIFY2(window->DrtTitle().contains(QString::fromStdString(ShortValue(drt.r_pol))),
             qPrintable(window->DrtTitle()));
    QVERIFY(window->Results()->item(0, 9)->text().contains("1 point"));
    // The export marks it; a second click takes it back.
    const QString csv = dir_.filePath("points.csv");
    window->SaveSpectra(csv);
    const QStringList rows = test::ReadFile(csv).trimmed().split('\n');
    QCOMPARE(rows.size(), 42);
    QCOMPARE(rows.filter(",false").size(), 1);
    QVERIFY(rows[6].endsWith(",false"));
    // Nowhere near a point: nothing changes.
    QVERIFY(!window->TogglePointAt(SpectraWindow::kNyquist, QPoint(2, 2)));
    QVERIFY(window->TogglePointAt(SpectraWindow::kNyquist, pixel(5)));
    QCOMPARE(window->LeftOutCount(), 0);
    window->SetLeftOut(0, 7, true);
    window->findChild<QPushButton*>("UseAllPoints")->click();
    QCOMPARE(window->LeftOutCount(), 0);
    // A band over points 20 to 22 leaves out every point drawn in it (those
    // three and any neighbour inside); the same band takes them back.
    const QRect band = QRect(pixel(20), pixel(22)).normalized().adjusted(-2, -2, 2, 2);
    int inside = 0;
    for (size_t i = 0; i < s.frequency.size(); ++i) inside += band.contains(pixel(i));
    QVERIFY(inside >= 3);
    QCOMPARE(window->ToggleInside(SpectraWindow::kNyquist, band), inside);
    QCOMPARE(window->LeftOutCount(), inside);
    QCOMPARE(window->ToggleInside(SpectraWindow::kNyquist, band), inside);
    QCOMPARE(window->LeftOutCount(), 0);
  }

  void valuesCarryErrorsOrSayNotDetermined() {
    // A clean CPE cell, and one with no series resistance (Rs held at 0 Ω).
    const Spectrum spectra[] = {Cell("/d/ok.txt", 1, 0, 25, 2000, 2e-6, 0.9),
                                Cell("/d/nors.txt", 1, 0, 0, 2000, 2e-6, 0.9, 0.0)};
    auto window = Open({spectra[0], spectra[1]});
    QTableWidget* table = window->Results();
    QCOMPARE(table->rowCount(), 2);
    int undetermined = 0;
    for (int row = 0; row < 2; ++row) {
      const Spectrum& s = spectra[row];
      const CircuitFit fit = FitCircuit(s.frequency, s.z_real, s.z_imag, CircuitModel::RQ);
      QVERIFY2(table->item(row, 0)->text().startsWith(row == 0 ? "ok.txt #1, E = 0 V"
                                                               : "nors.txt #1, E = 0 V"),
               qPrintable(table->item(row, 0)->text()));
      const struct {
        const char* name;
        int column;
        double value, error;
      } cells[] = {{"Rs", 1, fit.rs, fit.rs_stderr},
                   {"Rp", 2, fit.rp, fit.rp_stderr},
                   {"n", 4, fit.n, fit.n_stderr}};
      for (const auto& c : cells) {
        const QString text = table->item(row, c.column)->text();
        if (fit.Determined(c.name)) {
          // Errors below a part in 10⁹ (a noise-free model) as numbers of their own.
          const std::string expected = c.error < 1e-9 * std::abs(c.value)
                                           ? ShortValue(c.value) + " ± " + ShortValue(c.error)
                                           : ValueWithError(c.value, c.error);
          QCOMPARE(text.toStdString(), expected);
          QVERIFY2(text.contains("±"), qPrintable(text));
        } else {
          QCOMPARE(text, QStringLiteral("not determined"));
          ++undetermined;
        }
      }
    }
    QVERIFY(undetermined >= 1);  // Rs of the second
  }

  void exportsNameTheFileAndCarryErrors() {
    auto window = Open({Cell("/d/run1.txt", 1, 0.1, 10, 1000, 1e-6, 0.9),
                        Cell("/d/run1.txt", 2, 0.2, 10, 1500, 1e-6, 0.9, 0.003, 2)});
    window->SetLeftOut(1, 3, true);
    const QString csv = dir_.filePath("results.csv"), json = dir_.filePath("results.json");
    window->SaveResults(csv);
    window->SaveResults(json);
    const QStringList rows = test::ReadFile(csv).trimmed().split('\n');
    QCOMPARE(rows.size(), 3);
    const QStringList header = CsvFields(rows[0]);
    for (const QString& row : rows) QCOMPARE(CsvFields(row).size(), header.size());
    const QStringList second = CsvFields(rows[2]);
    QCOMPARE(second[header.indexOf("file")], QStringLiteral("/d/run1.txt"));
    QCOMPARE(second[header.indexOf("left_out")], QStringLiteral("1"));
    QVERIFY(second[header.indexOf("Rp_stderr")].toDouble() > 0);
    QVERIFY(second[header.indexOf("R_pol")].toDouble() > 1000);
    QCOMPARE(second[header.indexOf("lambda_rule")], QStringLiteral("modified GCV, rho 1.8"));
    // JSON: the circuit's line and the DRT's line of each spectrum.
    const QStringList lines = test::ReadFile(json).trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    const auto fit = nlohmann::json::parse(lines[2].toStdString());
    QCOMPARE(fit["file"].get<std::string>(), std::string("/d/run1.txt"));
    QCOMPARE(fit["left_out"], nlohmann::json::parse("[3]"));
    QVERIFY(fit["Rp_stderr"].get<double>() > 0);
    const auto drt = nlohmann::json::parse(lines[3].toStdString());
    QVERIFY(drt["peaks"].is_array() && !drt["peaks"].empty());
  }

  void reportsNeverRunHeadersTogether() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() &&
        QStandardPaths::findExecutable("gs").isEmpty())
      QSKIP("neither pdftotext nor Ghostscript is installed to read the PDF's text");
    auto window = Open({TwoRc(), Cell("/d/other.txt", 1, 0.3, 10, 1500, 1e-6, 0.9)});
    const QString pdf = dir_.filePath("spectra.pdf");
    window->SaveReport(pdf);
    // The legend, left out of the report's picture, is back below the plot.
    QCustomPlot* nyquist = window->Plot(SpectraWindow::kNyquist);
    QCOMPARE(nyquist->plotLayout()->element(1, 0), static_cast<QCPLayoutElement*>(nyquist->legend));
    const QString keep = qEnvironmentVariable("CVPLOT_KEEP_SPECTRA_REPORT");  // to look at
    if (!keep.isEmpty()) QFile::copy(pdf, keep);
    const QString text = PdfText(pdf);
    CheckHeaders(text, window->Results());
    CheckHeaders(text, window->Peaks());
    // A word a token: the text device may put tabs between words.
    const QString tokens = text.simplified();
    for (const char* words :
         {"DRT peaks of two_rc.txt", "Colours", "other.txt #1, E = 0.3 V", "GCV"})
      QVERIFY2(tokens.contains(words), words);

    // The admittance window's table, nine columns.
    AdmittanceWindow admittance;
    QStringList files;
    for (double t : {200, 240, 280}) files << test::WriteTrapFile(QDir(dir_.path()), t);
    admittance.AddFiles(files);
    admittance.show();
    QTest::qWait(50);
    const QString cf = dir_.filePath("cf.pdf");
    admittance.SaveReport(cf);
    const QString keep_cf = qEnvironmentVariable("CVPLOT_KEEP_CF_REPORT");
    if (!keep_cf.isEmpty()) QFile::copy(cf, keep_cf);
    CheckHeaders(PdfText(cf), admittance.Results());
  }

  void admittanceTemperaturesLeftOutByAClick() {
    AdmittanceWindow window;
    window.resize(1200, 800);
    QStringList files;
    for (double t : {180, 200, 220, 240, 260, 280, 300})
      files << test::WriteTrapFile(QDir(dir_.path()), t);
    window.AddFiles(files);
    window.show();
    QVERIFY(window.Summary().contains("over 7 temperatures"));
    QTableWidget* table = window.Results();
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("200"));
    table->item(1, 1)->setCheckState(Qt::Unchecked);
    QTRY_VERIFY2(window.Summary().contains("over 6 temperatures"), qPrintable(window.Summary()));
    QCOMPARE(table->rowCount(), 7);
    QCOMPARE(table->item(1, 1)->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("no: left out by you"));
    // The CSV: every row as wide as its header, the line's Ea, ξ and σ with errors.
    const QString csv = dir_.filePath("cf.csv");
    window.SaveResults(csv);
    const QStringList rows = test::ReadFile(csv).trimmed().split('\n');
    QCOMPARE(rows.size(), 8);
    const QStringList header = CsvFields(rows[0]);
    for (const QString& row : rows) QCOMPARE(CsvFields(row).size(), header.size());
    int in_fit = 0;
    for (const QString& row : rows.mid(1)) {
      const QStringList f = CsvFields(row);
      if (f[header.indexOf("in_fit")] == "false") {
        QCOMPARE(f[header.indexOf("T [K]")], QStringLiteral("200"));
        continue;
      }
      ++in_fit;
      const double ea = f[header.indexOf("Ea [eV]")].toDouble();
      QVERIFY2(std::abs(ea - 0.2) < 0.01, qPrintable(row));
      QVERIFY(f[header.indexOf("Ea_stderr [eV]")].toDouble() >= 0);
      const double xi = f[header.indexOf("xi [s^-1 K^-2]")].toDouble(),
                   xi_err = f[header.indexOf("xi_stderr [s^-1 K^-2]")].toDouble(),
                   sigma = f[header.indexOf("sigma [m^2]")].toDouble(),
                   sigma_err = f[header.indexOf("sigma_stderr [m^2]")].toDouble();
      QVERIFY(xi > 0 && sigma > 0);
      QVERIFY(std::abs(xi_err / xi - sigma_err / sigma) <= 1e-12 * (xi_err / xi + 1e-300));
    }
    QCOMPARE(in_fit, 6);
    // Every Arrhenius point wholly inside the plot, and back in the fit by a click.
    QCustomPlot* arrhenius = window.Plot(AdmittanceWindow::kArrhenius);
    arrhenius->replot();
    const QRectF inside = QRectF(arrhenius->axisRect()->rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    for (int g = 0; g < arrhenius->graphCount(); ++g)
      if (arrhenius->graph(g)->lineStyle() == QCPGraph::lsNone)
        for (const QCPGraphData& d : *arrhenius->graph(g)->data())
          QVERIFY(inside.contains(QPointF(arrhenius->xAxis->coordToPixel(d.key),
                                          arrhenius->yAxis->coordToPixel(d.value))));
    table->item(1, 1)->setCheckState(Qt::Checked);
    QTRY_VERIFY(window.Summary().contains("over 7 temperatures"));
  }
};

}  // namespace cv

QTEST_MAIN(cv::SpectraWindowTest)
#include "spectra_window_test.moc"

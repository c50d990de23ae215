// Thousands of Calculate commands through the real window: normal runs,
// notices, conversion errors and each arithmetic fault, checking the charts
// and fields after each, and that memory stays flat.
// CVPLOT_SOAK_COMMANDS sets the count (default 2000; 10000 for the full soak).
#include <qcustomplot.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <fstream>

#include "address_sanitizer.h"
#include "charts/message_box.h"
#include "runtime/exceptions.h"
#include "test_support.h"
#include "ui/Unit1.h"

namespace cv {

// Closes every message box as soon as it is shown, counting them.
class BoxCloser : public QObject {
 public:
  int closed = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* box = qobject_cast<MessageBox*>(o); box && !box->property("closing").toBool()) {
        box->setProperty("closing", true);
        ++closed;
        QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
      }
    return false;
  }
};

long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class SoakTest : public QObject {
  Q_OBJECT

 private slots:
  void manyCommands() {
    const char* env = std::getenv("CVPLOT_SOAK_COMMANDS");
    const int commands = env ? std::atoi(env) : 2000;
    InstallFontSubstitutions();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    BoxCloser closer;
    qApp->installEventFilter(&closer);
    QLineEdit* edits[] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4};

    using Texts = std::array<std::string, 4>;
    const Texts kinds[] = {
        {"1e17", "10", "10", "1e-6"},     // normal
        {"-1e17", "10", "10", "1e-6"},    // imaginary notice
        {"1e17", "10", "4.95", "1e-6"},   // one impossible notice
        {"1e17", "10", "abc", "1e-6"},    // conversion error
        {"1e17", "10", "-5", "1e-6"},     // division by zero
        {"0", "10", "-5", "1e-6"},        // invalid operation
        {"1e17", "10", "10", "1e-200"},   // overflow
        {"3e22", "11.7", "0.8", "2e-7"},  // 42 impossible notices
    };
    std::mt19937 rng(7);
    long rss_after_1000 = 0;
    for (int i = 0; i < commands; ++i) {
      const Texts& texts = kinds[rng() % std::size(kinds)];
      for (int b = 0; b < 4; ++b) edits[b]->setText(QString::fromStdString(texts[b]));

      // What the command gives on its own, starting from the window's state.
      SweepState expected_state = form.State;
      test::RecordingHost expected(texts);
      expected.points = {form.Series1->Points(), form.Series2->Points()};
      try {
        CalculateCommand(expected_state, expected);
      } catch (const Exception&) {
      }
      const int boxes = closer.closed;
      QTest::mouseClick(form.Button1, Qt::LeftButton);

      QCOMPARE(form.Series1->Points(), expected.points[0]);
      QCOMPARE(form.Series2->Points(), expected.points[1]);
      QCOMPARE(std::memcmp(&form.State, &expected_state, sizeof expected_state), 0);
      QVERIFY(closer.closed > boxes || texts == kinds[0] || texts == kinds[7]);
      QVERIFY(form.isVisible());
      if (i == 999) rss_after_1000 = PeakRssKiB();
    }
    const long rss_end = PeakRssKiB();
    std::printf("%d commands, %d boxes; peak RSS after 1000: %ld KiB, at the end: %ld KiB\n",
                commands, closer.closed, rss_after_1000, rss_end);
#if !CVPLOT_ASAN  // AddressSanitizer's quarantine keeps freed memory resident
    if (commands >= 2000) QVERIFY(rss_end - rss_after_1000 < 1024);
#endif
  }
};

}  // namespace cv

QTEST_MAIN(cv::SoakTest)
#include "soak_test.moc"

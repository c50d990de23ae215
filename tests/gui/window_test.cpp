// The main window driven as a user would: typing, clicking, pressing keys,
// and dismissing the boxes it opens.
#include <qcustomplot.h>

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "charts/app_title.h"
#include "charts/message_box.h"
#include "command/default_inputs.h"
#include "runtime/convert.h"
#include "test_support.h"
#include "ui/Unit1.h"

namespace cv {

// Dismisses every modal box as it appears, recording what it showed and how
// many points each chart held at that moment.
class BoxWatcher : public QObject {
 public:
  // What one box looked like, copied before its key is sent, because the box may be gone straight
  // afterwards and the charts may change before the next one.
  struct Seen {
    QString caption;
    QString text;
    bool error_icon;
    int points1;
    int points2;
  };

  // Construct the watcher before the click that opens a box. The box is modal, so the click does
  // not return until something dismisses it, and only this timer, firing inside the box's own
  // event loop, does that here. The form must outlive the watcher.
  BoxWatcher(TForm1& form, int key = Qt::Key_Return) : form_(form), key_(key) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(5);
  }
  std::vector<Seen> seen;

 private:
  // Runs at each tick. The cast gives null when no modal widget is up or when it is of another
  // kind, and the tick then does nothing.
  void Poll() {
    auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
    // Boxes live on the stack: one may reuse the previous one's address.
    if (!box || box->property("seen").toBool()) return;
    // The mark sits on the box itself, not in the watcher, so a box still open at the next tick is
    // not recorded twice, while a new box at the same address starts unmarked.
    box->setProperty("seen", true);
    seen.push_back({box->windowTitle(), box->Text(), box->HasErrorIcon(),
                    static_cast<int>(form_.Series1->Count()),
                    static_cast<int>(form_.Series2->Count())});
    // Sent last: the key may close the box, after which the pointer must not be used.
    QTest::keyClick(box, static_cast<Qt::Key>(key_));
  }

  TForm1& form_;
  int key_;
  QTimer timer_;
};

// Qt Test runs init() before and cleanup() after each test slot, so each test starts with a new
// form holding its stored texts and empty charts, and no test depends on another's clicks.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

  // Counts from 1, as the object names do: Edit(1) finds "Edit1". A number without a box gives
  // null.
  QLineEdit* Edit(int i) { return form_->findChild<QLineEdit*>(QString("Edit%1").arg(i)); }
  QPushButton* Button() { return form_->findChild<QPushButton*>("Button1"); }
  // Types `text` into box `box`: key by key where the keyboard has the keys,
  // otherwise as an input method commits text (CJK, emoji, a long paste).
  void Type(int box, const QString& text) {
    QLineEdit* edit = Edit(box);
    edit->setFocus();
    // Selecting all and deleting first makes the new text replace the old one; otherwise it would
    // be added to what the box holds.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Text of 100 characters or more goes in as one commit even when it is plain ASCII, and so
    // does a short text with one character at 0x80 or above. An empty text counts as ASCII and
    // leaves the box cleared.
    bool ascii = text.size() < 100;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(edit, &commit);
    }
  }

 private slots:
  // Runs once, before the first form is built, so that the forms' fonts resolve through the
  // substitutions.
  void initTestCase() { InstallFontSubstitutions(); }
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    // The tests read the focus widget and send keys to it, which needs an active window; show()
    // alone does not wait for that.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void startState() {
    // The boxes' stored texts are the inputs cvsweep and Python take by default.
    const char* texts[] = {"1e17", "10", "10", "1e-6"};
    for (int i = 1; i <= 4; ++i) {
      QCOMPARE(Edit(i)->text(), QString(texts[i - 1]));
      QCOMPARE(Edit(i)->text(), QString(kDefaultInputs[static_cast<size_t>(i - 1)]));
    }
    QCOMPARE(form_->windowTitle(), QString("Form1"));
    QCOMPARE(Button()->text(), QString("Button1"));
    QCOMPARE(form_->Series1->Count(), 0);
    QCOMPARE(form_->Series2->Count(), 0);
    for (QCustomPlot* chart : {form_->Chart1, form_->Chart2}) {
      auto* title = qobject_cast<QCPTextElement*>(chart->plotLayout()->element(0, 0));
      QVERIFY(title);
      QCOMPARE(title->text(), QString("TChart"));
      QCOMPARE(chart->graphCount(), 1);
      QCOMPARE(chart->graph(0)->pen().color(), QColor(Qt::red));
      // Charts that refuse focus stay out of the Tab cycle that focusAndTabOrder() walks.
      QCOMPARE(chart->focusPolicy(), Qt::NoFocus);
    }
    // The outer size and position are the frame's (offscreen windows have a thin one).
    QCOMPARE(form_->frameGeometry(), QRect(192, 107, 696, 480));
  }

  void layoutAndFonts() {
    struct {
      const char* name;
      QRect geometry;
    } controls[] = {
        {"Edit1", {104, 40, 121, 20}},    {"Edit2", {104, 72, 121, 20}},
        {"Edit3", {104, 104, 121, 20}},   {"Edit4", {104, 144, 121, 20}},
        {"Button1", {104, 184, 75, 25}},  {"Chart1", {264, 0, 265, 209}},
        {"Chart2", {264, 224, 265, 217}},
    };
    for (const auto& c : controls) {
      auto* w = form_->findChild<QWidget*>(c.name);
      QVERIFY2(w, c.name);
      QCOMPARE(w->geometry(), c.geometry);
    }
    // Enlarging the window must leave the chart where it was: the positions are fixed, not managed
    // by a stretching layout.
    form_->resize(900, 700);
    QCOMPARE(form_->Chart2->geometry(), QRect(264, 224, 265, 217));
    // QFontInfo tells which font was really matched, not which was asked for, so these checks need
    // the IPA fonts on the machine.
    QCOMPARE(QFontInfo(Edit(1)->font()).family(), QString("IPAPGothic"));
    QCOMPARE(QFontInfo(Edit(1)->font()).pixelSize(), 12);
    QCOMPARE(QFontInfo(form_->Chart1->xAxis->tickLabelFont()).family(), QString("IPAPMincho"));
    QCOMPARE(QFontInfo(form_->Chart2->yAxis->labelFont()).family(), QString("IPAPMincho"));
    QCOMPARE(QFontInfo(form_->Chart1->legend->font()).family(), QString("IPAPMincho"));
    for (int i = 1; i <= 4; ++i) QVERIFY(!Edit(i)->accessibleName().isEmpty());
  }

  void focusAndTabOrder() {
    QCOMPARE(QApplication::focusWidget(), Edit(1));
    QCOMPARE(Edit(1)->selectedText(), QString("1e17"));
    // The cycle closes: after the button, Tab returns to the first box. Each Tab goes to whichever
    // widget has the focus by then.
    const QWidget* expected[] = {Edit(2), Edit(3), Edit(4), Button(), Edit(1)};
    for (const QWidget* w : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), w);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(Edit(2)->selectedText(), QString("10"));  // entered by keyboard: all selected
  }

  void clickDrawsTheCommandsPoints() {
    // The reference comes from running the same command directly against a recording host, without
    // a window; its points[0] belong to Series1 and points[1] to Series2.
    test::RecordingHost expected;
    SweepState state;
    CalculateCommand(state, expected);

    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(form_->Series1->Points(), expected.points[0]);
    QCOMPARE(form_->Series2->Points(), expected.points[1]);
    QCOMPARE(form_->State.BiasVoltage, state.BiasVoltage);
    // A second click redraws the same curves, not doubled ones.
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(form_->Series1->Points(), expected.points[0]);
    // Enter on the focused button clicks it too.
    Button()->setFocus();
    // Zero in box 3 gives 51 points instead of 101, so the count below shows that Return really
    // ran a new calculation. Typing moves the focus to the box, hence the second setFocus(). Zero
    // also opens notices, which the watcher has to dismiss.
    Type(3, "0");
    Button()->setFocus();
    BoxWatcher watcher(*form_);
    QTest::keyClick(Button(), Qt::Key_Return);
    QCOMPARE(form_->Series1->Count(), 51);
  }

  void queuedRedrawRescalesTheAxes() {
    QTest::mouseClick(Button(), Qt::LeftButton);
    // Drawn in units of 10^-13 F and 10^24 F^-2, from the first point to the last.
    QTRY_COMPARE(form_->View1->YView().exponent, -13);
    QTRY_COMPARE(form_->Chart1->yAxis->range().lower, ScaleDown(2.1719914057534082e-13, -13));
    QTRY_COMPARE(form_->Chart1->yAxis->range().upper, ScaleDown(3.761999468367851e-13, -13));
    QTRY_COMPARE(form_->View2->YView().exponent, 25);
    // The second curve is the inverse square of the first: the largest capacitance above,
    // 3.762e-13, gives 1/(3.762e-13)² ≈ 7.066e24, the smallest value here.
    QTRY_COMPARE(form_->Chart2->yAxis->range().lower, ScaleDown(7.065819522011445e+24, 25));
    QTRY_COMPARE(form_->Chart1->xAxis->range().lower, -5.0);
  }

  void unreadableTextShowsTheErrorBoxAndKeepsThePoints() {
    QTest::mouseClick(Button(), Qt::LeftButton);
    Type(3, "abc");
    BoxWatcher watcher(*form_);
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), size_t(1));
    QCOMPARE(watcher.seen[0].text, QString("'abc' は浮動小数点数ではありません."));
    QVERIFY(watcher.seen[0].error_icon);
    QCOMPARE(watcher.seen[0].caption, ApplicationTitleText());
    // These are the 101 points of the first click: unreadable text is refused before the charts
    // are cleared.
    QCOMPARE(form_->Series1->Count(), 101);
    QCOMPARE(form_->Series2->Count(), 101);
    // The window still works afterwards.
    Type(3, "10");
    QTest::mouseClick(Button(), Qt::LeftButton);
    // The watcher is still running, so a count that stays at 1 means the second click opened no
    // box.
    QCOMPARE(watcher.seen.size(), size_t(1));
    QCOMPARE(form_->Series1->Count(), 101);
  }

  void noticesStandOverThePointsDrawnSoFar() {
    Type(3, "0");
    BoxWatcher watcher(*form_, Qt::Key_Escape);
    QTest::mouseClick(Button(), Qt::LeftButton);
    // The 50 notices and the 51 points together make up the 101 steps of a full sweep. Each notice
    // sees the same 51 points, so none is added between the first notice and the last.
    QCOMPARE(watcher.seen.size(), size_t(50));
    for (const auto& seen : watcher.seen) {
      QCOMPARE(seen.text, QString("無理"));
      QVERIFY(!seen.error_icon);
      QCOMPARE(seen.points1, 51);
      QCOMPARE(seen.points2, 51);
    }
  }

  void negativeDopingEmptiesTheCharts() {
    // Fills both charts first, so that the zero counts below show a clearing and not charts that
    // were never drawn.
    QTest::mouseClick(Button(), Qt::LeftButton);
    Type(1, "-1e17");
    BoxWatcher watcher(*form_);
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), size_t(1));
    QCOMPARE(watcher.seen[0].text, QString("虚数になるので無理"));
    // Already zero while the box stands: the charts are emptied before the message, not after it
    // is dismissed.
    QCOMPARE(watcher.seen[0].points1, 0);
    QCOMPARE(form_->Series1->Count(), 0);
    QCOMPARE(form_->Series2->Count(), 0);
  }

  void faultKeepsThePointsBeforeIt() {
    Type(4, "1e-200");
    BoxWatcher watcher(*form_);
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), size_t(1));
    QCOMPARE(watcher.seen[0].text, QString("浮動小数点数のオーバーフロー."));
    // The first chart gets its point at a step before the second, and the overflow falls between
    // the two, which leaves one point and none.
    QCOMPARE(form_->Series1->Count(), 1);
    QCOMPARE(form_->Series2->Count(), 0);
  }

  // Run with CVPLOT_COMMA_LOCALE naming a locale whose decimal separator is ",".
  void decimalSeparatorFollowsTheLocale() {
    const char* comma_locale = std::getenv("CVPLOT_COMMA_LOCALE");
    if (!comma_locale) QSKIP("CVPLOT_COMMA_LOCALE is not set");
    qputenv("LC_ALL", comma_locale);
    // Changing the variable is not enough by itself; the form is sent the event a system locale
    // change would bring, after the variable is set.
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(form_.get(), &change);
    QCOMPARE(QString::fromStdString(DecimalSeparator()), QString(","));

    QTest::mouseClick(Button(), Qt::LeftButton);  // the default texts still work
    QCOMPARE(form_->Series1->Count(), 101);
    Type(2, "11,5");
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(form_->State.RelativePermittivity, 11.5);
    // Under a comma locale the point is refused, not taken as a second separator.
    Type(2, "11.5");
    BoxWatcher watcher(*form_);
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), size_t(1));
    QCOMPARE(watcher.seen[0].text, QString("'11.5' は浮動小数点数ではありません."));

    // Puts the point back for the tests that follow, which share this process.
    qunsetenv("LC_ALL");
    QApplication::sendEvent(form_.get(), &change);
    QCOMPARE(QString::fromStdString(DecimalSeparator()), QString("."));
  }

  void badInputNeverBreaksTheWindow() {
    // 32767 characters is as much as a box keeps: in the last case the trailing "x" is cut off, as
    // the comparison with left(32767) expects.
    const QString longest(32767, QChar('9'));
    struct {
      QString typed;
      QString shown;  // what the error box must contain
    } cases[] = {
        {QString("-"), QString("'-' は浮動小数点数ではありません.")},
        {QString("   "), QString("'   ' は浮動小数点数ではありません.")},
        {QString("１０"), QString("'１０' は浮動小数点数ではありません.")},
        {QString("ß€😀"), QString("'ß€😀' は浮動小数点数ではありません.")},
        {longest + "x", QString(" … ")},
    };
    for (const auto& c : cases) {
      Type(2, c.typed);
      QCOMPARE(Edit(2)->text(), c.typed.left(32767));
      // A new watcher for each case, so the count of one box belongs to that case alone.
      BoxWatcher watcher(*form_);
      QTest::mouseClick(Button(), Qt::LeftButton);
      QCOMPARE(watcher.seen.size(), size_t(1));
      QVERIFY2(watcher.seen[0].text.contains(c.shown), qPrintable(watcher.seen[0].text.left(80)));
      // The 3 extra characters are the " … " that joins the two kept ends of a shortened message.
      QVERIFY(watcher.seen[0].text.size() <= MessageBox::kMaxShownLength + 3);
    }
    // The elided box keeps both ends of the message, with its final stop.
    Type(2, longest);
    BoxWatcher watcher(*form_);
    QTest::mouseClick(Button(), Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), size_t(1));  // 32767 nines are beyond the extended range
    QVERIFY(watcher.seen[0].text.startsWith("'999"));
    QVERIFY(watcher.seen[0].text.contains("999 … 999"));
    QVERIFY(watcher.seen[0].text.endsWith("9' は浮動小数点数ではありません."));
  }
};

}  // namespace cv

// Supplies main() with a QApplication and runs the private slots in the order they are declared.
QTEST_MAIN(cv::WindowTest)
#include "window_test.moc"

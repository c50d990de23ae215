// Acts on modal dialogs and popup menus as they appear, from inside the nested
// event loop that shows them.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace cv::test {

class ModalDriver : public QObject {
 public:
  // `act` gets each new modal dialog or popup once; it returns false to leave
  // the widget to a later poll.
  explicit ModalDriver(std::function<bool(QWidget*)> act) : act_(std::move(act)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(10);
  }
  int handled = 0;

 private:
  void Poll() {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w->property("driven").toBool()) return;
    if (act_(w)) {
      w->setProperty("driven", true);
      ++handled;
    }
  }
  std::function<bool(QWidget*)> act_;
  QTimer timer_;
};

}  // namespace cv::test

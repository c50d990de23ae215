// cvplot: the window that plots C(V) and 1/C^2 of a one-sided abrupt junction.
#include <QApplication>
#include <QIcon>

#include "runtime/exceptions.h"
#include "ui/Unit1.h"
#include "ui/message_box.h"

int main(int argc, char** argv) {
  // The program reads no command line: Qt is handed the program name only.
  (void)argc;
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  // Desktops group the window under the installed entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(CVPLOT_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/cvplot-32.png")));
  try {
    cv::InstallFontSubstitutions();
    cv::TForm1 form;
    form.show();
    app.exec();
  } catch (const cv::Exception& e) {
    cv::ShowException(e);
  }
  return 0;
}

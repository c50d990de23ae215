// cvplot: the window that plots C(V) and 1/C^2 of a one-sided abrupt junction.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "charts/local_path.h"
#include "charts/message_box.h"
#include "charts/number_text.h"
#include "charts/translations.h"
#include "runtime/exceptions.h"
#include "ui/Unit1.h"
#include "workbench/workbench.h"

namespace {

constexpr const char* kHelp =
    "usage: cvplot [QT-OPTION...] [FILE...]\n"
    "       cvplot --help | --version\n"
    "\n"
    "Plots the depletion capacitance C(V) and 1/C^2 of a one-sided abrupt junction\n"
    "for 101 voltages from -5 V to +5 V, from the doping density, the relative\n"
    "permittivity, the built-in potential and the junction area typed into its window.\n"
    "\n"
    "FILEs (measured C-V data, or folders of them) open in the \"Measured data\"\n"
    "workbench: their curves, fits, doping profiles and series.\n"
    "\n"
    "Qt's own options are taken, e.g. -platform offscreen, -display :1, -style NAME;\n"
    "so is the environment variable QT_QPA_PLATFORM.\n"
    "\n"
    "The same sweep for scripts, without a window: cvsweep (see cvsweep --help).\n";

bool HasArg(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Prints `text`; a failed write is an error, as for any command-line tool.
int Print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::perror("cvplot: write error");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasArg(argc, argv, "--help") || HasArg(argc, argv, "-h")) return Print(kHelp);
  if (HasArg(argc, argv, "--version")) return Print("cvplot " CVPLOT_VERSION "\n");
  // Without any display Qt would abort; say what to do instead.
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM") &&
      !HasArg(argc, argv, "-platform")) {
    std::fputs(
        "cvplot: cannot open a display (DISPLAY and WAYLAND_DISPLAY are unset); "
        "try: xvfb-run -a cvplot\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // Desktops group the window under the installed entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(CVPLOT_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/cvplot-32.png")));
  // The windows' own texts in the user's language; the main window's laid
  // down texts are no translation's.
  cv::LoadTranslations();
  try {
    cv::InstallFontSubstitutions();
    cv::TForm1 form;
    // Measured files go to the workbench, a window of its own made when first needed.
    cv::Workbench* workbench = nullptr;
    form.open_measured = [&form, &workbench](const QStringList& paths) {
      if (!workbench) {
        workbench = new cv::Workbench(&form);
        workbench->use_fit = [&form](double n, double vbi, double epsr, double area) {
          form.SetInputs(n, epsr, vbi, area);
        };
      }
      workbench->show();
      workbench->raise();
      workbench->AddFiles(paths);
    };
    form.show();
    // From argv itself: QCoreApplication::arguments() loses the bytes of a
    // name that is not UTF-8.
    QStringList files;
    for (int i = 1; i < argc; ++i) files << cv::LocalPathText(argv[i]);
    if (!files.isEmpty()) form.open_measured(files);
    app.exec();
  } catch (const cv::Exception& e) {
    cv::ShowException(e);
  }
  return 0;
}

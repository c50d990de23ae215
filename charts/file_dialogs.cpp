#include "charts/file_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "charts/message_box.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// The folder of the last file chosen; kept only while the program runs.
QString& LastFolder() {
  static QString folder;
  return folder;
}

// "png" from "PNG image (*.png)".
QString SuffixOf(const QString& filter) {
  const auto match = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

// The filter chosen last in an open dialog (say "All files"), kept while the program runs.
QString& LastOpenFilter() {
  static QString filter;
  return filter;
}

QStringList RunForAll(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!LastFolder().isEmpty()) dialog.setDirectory(LastFolder());
  const bool open = dialog.acceptMode() == QFileDialog::AcceptOpen;
  if (open && dialog.nameFilters().contains(LastOpenFilter()))
    dialog.selectNameFilter(LastOpenFilter());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  LastFolder() = QFileInfo(dialog.selectedFiles().constFirst()).absolutePath();
  if (open) LastOpenFilter() = dialog.selectedNameFilter();
  return dialog.selectedFiles();
}

QString Run(QFileDialog& dialog) {
  return RunForAll(dialog).value(0);
}

}  // namespace

QString AskSaveFile(QWidget* parent, const QString& title, const QString& suggested_name,
                    const QStringList& filters) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(SuffixOf(filters.value(0)));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
  dialog.selectFile(suggested_name);
  return Run(dialog);
}

namespace {

// The files an open dialog in `mode` gives.
QStringList AskOpen(QWidget* parent, const QString& title, const QStringList& filters,
                    QFileDialog::FileMode mode) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(mode);
  dialog.setNameFilters(filters);
  return RunForAll(dialog);
}

}  // namespace

QString AskOpenFile(QWidget* parent, const QString& title, const QStringList& filters) {
  return AskOpen(parent, title, filters, QFileDialog::ExistingFile).value(0);
}

QStringList AskOpenFiles(QWidget* parent, const QString& title, const QStringList& filters) {
  return AskOpen(parent, title, filters, QFileDialog::ExistingFiles);
}

QStringList MeasuredFileFilters() {
  // Every ending the readers take (they go by content; the ending only
  // decides what the dialog shows): C-V tables, instruments' own files and
  // impedance spectra, binary ones too.
  return {
      QCoreApplication::translate("cv::FileDialogs", "Measured data (%1)").arg(MeasuredPatterns()),
      QCoreApplication::translate("cv::FileDialogs", "All files (*)")};
}

QString MeasuredPatterns() {
  return QStringLiteral(
      "*.csv *.CSV *.txt *.TXT *.tsv *.dat *.DAT *.mpt *.mpr *.DTA *.dta *.mdm *.z *.Z *.ism "
      "*.pssession *.idf *.ids");
}

QStringList ImageFilters() {
  return {QCoreApplication::translate("cv::FileDialogs", "PNG image (*.png)"),
          QCoreApplication::translate("cv::FileDialogs", "SVG image (*.svg)"),
          QCoreApplication::translate("cv::FileDialogs", "PDF document (*.pdf)")};
}

void AskAndSave(QWidget* parent, const QString& title, const QString& suggested_name,
                const QStringList& filters, const std::function<void(const QString&)>& save) {
  const QString path = AskSaveFile(parent, title, suggested_name, filters);
  if (path.isEmpty()) return;
  try {
    save(path);
  } catch (const Exception& e) {
    ShowException(e);
  }
}

}  // namespace cv

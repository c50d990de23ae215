// The file dialogs of the charts: Qt's own dialog everywhere, so that it
// behaves alike on every desktop and asks before it replaces a file. GUI
// thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace cv {

// Asks for a file to write (object name "SaveDialog"), starting in the folder
// used last while the program runs. `filters` as "PNG image (*.png)"; a name
// typed without an ending gets the selected filter's. Empty when cancelled.
QString AskSaveFile(QWidget* parent, const QString& title, const QString& suggested_name,
                    const QStringList& filters);

// Asks for an existing file to read (object name "OpenDialog"). Empty when cancelled.
QString AskOpenFile(QWidget* parent, const QString& title, const QStringList& filters);

// Asks for existing files to read, any number (object name "OpenDialog").
// Empty when cancelled.
QStringList AskOpenFiles(QWidget* parent, const QString& title, const QStringList& filters);

// The filters for measured files, the same wherever they are asked for: every
// format read, then "All files" (the one chosen last is chosen again).
QStringList MeasuredFileFilters();
// The name patterns of every format read: "*.csv *.txt … *.ism *.pssession".
QString MeasuredPatterns();

// The filters for a chart's image: PNG, SVG, PDF.
QStringList ImageFilters();

// Asks for a file to write as AskSaveFile() does and hands it to `save`; an
// error `save` throws (cvplot's Exception) is shown in the error box.
void AskAndSave(QWidget* parent, const QString& title, const QString& suggested_name,
                const QStringList& filters, const std::function<void(const QString&)>& save);

}  // namespace cv

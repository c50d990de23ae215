// The measured-data workbench: a resizable window of its own for many files
// and curves, their fits, profiles, residuals and series, with the analysis
// settings, a results table, and exports of the results and a PDF report.
// Files are read off the GUI thread, through the pipeline as cvsweep reads
// them; the main window is never touched except by "Use N and Vbi". One curve
// is the chosen one (in the list, the table or a plot) and is shown as such
// everywhere; each data set keeps its own fit window. GUI thread only.
#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "fitting/curve_fit.h"
#include "workbench/curve_look.h"
#include "workbench/loader.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace cv {

class CurveList;
class ResultsTable;
class SeriesPlot;
class SettingsPanel;
class WorkbenchPlots;

class Workbench : public QWidget {
  Q_OBJECT
 public:
  explicit Workbench(QWidget* parent = nullptr);
  ~Workbench() override;

  // Reads the files (folders: the regular files in them) in the background
  // and adds each as it is read; unreadable ones are reported in one error
  // box when the batch is done.
  void AddFiles(const QStringList& paths);
  // Asks for files and adds them.
  void AskAndAddFiles();
  // Removes the files selected in the list.
  void RemoveSelectedFiles();
  bool Loading() const;
  void CancelLoading();

  // Called with N, V0, εr and A of the chosen fit by "Use N and Vbi".
  std::function<void(double n, double vbi, double epsr, double area)> use_fit;

  // Write the results (CSV, or JSON lines by the ending) or the one-page PDF
  // report; throw EFCreateError.
  void SaveResults(const QString& path) const;
  void SaveReport(const QString& path);

  // Fits everything again with the settings as they are now.
  void Refresh();

  // Makes curve `curve` of file `file` the chosen one: highlighted in the
  // plots, the list and the table, its data set's window in the boxes.
  void ChooseCurve(int file, int curve);
  // The chosen curve as (file, curve), or (-1, -1).
  std::pair<int, int> ChosenCurve() const { return chosen_; }
  // A data set's own fit window (unset ends: automatic).
  using Window = std::pair<std::optional<double>, std::optional<double>>;
  Window FileWindow(int file) const { return files_[static_cast<size_t>(file)].window; }
  // The notes of the last batch: files of a folder passed over, and why.
  QStringList PassedOver() const { return passed_over_; }

  CurveList* Curves() const { return list_; }
  // Reads the impedance spectra of `paths` into the spectra window and shows
  // it, or shows why it cannot.
  void OpenSpectra(const QStringList& paths);
  class SpectraWindow* Spectra() const {
    return spectra_window_;
  }
  // Shows the admittance window (made on first use) and gives it.
  class AdmittanceWindow* OpenAdmittance();
  class AdmittanceWindow* Admittance() const {
    return admittance_window_;
  }
  // Shows the MOS window (made on first use) with the files of `files`
  // (indices in the list) in it, and gives it.
  class MosWindow* OpenMos(const std::vector<int>& files);
  class MosWindow* Mos() const {
    return mos_window_;
  }
  // The files the MOS button opens: those selected in the list, else those
  // with a curve the junction fit refused as a MOS capacitor's, else all.
  std::vector<int> MosFiles() const;
  // The files of spectra behind the data sets loaded (combined sets, C_eff
  // curves), each once, in the order loaded.
  QStringList LoadedSpectraFiles() const;
  SettingsPanel* Settings() const { return settings_; }
  WorkbenchPlots* Plots() const { return plots_; }
  ResultsTable* Results() const { return table_; }
  SeriesPlot* Series() const { return series_; }
  QString Status() const;
  int FileCount() const { return static_cast<int>(files_.size()); }

 signals:
  // The results changed (after a load, a setting, a check box).
  void refreshed();
  // The last file of a batch is in.
  void loadingDone();

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  struct Curve {
    MeasuredCurve scaled;  // on the chosen potential scale
    CurveAnalysis analysis;
    CurveLook look;
  };
  struct File {
    QString path;         // a combined data set's name
    QStringList sources;  // the files of a combined data set
    std::vector<MeasuredCurve> raw;
    std::vector<Curve> curves;
    Window window;  // its own fit window; unset: the rule's
  };
  void Loaded(const std::shared_ptr<LoadedFile>& file);
  void AnalyzeFile(File& file, const SettingsPanel& panel);
  // Redraws soon, at most every 100 ms while files come in (less often
  // where a redraw takes long).
  void RedrawSoon();
  // Moves the files read since the last redraw into the list and files_,
  // so that the list takes a wafer's files a batch at a time.
  void TakeArrived();
  void Redraw();
  // Redraw() without pacing the next one.
  void RedrawNow();
  void ReloadAll();
  std::vector<std::pair<const File*, const Curve*>> Checked() const;
  // Puts the window on the screen it opens on, whole.
  void FitToScreen();
  // Fills the check menu's entries.
  QWidget* MakeCheckButton();
  void UseFit();
  void AskAndSaveResults();
  void AskAndSaveReport();

  class SpectraWindow* spectra_window_ = nullptr;
  class AdmittanceWindow* admittance_window_ = nullptr;
  class MosWindow* mos_window_ = nullptr;
  QPushButton* mos_button_;
  std::vector<File> files_;
  std::vector<File> arrived_;  // read and fitted, not yet in the list
  int colours_used_ = 0;
  QStringList failed_;             // files that could not be read: read again with new settings
  QStringList retrying_;           // those being read again: their errors go to the status line
  QStringList passed_over_;        // a folder's files without data, this batch
  QStringList spectra_files_;      // files of spectra this batch, for the spectra window
  std::vector<Spectrum> spectra_;  // their spectra
  QHash<QString, Window> kept_windows_;  // the windows of files being read again
  Window box_window_;                    // the window the boxes showed last
  std::pair<int, int> chosen_{-1, -1};
  bool fitted_to_screen_ = false;
  Loader* loader_;
  QStringList batch_errors_;
  QString settings_error_;
  CurveList* list_;
  SettingsPanel* settings_;
  WorkbenchPlots* plots_;
  ResultsTable* table_;
  SeriesPlot* series_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QLabel* status_;
  QTimer* progress_delay_;
  int batch_total_ = 0, batch_done_ = 0;
  bool series_axis_chosen_ = false;
  int settings_generation_ = 0;
  QTimer* redraw_timer_;
};

}  // namespace cv
